// An in-memory byte port for tests that need exact control of the line: replies appear the moment
// a command is written, a missing reply times out at once, and any operation can be made to fail
// the way a vanished or misbehaving device does.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "transport/byte_port.h"
#include "transport/corvane_com.h"

namespace kova3::testing {

struct FakeLine {
  // What the program did.
  std::string written;
  std::vector<std::string> writes;  // one entry per Write call
  std::vector<std::string> opened;  // devices opened
  std::vector<int> speeds;
  std::vector<int> read_limits;
  int closes = 0;
  int purges = 0;

  // What the board sends: queued input, and replies sent when the bytes written so far end with
  // a trigger (checked after every write).
  std::deque<unsigned char> input;
  std::vector<std::pair<std::string, std::string>> replies;

  // Faults.
  int open_errno = 0;  // nonzero: Open fails with it
  BytePort::SpeedResult speed_result = BytePort::SpeedResult::kOk;
  bool read_limit_fails = false;
  int read_errno = 0;   // nonzero: ReadByte fails (once the input is used up)
  int write_errno = 0;  // nonzero: Write fails with it
  std::size_t write_accepts = ~std::size_t{0};  // a stalled line takes only this many bytes
  int pending_output = 0;
  bool pending_fails = false;
  bool purge_fails = false;

  void Queue(const std::string& bytes) {
    for (const char c : bytes) input.push_back(static_cast<unsigned char>(c));
  }
};

class FakePort : public BytePort {
 public:
  explicit FakePort(std::shared_ptr<FakeLine> line) : line_(std::move(line)) {}

  bool Open(const std::string& device) override {
    line_->opened.push_back(device);
    error_ = line_->open_errno;
    return line_->open_errno == 0;
  }
  SpeedResult SetSpeed(std::int32_t baud) override {
    line_->speeds.push_back(baud);
    return line_->speed_result;
  }
  bool SetReadLimit(std::int32_t msec) override {
    line_->read_limits.push_back(msec);
    if (line_->read_limit_fails) error_ = 5;
    return !line_->read_limit_fails;
  }
  int ReadByte(unsigned char& ch) override {
    if (!line_->input.empty()) {
      ch = line_->input.front();
      line_->input.pop_front();
      return 1;
    }
    if (line_->read_errno != 0) {
      error_ = line_->read_errno;
      return -1;
    }
    return 0;
  }
  bool Write(const unsigned char* data, std::size_t n, std::size_t& written) override {
    written = 0;
    if (line_->write_errno != 0) {
      error_ = line_->write_errno;
      return false;
    }
    written = std::min(n, line_->write_accepts);
    const std::string chunk(reinterpret_cast<const char*>(data), written);
    line_->writes.push_back(chunk);
    line_->written += chunk;
    for (const auto& [trigger, reply] : line_->replies) {
      if (line_->written.size() >= trigger.size() &&
          line_->written.compare(line_->written.size() - trigger.size(), trigger.size(), trigger) ==
              0) {
        line_->Queue(reply);
      }
    }
    return true;
  }
  bool PurgeInput() override {
    ++line_->purges;
    if (line_->purge_fails) error_ = 5;
    return !line_->purge_fails;
  }
  bool PendingOutput(std::int32_t& count) override {
    count = line_->pending_output;
    if (line_->pending_fails) error_ = 5;
    return !line_->pending_fails;
  }
  void Close() override { ++line_->closes; }
  int LastError() const override { return error_; }

 private:
  std::shared_ptr<FakeLine> line_;
  int error_ = 0;
};

// Hooks with a fake port and a hand-moved clock: the counter runs at 10 MHz (ticks of 0.1 us) and
// the wall clock starts at a fixed local time.
struct FakeWorld {
  std::shared_ptr<FakeLine> line = std::make_shared<FakeLine>();
  std::int64_t counter = 0;
  std::int64_t wall = 0;
  std::int64_t wall_step = 0;  // added to the wall clock on every reading (drives deadlines)

  TransportHooks Hooks() {
    TransportHooks h;
    h.make_port = [this] { return std::make_unique<FakePort>(line); };
    h.counter = [this] { return counter; };
    h.counter_frequency = 10000000;
    h.wall_seconds = [this] {
      const std::int64_t now = wall;
      wall += wall_step;
      return now;
    };
    h.yield = [] {};
    h.sysfs_root = "/nonexistent-sysfs";
    return h;
  }
};

}  // namespace kova3::testing
