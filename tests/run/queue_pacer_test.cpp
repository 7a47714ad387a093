#include "run/queue_pacer.h"

#include <gtest/gtest.h>

namespace kova3 {
namespace {

TEST(QueuePacer, TheOldestQueuedMoveEndsAtItsDurationAfterItBecameTheHead) {
  QueuePacer p;
  p.Reset(0);
  EXPECT_TRUE(p.HasRoom()) << "a board just reset has room";
  EXPECT_EQ(p.MoveQueued(0.5, 1, 4, 0), 0.0);  // starts at once
  EXPECT_TRUE(p.HasRoom());
  p.MoveQueued(0.25, 2, 4, 10);
  p.MoveQueued(0.25, 3, 4, 20);
  EXPECT_EQ(p.MoveQueued(0.25, 4, 4, 30), 0.0) << "queued, none finished";
  EXPECT_FALSE(p.HasRoom()) << "the answer to the fourth move said full";
  EXPECT_EQ(p.NextFreeMs(), 500);
  EXPECT_EQ(p.Observed(4, 400), 0.0);  // still full, as the model says: nothing executed
  EXPECT_EQ(p.NextFreeMs(), 500);
  // The first has ended: its time is executed, and the second is the head from now.
  EXPECT_EQ(p.Observed(3, 505), 0.5);
  EXPECT_EQ(p.NextFreeMs(), 755);
  EXPECT_EQ(p.QueuedMoves(), 3u);
  EXPECT_EQ(p.TimeScale(), 1.0);
  p.TakeRoom();
  EXPECT_FALSE(p.HasRoom());
  p.Resumed(2000);  // after a pause the head starts over, as far as the model knows
  EXPECT_EQ(p.NextFreeMs(), 2250);
  // A move queued to a board that has meanwhile finished two: the answer shows them done.
  EXPECT_EQ(p.MoveQueued(1.0, 2, 4, 2300), 0.5);
  EXPECT_EQ(p.Observed(0, 4000), 1.25);
  EXPECT_EQ(p.Observed(0, 4100), 0.0) << "each finished move counts once";
}

TEST(QueuePacer, ABoardFasterThanItsRatesIsLearnedAndASlowerOneUnlearned) {
  QueuePacer p;
  p.Reset(0);
  std::int64_t t = 0;
  // A board a hundred times faster than the rates say: every wake finds the queue empty.
  for (int round = 0; round < 12 && p.TimeScale() > 0.02; ++round) {
    for (int i = 1; i <= 4; ++i) p.MoveQueued(1.0, i, 4, t);
    t = p.NextFreeMs();
    p.Observed(0, t);
  }
  EXPECT_LE(p.TimeScale(), 0.02);
  // Now slower than that: still full when the model says a place is free.
  const double fast = p.TimeScale();
  for (int i = 1; i <= 4; ++i) p.MoveQueued(1.0, i, 4, t);
  p.Observed(4, p.NextFreeMs() + 1);
  EXPECT_GT(p.TimeScale(), fast);
  // One more finished than expected is only the poll's lateness.
  QueuePacer q;
  q.Reset(0);
  for (int i = 1; i <= 4; ++i) q.MoveQueued(0.1, i, 4, 0);
  q.Observed(3, 150);  // one expected by 150 ms (the first ends at 100), one found
  q.Observed(1, 260);  // two found at 260 ms: 150 + 100 ends the second, the third is not due
  EXPECT_EQ(q.TimeScale(), 1.0);
}

}  // namespace
}  // namespace kova3
