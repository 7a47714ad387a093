// Shared bits of the transport tests: a CorvaneCom on a fake world with UTC time, and reading a
// UTF-16LE log back as UTF-8.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

#include "common/error.h"
#include "common/text_encoding.h"
#include "support/pty_peer.h"
#include "transport/corvane_com.h"
#include "transport/fake_port.h"

namespace kova3::testing {

// 12/07/2026 14:03:05 UTC.
inline constexpr std::int64_t kBaseWall = 1796652185;

inline std::string ReadLog(const std::string& path) {
  const std::string bytes = ReadFileBytes(path);
  if (bytes.size() < 2 || bytes.compare(0, 2, "\xFF\xFE") != 0) return "<no BOM>" + bytes;
  return Utf16ToUtf8(LeBytesToUtf16(bytes.substr(2)));
}

// The log with the six header entries cut off (everything after the sixth entry's line).
inline std::string AfterHeader(const std::string& log) {
  std::size_t at = log.find("Available extended page file:");
  if (at == std::string::npos) return "<no header>";
  at = log.find("\r\n", at);
  return at == std::string::npos ? std::string() : log.substr(at);
}

// Asserts the three parts of a raised error.
#define EXPECT_KOVA_ERROR(statement, want_code, want_source, want_description) \
  do {                                                                         \
    try {                                                                      \
      statement;                                                               \
      ADD_FAILURE() << "no error raised by " #statement;                       \
    } catch (const ::kova3::KovaError& e) {                                    \
      EXPECT_EQ(e.number(), ::kova3::ErrorNumberForCode(want_code));           \
      EXPECT_EQ(e.source(), want_source);                                      \
      EXPECT_EQ(e.description(), want_description);                            \
    }                                                                          \
  } while (0)

class FakeWorldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    world_.wall = kBaseWall;
    com_ = std::make_unique<CorvaneCom>(world_.Hooks());
  }
  std::string OpenLog(const std::string& name = "t.log") {
    const std::string path = data_.File(name);
    com_->LogFileOpen(path);
    return path;
  }

  TempDataDir data_;
  FakeWorld world_;
  std::unique_ptr<CorvaneCom> com_;
};

}  // namespace kova3::testing

namespace kova3::testing {

// The entries of a log after its header, each without its time stamp (" EVENT:...", " RCVD:...").
inline std::vector<std::string> Entries(const std::string& log) {
  std::vector<std::string> out;
  const std::string body = AfterHeader(log);
  std::size_t at = 0;
  while ((at = body.find("\r\n", at)) != std::string::npos) {
    // A stamp is 24 or 26 characters and ": "; the entry label follows.
    const std::size_t colon = body.find(": ", at + 2);
    std::size_t next = body.find("\r\n", at + 2);
    // An entry may hold CR LF itself (error reports); it ends where the next stamp begins.
    while (next != std::string::npos && !(next + 12 < body.size() && body[next + 4] == '/' &&
                                          body[next + 7] == '/' && body[next + 12] == ' ')) {
      next = body.find("\r\n", next + 2);
    }
    out.push_back(
        body.substr(colon + 2, (next == std::string::npos ? body.size() : next) - colon - 2));
    at = next == std::string::npos ? body.size() : next;
  }
  return out;
}

}  // namespace kova3::testing
