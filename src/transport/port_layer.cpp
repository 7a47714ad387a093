// The port layer: opening the line (through the FTDI path or as a plain port), its speed, the
// 256-byte write buffer, one-byte reads with a limit, purging and draining.
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "common/error.h"
#include "common/text_encoding.h"
#include "transport/ansi_text.h"
#include "transport/corvane_com.h"
#include "transport/ftdi_sysfs.h"
#include "transport/port_map.h"

namespace kova3 {
namespace {

// Port names carry this prefix. PortOpen strips it to get port_device_, and adds it to names given
// without it.
constexpr const char* kPrefix = "\\\\.\\";  // the \\.\ device prefix of port names

// The leading decimal number of text (blanks skipped, an optional sign, a fraction), rounded to a
// whole number; 0 when there is none.
long LeadingNumber(const std::string& text) {
  // For example, " 12.6abc" gives 13, "-3" gives -3, and "x" gives 0. Rounding goes through
  // nearbyint in the current rounding mode, which by default sends ties to even, so "2.5" gives 2.
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  const std::string rest = text.substr(i);
  // strtod would follow the locale's decimal point; read digits by hand instead.
  bool negative = false;
  std::size_t k = 0;
  if (k < rest.size() && (rest[k] == '-' || rest[k] == '+')) negative = rest[k++] == '-';
  double value = 0;
  // Digits stop being read once the value reaches 1e12. Any digits left over, and any fraction
  // after them, are then ignored because the next character is not a point.
  while (k < rest.size() && rest[k] >= '0' && rest[k] <= '9' && value < 1e12) {
    value = value * 10 + (rest[k++] - '0');
  }
  if (k < rest.size() && rest[k] == '.') {
    double scale = 0.1;
    for (++k; k < rest.size() && rest[k] >= '0' && rest[k] <= '9'; ++k, scale /= 10) {
      value += (rest[k] - '0') * scale;
    }
  }
  const double r = std::nearbyint(negative ? -value : value);
  return static_cast<long>(r);
}

}  // namespace

// ports.cfg is read once into ports_config_, and its problems are logged once per read.
// BeginPortScan, EndPortScan and a PortOpen outside a scan drop the cache. As a result, a single
// open rereads the file, while a whole scan reads it only once.
const std::map<int, std::string>& CorvaneCom::PortsConfigForOpen() {
  if (!ports_config_) {
    PortsConfig config = ReadPortsConfig(PortsDataDirectory());
    for (const std::string& problem : config.problems) LogFileWriteTime(kLogEvent, problem);
    ports_config_ = std::move(config.devices);
  }
  return *ports_config_;
}

// A data_directory hook overrides the environment-based directory.
std::string CorvaneCom::PortsDataDirectory() const {
  return hooks_.data_directory ? hooks_.data_directory() : TransportDataDirectory();
}

// port_scans_ counts nested scans, and only the outermost begin drops the cached map.
void CorvaneCom::BeginPortScan() {
  if (port_scans_++ == 0) ports_config_.reset();
}

// An end without a matching begin leaves the count at zero. Only the outermost end drops the
// cache.
void CorvaneCom::EndPortScan() {
  if (port_scans_ > 0 && --port_scans_ == 0) ports_config_.reset();
}

// For example, "COM7" maps through ComPortDevice(7, ...). "COM0" and "COM300" give "", which
// PortOpen reports as ENODEV. "COM" alone and "COM1A" are not COM names and are used as paths, in
// their original case.
std::string CorvaneCom::DeviceForPortName() {
  // A COM name stands for the device the data directory's ports.cfg (or the default block
  // mapping) gives it; any other name is a device path.
  const std::string upper = AsciiUpper(port_device_);
  if (upper.size() > 3 && upper.compare(0, 3, "COM") == 0 &&
      upper.find_first_not_of("0123456789", 3) == std::string::npos) {
    const long n = std::strtol(upper.c_str() + 3, nullptr, 10);
    if (n < 1 || n > 255) return "";
    return ComPortDevice(static_cast<int>(n), PortsConfigForOpen());
  }
  return port_device_;
}

void CorvaneCom::PortOpen(const std::string& strName) {
  // Outside a scan, each open rereads ports.cfg, so edits to it take effect at the next open.
  if (port_scans_ == 0) ports_config_.reset();
  PortClose();
  copyright_.clear();
  last_comma_result_.clear();
  last_response_ = "This has never contacted remote since port open";
  if (!strName.empty()) {
    port_name_ = strName;
    port_device_ = strName.compare(0, 4, kPrefix) == 0 ? strName.substr(4) : strName;
  }
  if (port_name_.empty()) {
    PortOpenAndTestWithException("");
    return;
  }
  // The name is normalised, so "com3" becomes "\\.\COM3", the form PortOpenAndTest compares
  // against.
  if (port_name_[0] != '\\') port_name_ = kPrefix + port_name_;
  port_name_ = AsciiUpper(port_name_);
  last_open_device_.clear();
  last_open_error_ = 0;
  LogFileWriteTime(kLogEvent, "Opening COM port " + port_name_);
  // The FTDI path is tried first. Only when it opens nothing is the name turned into a plain
  // device.
  if (!FtdiPortOpen()) {
    LogFileWriteTime(kLogEvent, "Not FTDI port -- trying to open as true COM port " + port_name_);
    const std::string device = DeviceForPortName();
    last_open_device_ = device;
    // A COM number mapped to nothing is never opened.
    if (device.empty()) {
      last_open_error_ = ENODEV;
    } else {
      // Each try builds a fresh port through the hook, and it is kept in port_ only after Open
      // succeeds.
      auto port = hooks_.make_port();
      if (port->Open(device)) {
        port_ = std::move(port);
      } else {
        // The system's reason goes to the log with the device, so that a port the operator
        // expected to work can be put right from the log alone (permissions, a busy line).
        last_open_error_ = port->LastError();
        const char* reason = ::strerrordesc_np(last_open_error_);
        LogFileWriteTime(kLogEvent, "Could not open " + device + " for " + port_name_ + ": " +
                                        (reason != nullptr ? reason : "unknown error") +
                                        " (errno " + std::to_string(last_open_error_) + ")");
      }
    }
  }
  // Either path can leave port_ empty, and that case raises error 6.
  if (!port_) {
    ErrRaise(6, "CorvaneCom.PortOpen", "Failed to open COM port <" + port_name_ + ">");
  }
  // SetDefaultBaudRate ignores 0, so the current rate is reapplied and checked. FlushInput then
  // drains the output and discards stale input.
  BaudRateSelect(0);
  FlushInput();
}

// Finds the ftdi_sio tty whose COM number is the one in the port name. ftdi_map_ holds each
// logical port's COM number, with -1 while unknown. The tty list and ftdi_map_ are rebuilt on the
// first attempt, or when the last attempt is more than two seconds old in counter_frequency_
// ticks. The matching tty is opened only after its latency timer has been written to 1 ms. A timer
// already at 1, or a failed write, leaves it to the plain path.
bool CorvaneCom::FtdiPortOpen() {
  port_.reset();
  // "COM" is found anywhere in the upper-cased name, so "\\.\COM12" wants 12. A name ending in
  // "COM" wants 0.
  const std::size_t at = port_name_.find("COM");
  if (at == std::string::npos) {
    LogFileWriteTime(kLogEvent, "Port name is not a COM port: " + port_name_);
    return false;
  }
  const long wanted = LeadingNumber(port_name_.substr(at + 3));
  const std::int64_t now = Counter();
  const bool rebuild = !ftdi_attempted_ || now - last_ftdi_attempt_ > 2 * counter_frequency_;
  // Every attempt restarts the two seconds, not only a rebuild: a scan over many ports, however
  // long it takes, builds the list once, and the COM numbers it learned stay learned.
  ftdi_attempted_ = true;
  last_ftdi_attempt_ = now;
  if (rebuild) {
    LogFileWriteTime(kLogEvent, "Extracting FTDI info list");
    if (!ListFtdiTtys(hooks_.sysfs_root, ftdi_ttys_)) {
      ftdi_count_ = 0;
      ftdi_ttys_.clear();
      LogFileWriteTime(kLogEvent, "... Failed to extract FTDI port count; setting as 0");
      return false;
    }
    ftdi_count_ = static_cast<std::int32_t>(ftdi_ttys_.size());
    LogFileWriteTime(kLogEvent, "..." + std::to_string(ftdi_count_) + " FTDI ports detected");
    // On a rebuild every logical port goes back to -1 (unknown), so all COM numbers are looked up
    // again.
    if (ftdi_count_ >= 1) ftdi_map_.assign(static_cast<std::size_t>(ftdi_count_), -1);
  }
  if (ftdi_count_ < 1) {
    LogFileWriteTime(kLogEvent, "... No FTDI ports: request ignored");
    return false;
  }
  const std::map<int, std::string>& config = PortsConfigForOpen();
  for (std::int32_t i = 0; i < ftdi_count_; ++i) {
    const std::string is = std::to_string(i);
    std::int32_t& mapped = ftdi_map_[static_cast<std::size_t>(i)];
    LogFileWriteTime(kLogEvent, "... FTDI logical port " + is + " initially defined as com port " +
                                    std::to_string(mapped));
    // A logical port known to carry another COM number is skipped. An unknown one is resolved even
    // when it turns out not to match, so the map fills in over a scan.
    if (mapped != wanted && mapped >= 0) continue;
    const std::string& tty = ftdi_ttys_[static_cast<std::size_t>(i)];
    const std::string device = hooks_.dev_root + "/" + tty;
    const int number = ComNumberForDevice(device, config);
    if (number < 0) continue;  // no COM number names this device
    mapped = number;
    LogFileWriteTime(kLogEvent, "... FTDI logical port " + is + " redefined as com port " +
                                    std::to_string(number));
    if (number != wanted) continue;
    int latency = 0;
    // A failed read leaves latency at 0, so the write to 1 ms is still attempted.
    ReadFtdiLatency(hooks_.sysfs_root, tty, latency);
    if (latency == 1) {
      LogFileWriteTime(kLogEvent, "Latency timer on FTDI Logical port " + is + " is set to " +
                                      std::to_string(latency) +
                                      ".  Will open as a normal COM port.");
      continue;
    }
    std::string why;
    if (!WriteFtdiLatency(hooks_.sysfs_root, tty, 1, why)) {
      // Without the right to set the timer the device still works as a plain port, only with
      // the driver's longer latency.
      LogFileWriteTime(kLogEvent, "Could not set the latency timer of FTDI logical port " + is +
                                      " to 1 ms (" + why + ").  Will open as a normal COM port.");
      continue;
    }
    auto port = hooks_.make_port();
    // A tty that will not open passes on to the next logical port.
    if (!port->Open(device)) continue;
    // The result is not checked here. PortOpen's BaudRateSelect sets the speed again and checks
    // it.
    port->SetSpeed(baud_rate_);
    port_ = std::move(port);
    is_ftdi_ = true;
    LogFileWriteTime(kLogEvent, "Opened FTDI logical port " + is + " as COM" +
                                    std::to_string(number) + " since lantency timer was set to " +
                                    std::to_string(latency) + ".");
    return true;
  }
  // No logical port matched, so PortOpen falls back to the plain device path.
  port_.reset();
  return false;
}

// Queued bytes are dropped even when no port is open. is_ftdi_ is cleared only when a port was
// actually closed.
void CorvaneCom::PortClose() {
  queued_count_ = 0;
  if (!port_) return;
  port_->Close();
  port_.reset();
  is_ftdi_ = false;
  LogFileWriteTime(kLogEvent, "Closing COM port " + port_name_);
}

// With no port, this opens the last name, or scans when there never was one.
void CorvaneCom::PortMayOpenDefault() {
  if (!port_) PortOpen("");
}

// A rate of 0 keeps the current rate. A rate outside the four trial speeds, such as 57600, also
// becomes extra_baud_rate_, which PortOpenAndTest tries last.
void CorvaneCom::SetDefaultBaudRate(std::int32_t cbNewRate) {
  if (cbNewRate == 0) return;
  baud_rate_ = cbNewRate;
  if (cbNewRate != 9600 && cbNewRate != 19200 && cbNewRate != 38400 && cbNewRate != 115200) {
    extra_baud_rate_ = cbNewRate;
  }
}

// Queued bytes are discarded before the change. A refused speed closes the port and raises error
// 7. PortOpenAndTest relies on that close: its next speed reopens the port through
// PortMayOpenDefault.
void CorvaneCom::BaudRateSelect(std::int32_t cbNewRate) {
  queued_count_ = 0;
  SetDefaultBaudRate(cbNewRate);
  PortMayOpenDefault();
  const std::string rate = std::to_string(baud_rate_);
  const BytePort::SpeedResult r = port_->SetSpeed(baud_rate_);
  if (r != BytePort::SpeedResult::kOk) {
    const bool ftdi = is_ftdi_;
    PortClose();
    if (ftdi) {
      ErrRaise(7, "CorvaneCom.BaudRateSelect",
               "Could not set the new baud rate of " + rate + " via the FTDI system.");
    }
    if (r == BytePort::SpeedResult::kCannotRead) {
      ErrRaise(7, "CorvaneCom.BaudRateSelect",
               "Could not extract the current baud rate.  Requested new rate =" + rate);
    }
    ErrRaise(7, "CorvaneCom.BaudRateSelect", "Could not set the new baud rate of" + rate);
  }
  LogFileWriteTime(kLogEvent, "Set baud rate to " + rate);
}

void CorvaneCom::CharWrite(unsigned char ch) {
  // With block_char_write_log_ set, the log shows '.' in place of each byte while the real byte is
  // still queued.
  LogFileWriteChar(kLogQueued, block_char_write_log_ ? static_cast<unsigned char>('.') : ch);
  write_buffer_[queued_count_++] = ch;
  // Flushing at 256 keeps queued_count_ within 0 to 255 before each store, so the buffer index
  // stays in range.
  if (queued_count_ >= 256) CharFlushWriteBuffer();
}

void CorvaneCom::CharFlushWriteBuffer() {
  if (queued_count_ == 0) return;
  const std::size_t n = static_cast<std::size_t>(queued_count_);
  // The count is cleared before sending: a failed write loses the bytes rather than sending them
  // twice after the caller's recovery.
  queued_count_ = 0;
  // The queued bytes are copied out before the buffer can be refilled.
  const std::string bytes(reinterpret_cast<const char*>(write_buffer_), n);
  PortMayOpenDefault();
  PollAwake();
  LogFileWriteTime(kLogSent, "SENDING " + std::to_string(n) + " BYTES OF QUEUED WRITE DATA...");
  const char* where = "CorvaneCom.CharFlushWriteBuffer";
  const std::string shown = AnsiToUtf8(bytes);
  const std::string fast = std::to_string(fast_idle_time_);
  // Writes run under a fast_idle_time_ limit in milliseconds, which is 100 during PortOpenAndTest.
  if (!port_->SetReadLimit(fast_idle_time_)) {
    ErrRaise(7, where,
             is_ftdi_
                 ? "Was not able to set FTDI timeouts, with timeout of " + fast + " milliseconds"
                 : "Was not able to set comm timeouts, with timeout of " + fast + " milliseconds");
  }
  std::size_t written = 0;
  if (!port_->Write(reinterpret_cast<const unsigned char*>(bytes.data()), n, written)) {
    const std::string code = std::to_string(port_->LastError());
    ErrRaise(7, where,
             is_ftdi_ ? "Failed to write FTDI character stream <" + shown + ">, FTDI error " +
                            code + " reported by FT2DXX.DLL"
                      : "Failed to write character stream <" + shown + ">, error " + code +
                            " reported by operating system");
  }
  // A short write is an error of its own, distinct from a failed call.
  if (written != n) {
    ErrRaise(7, where,
             "Failed to write part of character stream <" + shown + ">.  Stream was " +
                 std::to_string(n) + " characters long, operating system wrote " +
                 std::to_string(written) + " characters.");
  }
  LogFileWriteString(kLogSent, "SENT.");
}

// Pending writes go out first, so a question is sent before its answer is awaited. The result is
// -1 when nothing came within cMSecMax ms, leaving ch unchanged. It is 0 with ch set when a byte
// arrived. A failed read raises error 7.
std::int32_t CorvaneCom::CharRead(unsigned char& ch, std::int32_t cMSecMax) {
  CharFlushWriteBuffer();
  PortMayOpenDefault();
  PollAwake();
  const char* where = "CorvaneCom.CharRead";
  const std::string limit = std::to_string(cMSecMax);
  if (!port_->SetReadLimit(cMSecMax)) {
    ErrRaise(7, where,
             is_ftdi_
                 ? "Was not able to set FTDI timeouts, with timeout of " + limit +
                       " milliseconds. <" + std::to_string(port_->LastError()) +
                       "> was reported by FT_SetTimeouts."
                 : "Was not able to set comm timeouts, with timeout of " + limit + " milliseconds");
  }
  unsigned char byte = 0;
  const int r = port_->ReadByte(byte);
  if (r < 0) {
    ErrRaise(7, where,
             is_ftdi_
                 ? "Was not able to read a character, with timeout of " + limit +
                       " milliseconds. <" + std::to_string(port_->LastError()) +
                       "> was reported by FT_Read."
                 : "Was not able to read a character, with timeout of " + limit + " milliseconds");
  }
  if (r == 0) return -1;
  ch = byte;
  LogFileWriteChar(kLogReceived, byte);
  return 0;
}

std::int32_t CorvaneCom::CharReadRaw(std::int32_t cMSecMax) {
  unsigned char ch = 0;
  // Returns the byte as 0 to 255, or -1 on timeout, so a received 0xFF is not confused with a
  // timeout.
  return CharRead(ch, cMSecMax) == 0 ? ch : -1;
}

// All queued output is sent and drained first. Only then are the bytes already received discarded.
// A failed purge raises error 7.
void CorvaneCom::FlushInput() {
  WaitForTransmitEmpty();
  LogFileWriteTime(kLogEvent, "FLUSHING SERIAL INPUT DATA");
  if (!port_->PurgeInput()) {
    ErrRaise(7, "CorvaneCom.FlushInput",
             is_ftdi_ ? "Failed FT_Purge call" : "Failed PurgeComm call");
  }
}

void CorvaneCom::WaitForTransmitEmpty() {
  CharFlushWriteBuffer();
  PortMayOpenDefault();
  LogFileWriteTime(kLogEvent, "WAITING FOR SERIAL OUTPUT DATA TO BE ALL SENT");
  Yield();
  // The wait gives up, raising error 7, once WallSeconds passes the start plus 2. Between polls of
  // PendingOutput it yields.
  const std::int64_t deadline = WallSeconds() + 2;
  for (;;) {
    if (WallSeconds() > deadline) {
      ErrRaise(7, "CorvaneCom.WaitForTransmitEmpty",
               "It took more than 1 second to empty the transmit buffer");
    }
    std::int32_t pending = 0;
    if (!port_->PendingOutput(pending)) {
      ErrRaise(7, "CorvaneCom.WaitForTransmitEmpty",
               is_ftdi_ ? "Failed FT_GetStatus call" : "Failed ClearCommError call");
    }
    if (pending == 0) return;
    Yield();
  }
}

}  // namespace kova3
