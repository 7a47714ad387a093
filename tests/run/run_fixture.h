// A clean program state for the run engine's tests: a fresh data folder, a parameter store and
// dictionaries of the test's own as Main leaves them, every LogLine collected, a fresh run session,
// recording windows and a window system whose pump runs the test's hook.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "common/log.h"
#include "config/config_host.h"
#include "config/dictionaries.h"
#include "config/parameter_set.h"
#include "fake_facade.h"
#include "fake_run_windows.h"
#include "run/motion.h"
#include "run/queue_pacer.h"
#include "run/run_control.h"
#include "run/run_progress.h"
#include "run/run_session.h"
#include "run/run_state.h"
#include "run/run_status.h"
#include "run/switch_lamps.h"
#include "run/wrap_plan.h"

namespace kova3::testing {

struct ProgramExit {};

// What the program gives the run engine and the parameter store, as the tests see it: every log
// line collected, error reports recorded, the parameter file KOVA3.cfg in the data folder, and
// the end of the program as an exception.
class RunTestHost final : public ConfigHost, public Log {
 public:
  struct Report {
    std::string title;
    KovaError error;
  };
  void Line(const std::string& text) override {
    lines.push_back(text);
    if (onLine) onLine(text);
  }
  void ErrorReport(const std::string& title, const KovaError& error) override {
    reports.push_back({title, error});
  }
  Log& EventLog() override { return *this; }
  std::string ProgramName() override { return "KOVA3"; }
  std::string ParameterFilePath() override {
    std::filesystem::create_directories(dataDir);
    return dataDir + "/KOVA3.cfg";
  }
  void EndProgram() override { throw ProgramExit{}; }
  WindowSystem& WindowSys() override { return windows != nullptr ? *windows : headless; }

  WindowSystem* windows = nullptr;  // the fixture's pumping window system
  HeadlessWindowSystem headless;
  std::string dataDir;
  std::vector<std::string> lines;
  std::function<void(const std::string&)> onLine;  // sees each line after it is collected
  std::vector<Report> reports;
};

class RunFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kova3-run-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    ::setenv("KOVA3_DATA_DIR", (dir_ + "/data").c_str(), 1);
    Params().ComPortTitle = "COM3: ";
    host_.dataDir = dir_ + "/data";
    host_.windows = &windows_;
    texts_.BuildEnglishDictionary();
    TheFakeMachine().SetQueueCapacity(0);
    TheFakeMachine().SetInUse(0);
    session_.UseMachine(&TheFakeMachine());
    ResetDistanceRing(session_);
    session_.ui.SetRunStatus(&runStatus_);
    session_.ui.SetSwitchStatus(&switchStatus_);
    session_.ui.SetMainWindow(&mainWindow_);
    session_.ui.SetPlanCheck(&planCheck_);
    // The scripted facade answers at once and has no time: every look at the clock finds a
    // second gone, so each pass of the wait loop reads the switches and polls, as a pass did
    // before the loop was paced. The pacing itself is tested on its own clock.
    fakeMs_ = 0;
    session_.SetClock({[this] { return fakeMs_ += 1000; }, [](std::int64_t) {}});
  }

  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // A shell file of KEY=value lines in the test folder.
  std::string WriteShell(const std::string& name, const std::string& lines) {
    const std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary) << lines;
    return path;
  }

  ParameterStore& Parameters() { return store_; }
  ParameterSet& Params() { return store_.values; }

  bool Logged(const std::string& line) const {
    return std::find(log_.begin(), log_.end(), line) != log_.end();
  }
  // Index of the first log line starting with prefix at or after from; -1 when none.
  int Find(const std::string& prefix, int from = 0) const {
    for (int i = from; i < static_cast<int>(log_.size()); ++i) {
      if (log_[static_cast<std::size_t>(i)].rfind(prefix, 0) == 0) return i;
    }
    return -1;
  }
  int Count(const std::string& prefix) const {
    return static_cast<int>(std::count_if(
        log_.begin(), log_.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
  }

  RunTestHost host_;  // "KOVA3", no file prefix
  std::string dir_;
  std::vector<std::string>& log_ = host_.lines;
  PumpingWindowSystem windows_;
  ParameterStore store_{host_};
  Dictionaries texts_{host_, store_};
  RunSession session_{windows_, host_, store_, texts_};
  FakeRunStatus runStatus_;
  FakeSwitchStatus switchStatus_;
  FakeMainWindow mainWindow_{session_};
  FakePlanCheck planCheck_;
  std::int64_t fakeMs_ = 0;
};

}  // namespace kova3::testing
