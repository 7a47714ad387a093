// A clean program state for the application services: a fresh instance of the program with its own
// parameter store and dictionaries (the English texts built, as Main leaves them), a fresh data
// folder in KOVA3_DATA_DIR, the recording window system, every LogLine text collected, and an
// ExitProgram that throws.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/instance.h"
#include "config/dictionaries.h"
#include "config/parameter_set.h"
#include "support/fake_window_system.h"
#include "support/file_bytes.h"
#include "support/log_search.h"

namespace kova3::testing {

struct ProgramExit {};

class AppFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kova3-config-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    data_dir_ = dir_ + "/data";
    ::setenv("KOVA3_DATA_DIR", data_dir_.c_str(), 1);
    texts_.BuildEnglishDictionary();
    instance_.SetLogObserver([this](const std::string& line) { log_.push_back(line); });
    instance_.SetExitHook([] { throw ProgramExit{}; });
    instance_.SetWindowSystem(&windows_);
  }

  void TearDown() override {
    instance_.SetLogObserver(nullptr);
    instance_.SetExitHook(nullptr);
    instance_.SetTransport(nullptr);
    ::unsetenv("KOVA3_DATA_DIR");
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  ParameterSet& Params() { return instance_.Params(); }

  bool Logged(const std::string& line) const { return HasLine(log_, line); }
  // The log lines from the first one equal to first, n of them.
  std::vector<std::string> LogFrom(const std::string& first, std::size_t n) const {
    return LinesFrom(log_, first, n);
  }

  Instance instance_;  // "KOVA3", no file prefix
  // The instance's parameters and texts.
  ParameterStore& store_ = instance_.Store();
  Dictionaries& texts_ = instance_.Texts();
  std::string dir_;
  std::string data_dir_;
  std::vector<std::string> log_;
  FakeWindowSystem windows_;
};

}  // namespace kova3::testing
