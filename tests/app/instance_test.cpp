// Each instance keeps its own names, log, end and run session: two of them in one process (as the
// tests make them) never reach into each other.
#include "app/instance.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/run_state.h"
#include "support/fake_window_system.h"

namespace kova3 {
namespace {

struct Exited {
  std::string by;
};

TEST(Instance, AnInstanceMadeAndGoneMeanwhileLeavesTheOtherAsItWas) {
  Instance outer;
  outer.SetExeNameUpper("OUTER");
  std::vector<std::string> outerLog;
  outer.SetLogObserver([&](const std::string& line) { outerLog.push_back(line); });
  outer.SetExitHook([] { throw Exited{"outer"}; });
  {
    Instance inner;
    inner.SetFilePrefix("C4.");
    std::vector<std::string> innerLog;
    inner.SetLogObserver([&](const std::string& line) { innerLog.push_back(line); });
    inner.SetExitHook([] { throw Exited{"inner"}; });
    EXPECT_EQ(inner.ExeNameUpper(), "KOVA3") << "a new instance starts with the program's own name";
    inner.LogLine("to the inner one");
    EXPECT_EQ(innerLog, std::vector<std::string>{"to the inner one"});
    try {
      inner.CallExitProgram();
      ADD_FAILURE() << "the exit hook did not run";
    } catch (const Exited& e) {
      EXPECT_EQ(e.by, "inner");
    }
  }
  EXPECT_EQ(outer.ExeNameUpper(), "OUTER");
  EXPECT_EQ(outer.FilePrefix(), "");
  outer.LogLine("to the outer one");
  EXPECT_EQ(outerLog, std::vector<std::string>{"to the outer one"});
  try {
    outer.CallExitProgram();
    ADD_FAILURE() << "the exit hook did not run";
  } catch (const Exited& e) {
    EXPECT_EQ(e.by, "outer");
  }
}

// Two instances in one process (as the tests make them, one after another or side by side) each
// run their own session: a run state, a log and a window system of one never reach the other.
TEST(Instance, EachInstanceRunsItsOwnSessionOnItsOwnWindowsAndLog) {
  testing::FakeWindowSystem firstWindows;
  testing::FakeWindowSystem secondWindows;
  Instance first;
  Instance second;
  first.SetWindowSystem(&firstWindows);
  second.SetWindowSystem(&secondWindows);
  std::vector<std::string> firstLog, secondLog;
  first.SetLogObserver([&](const std::string& line) { firstLog.push_back(line); });
  second.SetLogObserver([&](const std::string& line) { secondLog.push_back(line); });

  ASSERT_NE(&first.Run(), &second.Run());
  first.Run().runState = kRunStateRunning;
  EXPECT_EQ(second.Run().runState, kRunStateIdle);

  bool secondPumped = false;
  secondWindows.pending.push_back([&] { secondPumped = true; });
  first.Run().PumpWindows();
  EXPECT_EQ(firstWindows.pumps, 1);
  EXPECT_FALSE(secondPumped) << "the first session pumped the second's windows";
  second.Run().PumpWindows();
  EXPECT_TRUE(secondPumped);

  first.Run().ShowMessageBox("T", "to the first", MessageBoxButtons::kOk);
  EXPECT_EQ(firstWindows.boxes.size(), 1u);
  EXPECT_TRUE(secondWindows.boxes.empty());

  second.Run().log.Line("from the second run");
  EXPECT_EQ(secondLog, std::vector<std::string>{"from the second run"});
  EXPECT_TRUE(firstLog.empty());
}

}  // namespace
}  // namespace kova3
