// The run session: each session keeps its own run, pumps the window system it was given and drives
// the machine it was handed.
#include "run/run_session.h"

#include <gtest/gtest.h>

#include "common/error.h"
#include "fake_facade.h"
#include "run/run_control.h"
#include "run_fixture.h"

namespace kova3::testing {
namespace {

// Counts the pumps of one session, whatever other window system the test has.
class CountingWindowSystem final : public WindowSystem {
 public:
  // Counts every call on this instance and returns false.
  bool DispatchPendingMessages(bool) override {
    ++pumps;
    return false;
  }
  // Answers OK to any message box, so no test waits on a dialog.
  MessageBoxResult ShowMessageBox(const std::string&, const std::string&,
                                  MessageBoxButtons) override {
    return MessageBoxResult::kOk;
  }
  int pumps = 0;
};

// A session starts with no machine: its queue figures read zero, and asking for the machine in use
// raises error 91 from "Machine" until one is handed over.
TEST(RunSession, WithoutAMachineRaisesError91AndCountsAnEmptyQueue) {
  CountingWindowSystem windows;
  RunTestHost host;
  ParameterStore store(host);
  Dictionaries texts(host, store);
  RunSession session(windows, host, store, texts);
  EXPECT_EQ(session.MachineInUseOrNull(), nullptr);
  EXPECT_EQ(session.QueueCapacity(), 0);
  EXPECT_EQ(session.QueueInUse(), 0);
  try {
    session.MachineInUse();
    FAIL() << "no error raised";
  } catch (const KovaError& e) {
    EXPECT_EQ(e.number(), 91);
    EXPECT_EQ(e.source(), "Machine");
    EXPECT_EQ(e.description(), "No controller driver: the controller is not connected");
  }
  // Distinct figures, 7 and 3, show that the session reads capacity and use from the machine it
  // was handed.
  TheFakeMachine().SetQueueCapacity(7);
  TheFakeMachine().SetInUse(3);
  session.UseMachine(&TheFakeMachine());
  EXPECT_EQ(&session.MachineInUse(), &TheFakeMachine());
  EXPECT_EQ(session.QueueCapacity(), 7);
  EXPECT_EQ(session.QueueInUse(), 3);
  // Handing back null returns the session to the no-machine case, so the error is raised again.
  session.UseMachine(nullptr);
  EXPECT_THROW(session.MachineInUse(), KovaError);
}

class RunSessionTest : public RunFixture {
 protected:
  void SetUp() override {
    RunFixture::SetUp();
    // Runs after the base setup, so queued wait results and counts from an earlier test never
    // reach this one.
    Fake().Reset();
  }
};

TEST_F(RunSessionTest, TheWaitLoopPumpsTheSessionsOwnWindowSystemAndNoOther) {
  CountingWindowSystem own;
  RunSession other(own, host_, store_, texts_);
  other.UseMachine(&TheFakeMachine());
  // State and lamps are set directly, so the wait loop behaves as it would during a run.
  other.runState = kRunStateRunning;
  other.lampMode = kLampsRunning;
  // The fake's single queued answer, 1, is what PollWaitForMotorIdle must return.
  Fake().idleWaitResults = {1};
  EXPECT_EQ(PollWaitForMotorIdle(other, false), 1);
  EXPECT_GE(own.pumps, 1);
  EXPECT_EQ(windows_.pumps, 0) << "the fixture's window system is not this session's";
}

TEST_F(RunSessionTest, APauseInOneSessionLeavesAnotherRunning) {
  CountingWindowSystem own;
  RunSession other(own, host_, store_, texts_);
  other.UseMachine(&TheFakeMachine());
  for (RunSession* s : {&session_, &other}) s->runState = kRunStateRunning;
  TheFakeMachine().SetQueueCapacity(4);
  // The ring is emptied first, so the one insert moves other's next slot from 0 to 1.
  ResetDistanceRing(other);
  InsertDistance(other, 250, 1, 1);
  PauseRun(session_);
  EXPECT_EQ(session_.runState, kRunStatePaused);
  EXPECT_TRUE(session_.showsRestart);
  EXPECT_EQ(other.runState, kRunStateRunning);
  EXPECT_FALSE(other.showsRestart);
  EXPECT_EQ(other.ring.next, 1);
  EXPECT_EQ(session_.ring.next, 0) << "the other session's move is not in this ring";
}

}  // namespace
}  // namespace kova3::testing
