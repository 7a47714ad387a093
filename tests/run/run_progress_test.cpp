// The run's progress on a clock the test passes in: state, time running and paused, the executed
// share of the plan and the place in it, never past the plan.
#include "run/run_progress.h"

#include <gtest/gtest.h>

namespace kova3::testing {
namespace {

// Two layers of 3 and 5 wraps, 100 s of motion.
PlanFigures TwoLayers() {
  return {{3, 5}, 100.0};
}

TEST(RunProgressTest, PausedTimeIsCountedApartAndStopsTheRunningTime) {
  RunProgress p;
  p.Start(TwoLayers(), 1000);
  EXPECT_EQ(p.Phase(), RunPhase::kRunning);
  EXPECT_EQ(p.RunningMs(6000), 5000);
  p.SetPhase(RunPhase::kPaused, 6000);
  // A minute paused: the running time stands still, the paused time grows.
  EXPECT_EQ(p.RunningMs(66000), 5000);
  EXPECT_EQ(p.PausedMs(66000), 60000);
  p.SetPhase(RunPhase::kRunning, 66000);
  EXPECT_EQ(p.RunningMs(70000), 9000);
  EXPECT_EQ(p.PausedMs(70000), 60000);
  // Stopping counts as running; a second pause adds to the first.
  p.SetPhase(RunPhase::kStopping, 70000);
  p.SetPhase(RunPhase::kPaused, 71000);
  p.SetPhase(RunPhase::kStopping, 73000);
  p.SetPhase(RunPhase::kFinished, 74000);
  EXPECT_TRUE(p.Ended());
  // After the end both stand still.
  EXPECT_EQ(p.RunningMs(999000), 11000);
  EXPECT_EQ(p.PausedMs(999000), 62000);
}

TEST(RunProgressTest, AnAbortedRunStaysAbortedWhileItUnwinds) {
  RunProgress p;
  p.Start(TwoLayers(), 0);
  p.Executed(30);
  p.SetPhase(RunPhase::kAborted, 1000);
  // The engine passes through stopping and the paused state of the final wait.
  for (RunPhase later : {RunPhase::kStopping, RunPhase::kPaused, RunPhase::kRunning}) {
    p.SetPhase(later, 2000);
    EXPECT_EQ(p.Phase(), RunPhase::kAborted);
  }
  EXPECT_EQ(p.PausedMs(5000), 0) << "an abort's final pause is not the operator's";
  p.SetPhase(RunPhase::kFinished, 3000);
  EXPECT_EQ(p.Phase(), RunPhase::kAborted);
  EXPECT_TRUE(p.Ended());
  // What the board had executed stays: 30 of 100 s, 70 s were left.
  EXPECT_DOUBLE_EQ(p.Fraction(), 0.3);
  EXPECT_DOUBLE_EQ(p.SecondsLeft(), 70);
  p.Executed(10);
  EXPECT_DOUBLE_EQ(p.ExecutedSeconds(), 30) << "nothing counts after the end";
}

TEST(RunProgressTest, ExecutedTimeNeverPassesThePlanAndAFinishedRunIsComplete) {
  RunProgress p;
  p.Start(TwoLayers(), 0);
  p.Executed(40);
  p.Executed(-5);  // nonsense is ignored
  EXPECT_DOUBLE_EQ(p.ExecutedSeconds(), 40);
  EXPECT_DOUBLE_EQ(p.Fraction(), 0.4);
  EXPECT_DOUBLE_EQ(p.SecondsLeft(), 60);
  // A plan made longer during the run ("Set % Increase") executes more than was planned.
  p.Executed(75);
  EXPECT_DOUBLE_EQ(p.ExecutedSeconds(), 100);
  EXPECT_DOUBLE_EQ(p.Fraction(), 1.0);
  EXPECT_DOUBLE_EQ(p.SecondsLeft(), 0);

  // The slow-down moves a finished run leaves on the board are part of the plan's end.
  RunProgress q;
  q.Start(TwoLayers(), 0);
  q.Executed(97);
  q.Reached({2, 4});
  q.SetPhase(RunPhase::kFinished, 1000);
  EXPECT_DOUBLE_EQ(q.Fraction(), 1.0);
  EXPECT_DOUBLE_EQ(q.SecondsLeft(), 0);
  EXPECT_EQ(q.Place(), (PlanPlace{2, 5}));

  // A plan without motion (no layers) is complete only once finished.
  RunProgress empty;
  empty.Start({}, 0);
  EXPECT_DOUBLE_EQ(empty.Fraction(), 0);
  empty.SetPhase(RunPhase::kFinished, 0);
  EXPECT_DOUBLE_EQ(empty.Fraction(), 1);
  EXPECT_EQ(empty.Place(), (PlanPlace{0, 0}));
}

TEST(RunProgressTest, PlacesAreBroughtWithinThePlan) {
  RunProgress p;
  p.Start(TwoLayers(), 0);
  EXPECT_EQ(p.Layers(), 2);
  EXPECT_EQ(p.WrapsOf(1), 3);
  EXPECT_EQ(p.WrapsOf(2), 5);
  EXPECT_EQ(p.WrapsOf(3), 0);
  struct Case {
    PlanPlace in, out;
  };
  for (const Case& c : {
           Case{{0, 0}, {1, 0}},  // before the first layer: the first, no wrap yet
           Case{{1, 2}, {1, 2}},
           Case{{2, 0}, {2, 0}},  // the interval line before layer 2's first wrap
           Case{{1, 9}, {1, 3}},
           Case{{3, 6}, {2, 5}},  // one past the last layer and wrap, as a counted loop leaves them
       }) {
    EXPECT_EQ(p.Within(c.in), c.out) << c.in.layer << "/" << c.in.wrap;
    p.Reached(c.in);
    EXPECT_EQ(p.Place(), c.out);
  }
}

}  // namespace
}  // namespace kova3::testing
