// The byte port: the few operations the transport needs from a serial line, so that the framing,
// identification and logging above it never see a file descriptor. The termios back end serves
// plain ttys, FTDI ttys and pseudo-terminals alike; tests put a fault-injecting port in its place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace kova3 {

class BytePort {
 public:
  virtual ~BytePort() = default;

  // Opens the device (a path such as /dev/ttyUSB0) for reading and writing. False when it cannot
  // be opened; LastError() then tells why.
  virtual bool Open(const std::string& device) = 0;
  // Line speed with 8 data bits, no parity, 1 stop bit, raw bytes.
  enum class SpeedResult { kOk, kCannotRead, kCannotSet };
  virtual SpeedResult SetSpeed(std::int32_t baud) = 0;
  // The limit a one-byte read waits for a byte, in milliseconds.
  virtual bool SetReadLimit(std::int32_t msec) = 0;
  // Reads at most one byte within the read limit: 1 = a byte in ch, 0 = none arrived, -1 = the
  // call failed (a vanished device included).
  virtual int ReadByte(unsigned char& ch) = 0;
  // Writes n bytes; written receives how many left. False when the call failed.
  virtual bool Write(const unsigned char* data, std::size_t n, std::size_t& written) = 0;
  // Discards every byte received and not yet read.
  virtual bool PurgeInput() = 0;
  // Bytes still waiting to be transmitted.
  virtual bool PendingOutput(std::int32_t& count) = 0;
  virtual void Close() = 0;

  // The operating-system error number of the last failed call (0 when none).
  virtual int LastError() const = 0;
};

// The termios back end.
std::unique_ptr<BytePort> MakeTermiosPort();

using BytePortMaker = std::function<std::unique_ptr<BytePort>()>;

}  // namespace kova3
