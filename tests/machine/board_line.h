// Test bench of the controller drivers: a transport on a pseudo-terminal whose far end is a
// scripted board (COM5 through ports.cfg in a temporary data folder), a driver clock the tests
// move by hand, and helpers that play the board's side of identification.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/error.h"
#include "machine/millrun_driver.h"
#include "support/pty_peer.h"
#include "transport/corvane_com.h"

namespace kova3::testing {

// One command the board receives and what it answers.
struct Exchange {
  std::string sent;
  std::string reply;
};
using Script = std::vector<Exchange>;

// The copyright answer to "-12?".
inline std::string CopyrightReply(const std::string& name_and_version) {
  return "X,-12\r\n" + name_and_version + "\r\n*";
}

// Host clock under the test's control: time moves only when the driver sleeps (or by step_ms on
// every reading), so the idle wait's limits play out the same on any machine. A driver given
// Clock() reads and sleeps on it.
class ManualClock {
 public:
  explicit ManualClock(std::int64_t step_ms = 0) : step_ms_(step_ms) {}
  ManualClock(const ManualClock&) = delete;
  ManualClock& operator=(const ManualClock&) = delete;
  DriverClock Clock() {
    return {[this] {
              now_ += step_ms_;
              return now_;
            },
            [this](std::int64_t ms) {
              slept_.push_back(ms);
              now_ += ms;
            }};
  }
  const std::vector<std::int64_t>& Slept() const { return slept_; }

 private:
  std::int64_t step_ms_;
  std::int64_t now_ = 1000000;
  std::vector<std::int64_t> slept_;
};

class BoardLine {
 public:
  BoardLine() {
    data_.MapPort(5, peer_.SlavePath());
    com_ = std::make_unique<CorvaneCom>();
    com_->PortOpen("COM5");
  }

  CorvaneCom& Com() { return *com_; }
  PtyPeer& Peer() { return peer_; }

  // Queues the board's side of a conversation.
  void Play(const Script& script) {
    for (const Exchange& e : script) {
      if (e.reply.empty()) {
        peer_.Expect(e.sent);
      } else {
        peer_.Reply(e.sent, e.reply);
      }
    }
  }
  // Every byte the board received since the last Mark().
  std::string Sent() const { return peer_.Received().substr(mark_); }
  void Mark() { mark_ = peer_.Received().size(); }
  // The script ran to its end, and nothing came that it did not expect.
  ::testing::AssertionResult Done(int timeout_ms = 3000) {
    if (!peer_.WaitScriptDone(timeout_ms)) {
      return ::testing::AssertionFailure()
             << "board script not done: " << peer_.Failure() << "; received <" << Sent() << ">";
    }
    return ::testing::AssertionSuccess();
  }

 private:
  TempDataDir data_;
  PtyPeer peer_;
  std::unique_ptr<CorvaneCom> com_;
  std::size_t mark_ = 0;
};

// Bytes as text for failure messages: printable characters kept, others as \xNN.
inline std::string Visible(const std::string& bytes) {
  std::string out;
  for (const unsigned char c : bytes) {
    if (c >= 32 && c < 127) {
      out.push_back(static_cast<char>(c));
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    }
  }
  return out;
}

// The whole description ErrRaise gives an error of the drivers on board 0 of COM5.
inline std::string RaisedText(int code, const std::string& source, const std::string& message,
                              const std::string& last_response) {
  return "Error " + std::to_string(code) + " reported by " + source + "\r\n" + message +
         "\r\nError was associated with board 0 on route '' and port \\\\.\\COM5\r\n"
         "The last response from the board was:\r\n" +
         last_response;
}

#define EXPECT_DRIVER_ERROR(statement, want_code, want_source, want_message, last_response)  \
  do {                                                                                       \
    try {                                                                                    \
      statement;                                                                             \
      ADD_FAILURE() << "no error raised by " #statement;                                     \
    } catch (const ::kova3::KovaError& e) {                                                  \
      EXPECT_EQ(e.number(), ::kova3::ErrorNumberForCode(want_code));                         \
      EXPECT_EQ(e.source(), want_source);                                                    \
      EXPECT_EQ(e.description(), ::kova3::testing::RaisedText(want_code, want_source,        \
                                                              want_message, last_response)); \
    }                                                                                        \
  } while (0)

}  // namespace kova3::testing
