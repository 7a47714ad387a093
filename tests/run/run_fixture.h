// A clean program state for the run engine's tests: a fresh data folder, the parameter set as
// Main leaves it, every LogLine collected, a fresh run session, recording windows and a window
// system whose pump runs the test's hook.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/globals.h"
#include "app/instance.h"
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

class RunFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kova3-run-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    ::setenv("KOVA3_DATA_DIR", (dir_ + "/data").c_str(), 1);
    Params() = ParameterSet{};
    Params().ComPortTitle = "COM3: ";
    Parameters().shellModified = false;
    SetRegionalDecimalPoint('.');
    SetRegionalGroupSeparator(",");
    BuildEnglishDictionary();
    instance_.SetLogObserver([this](const std::string& line) { log_.push_back(line); });
    instance_.SetExitHook([] { throw ProgramExit{}; });
    InstallConfigHost(&instance_);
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
    InstallConfigHost(nullptr);
    instance_.SetLogObserver(nullptr);
    instance_.SetExitHook(nullptr);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // A shell file of KEY=value lines in the test folder.
  std::string WriteShell(const std::string& name, const std::string& lines) {
    const std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary) << lines;
    return path;
  }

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

  Instance instance_;  // "KOVA3", no file prefix
  std::string dir_;
  std::vector<std::string> log_;
  PumpingWindowSystem windows_;
  RunSession session_{windows_, instance_};
  FakeRunStatus runStatus_;
  FakeSwitchStatus switchStatus_;
  FakeMainWindow mainWindow_{session_};
  FakePlanCheck planCheck_;
  std::int64_t fakeMs_ = 0;
};

}  // namespace kova3::testing
