// A parameter store and its dictionaries of the test's own, as start-up leaves them: a fresh
// folder, the recording window system, and a host that collects every log line and error report and
// throws ProgramExit where the program would end.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "config/config_host.h"
#include "config/dictionaries.h"
#include "config/parameter_set.h"
#include "support/fake_window_system.h"
#include "support/file_bytes.h"
#include "support/log_search.h"

namespace kova3::testing {

struct ProgramExit {};

// What the program gives the configuration, recorded.
class RecordingConfigHost final : public ConfigHost, public Log {
 public:
  struct Report {
    std::string title;
    KovaError error;
  };

  void Line(const std::string& text) override { lines.push_back(text); }
  void ErrorReport(const std::string& title, const KovaError& error) override {
    reports.push_back({title, error});
  }
  Log& EventLog() override { return *this; }
  std::string ProgramName() override { return programName; }
  std::string ParameterFilePath() override { return parameterFile; }
  void EndProgram() override { throw ProgramExit{}; }
  WindowSystem& WindowSys() override { return windows != nullptr ? *windows : headless; }

  WindowSystem* windows = nullptr;  // the fixture's recording window system
  HeadlessWindowSystem headless;
  std::string programName = "KOVA3";
  std::string parameterFile;
  std::vector<std::string> lines;
  std::vector<Report> reports;
};

class ConfigFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kova3-config-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    data_dir_ = dir_ + "/data";  // the instance's folder; tests that save there create it
    host_.parameterFile = data_dir_ + "/KOVA3.cfg";
    host_.windows = &windows_;
    texts_.BuildEnglishDictionary();
  }

  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  ParameterSet& Params() { return store_.values; }

  bool Logged(const std::string& line) const { return HasLine(log_, line); }
  // The log lines from the first one equal to first, n of them.
  std::vector<std::string> LogFrom(const std::string& first, std::size_t n) const {
    return LinesFrom(log_, first, n);
  }

  // One error report: its title, and the error's number, source and description.
  void ExpectReport(std::size_t index, const std::string& title, std::int32_t number,
                    const std::string& description) const {
    ASSERT_GT(reports_.size(), index);
    EXPECT_EQ(reports_[index].title, title);
    EXPECT_EQ(reports_[index].error.number(), number);
    EXPECT_EQ(reports_[index].error.source(), host_.programName);
    EXPECT_EQ(reports_[index].error.description(), description);
  }

  std::string dir_;
  std::string data_dir_;
  FakeWindowSystem windows_;
  RecordingConfigHost host_;
  ParameterStore store_{host_};
  Dictionaries texts_{host_, store_};
  std::vector<std::string>& log_ = host_.lines;
  std::vector<RecordingConfigHost::Report>& reports_ = host_.reports;
};

}  // namespace kova3::testing
