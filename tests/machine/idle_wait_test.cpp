// The motion queue handshake of the four-axis driver: wait responses, the idle wait and its
// limits, the full-stop wait, queued commands and the pre-test.
#include <gtest/gtest.h>

#include "machine/four_axis/kl4m_millrun.h"
#include "machine/four_axis_bench.h"

namespace kova3::testing {
namespace {

// --- parsing a reply

struct ParseCase {
  int type;
  std::string reply;
  std::int32_t wait_type;
  std::int32_t count;
};

class WaitResponseParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(WaitResponseParseTest, ReadsStateAndFreePlaces) {
  const ParseCase& c = GetParam();
  FourAxisBench bench(c.type);
  bench.line.Peer().Send(c.reply);
  bench.line.Com().ReadToDone(2000);
  EXPECT_EQ(bench.driver.ParseLastWaitResponse(), c.count);
  EXPECT_EQ(bench.driver.LastWaitType(), c.wait_type);
  EXPECT_EQ(bench.driver.LastQueueCount(), c.count);
}

const ParseCase kParseCases[] = {
    {3, "G3*", 1, 3},         {3, "D2*", 1, 2},
    {3, "A1*", 2, 1},         {3, "I15*", 0, 15},
    {3, "P0*", 3, 0},         {3, "S*", 4, 0},
    {3, "\r\nS2\r\n*", 4, 2}, {3, "X5*", -1, 0},  // unknown letter: no count either
    {3, "g3*", -1, 0},                            // letters are case-sensitive
    {3, "*", -2, 0},          {3, "Gx*", 1, 0},   // a count that is no number counts 0
    {3, "G4*", 1, 4},                             // type 3 means what it says
    {1, "G4*", 0, 4},  // early boards report their empty queue with the motion letter
    {2, "G4*", 0, 4},         {1, "G3*", 1, 3},
    {1, "3*", 0, 3},   // short reply: the last command was the idle poll ("I")
    {3, "3*", -1, 0},  // type 3 never shortens
};

INSTANTIATE_TEST_SUITE_P(Replies, WaitResponseParseTest, ::testing::ValuesIn(kParseCases));

TEST(WaitResponseParse, ShortReplyTakesTheLetterOfTheCommandItAnswers) {
  FourAxisBench bench(1);
  bench.driver.SetAutoWaitOnMotionComplete(false);
  bench.line.Play({{"G", "3*"},
                   {"i", "4*"},
                   {"i", "5*"},
                   {"0B", "*"},
                   {"0C", "*"},
                   {"0D", "*"},
                   {"0c", "*"},
                   {"50A", "2*"}});
  bench.driver.GoToCurrentRequestedLocation();
  EXPECT_EQ(bench.driver.LastCommand(), "G");
  EXPECT_EQ(bench.driver.PackedLastResponse(), "G3*");
  EXPECT_EQ(bench.driver.LastWaitType(), 1);
  EXPECT_EQ(bench.driver.LastQueueCount(), 3);
  EXPECT_EQ(bench.driver.IdleWait(500), 0);
  EXPECT_EQ(bench.driver.LastCommand(), "I");
  EXPECT_EQ(bench.driver.PackedLastResponse(), "I4*");
  EXPECT_EQ(bench.driver.LastQueueCount(), 4);
  bench.driver.DrawArc(50, 0, 0, 0, 0);  // pre-test poll, then the queued "A"
  EXPECT_EQ(bench.driver.PackedLastResponse(), "A2*");
  EXPECT_EQ(bench.driver.LastWaitType(), 2);
  EXPECT_EQ(bench.driver.LastQueueCount(), 2);
  EXPECT_TRUE(bench.line.Done());
}

TEST(WaitResponseParse, VersionFourPollsWithHAndNeverShortens) {
  FourAxisBench bench(0);
  bench.line.Play({{"-12?", CopyrightReply("KL4MMillrun 4.00")}, {"h", "I4*"}, {"h", "4*"}});
  EXPECT_EQ(bench.driver.ReportFirmwareVersion(), "4.00");
  EXPECT_EQ(bench.driver.BoardType(), 1);
  EXPECT_EQ(bench.driver.IdleWait(300), 0);
  EXPECT_DRIVER_ERROR(bench.driver.IdleWait(300), 4, "KL4MMillrun.IdleWait",
                      "Failed idle synch with board -- expected 'Ix*', 'Px*', 'Sx', 'Gx*' or "
                      "'Ax*', saw 4*",
                      "4*");
  EXPECT_TRUE(bench.line.Done());
}

// --- the idle wait

struct IdleCase {
  const char* name;
  int type;
  std::int32_t max_wait;
  Script script;
  std::int32_t result;
  std::int32_t wait_type;
  std::int32_t count;
};

void PrintTo(const IdleCase& c, std::ostream* os) {
  *os << c.name;
}

class IdleWaitTest : public ::testing::TestWithParam<IdleCase> {};

TEST_P(IdleWaitTest, PollsAndReports) {
  const IdleCase& c = GetParam();
  ManualClock clock;  // a full queue costs 1 ms of host time per poll
  FourAxisBench bench(c.type, clock.Clock());
  bench.line.Com().SetIdleTime(4321);
  std::string expected;
  for (const Exchange& e : c.script) expected += e.sent;
  bench.line.Play(c.script);
  EXPECT_EQ(bench.driver.IdleWait(c.max_wait), c.result);
  EXPECT_TRUE(bench.line.Done());
  EXPECT_EQ(Visible(bench.line.Sent()), Visible(expected));
  EXPECT_EQ(bench.driver.LastWaitType(), c.wait_type);
  EXPECT_EQ(bench.driver.LastQueueCount(), c.count);
  EXPECT_EQ(bench.line.Com().IdleTime(), 4321);  // the board's own limit is back
}

// clang-format off
const IdleCase kIdleCases[] = {
  {"idle", 3, 250, {{"h", "I7*"}}, 0, 0, 7},
  {"moving with room", 3, 250, {{"h", "G2*"}}, 1, 1, 2},
  {"two-axis motion letter", 3, 250, {{"h", "D2*"}}, 1, 1, 2},
  {"arc with room", 3, 250, {{"h", "A1*"}}, 2, 2, 1},
  {"paused", 3, 250, {{"h", "P1*"}}, 3, 3, 1},
  {"stopped", 3, 250, {{"h", "S0*"}}, 4, 4, 0},
  // Only "*" is taken off: the count before a "~" is not read.
  {"reply ending in tilde", 3, 250, {{"h", "\r\nG3~"}}, 3, 1, 0},
  {"type 1 polls with i, short idle", 1, 250, {{"i", "4*"}}, 0, 0, 4},
  {"type 1 G4 is idle", 1, 250, {{"i", "G4*"}}, 0, 0, 4},
  {"type 3 G4 is moving", 3, 250, {{"h", "G4*"}}, 1, 1, 4},
  {"line ends are dropped", 3, 250, {{"h", "\r\nI5\r\n*"}}, 0, 0, 5},
  // An empty reply: read on for the answer.
  {"empty reply reads on", 3, 250, {{"h", "*"}, {"", "I4*"}}, 0, 0, 4},
  // Full queue: poll every millisecond until the limit.
  {"full queue times out", 3, 5,
   {{"h", "G0*"}, {"h", "G0*"}, {"h", "G0*"}, {"h", "G0*"}, {"h", "G0*"}, {"h", "G0*"}}, -1, 1, 0},
  {"full queue frees a place", 3, 250, {{"h", "G0*"}, {"h", "A0*"}, {"h", "G1*"}}, 1, 1, 1},
  {"full queue then paused", 3, 250, {{"h", "G0*"}, {"h", "P0*"}}, 3, 3, 0},
  // The poll's answer stopped short: flush the route ("0" on board 0); still moving is not ready.
  {"type 1 cut-off reply", 1, 150, {{"i", "\r\nG3"}, {"0", ""}}, -1, 1, 3},
  {"type 1 cut-off idle reply", 1, 150, {{"i", "\r\nI3"}, {"0", ""}}, 0, 0, 3},
  {"type 1 cut-off stopped reply", 1, 150, {{"i", "\r\nS"}, {"0", ""}}, 4, 4, 0},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Replies, IdleWaitTest, ::testing::ValuesIn(kIdleCases));

TEST(IdleWait, LimitBelowOneMeansOneSecond) {
  // Every reading of the host clock moves it 250 ms: polls at 250, 501, 752 and 1003 ms.
  struct Limit {
    std::int32_t max_wait;
    int polls;
  };
  for (const Limit l : {Limit{0, 4}, Limit{-5, 4}, Limit{500, 2}, Limit{1, 1}}) {
    ManualClock clock(250);
    FourAxisBench bench(3, clock.Clock());
    Script script(static_cast<std::size_t>(l.polls), Exchange{"h", "G0*"});
    bench.line.Play(script);
    EXPECT_EQ(bench.driver.IdleWait(l.max_wait), -1) << l.max_wait;
    EXPECT_TRUE(bench.line.Done()) << l.max_wait;
    EXPECT_EQ(bench.line.Sent(), std::string(static_cast<std::size_t>(l.polls), 'h')) << l.max_wait;
  }
}

TEST(IdleWait, WithoutTheWaitForRoomAFullQueueAnswersAfterOnePoll) {
  // The run's wait loop paces its own polls: one poll, whatever the limit.
  ManualClock clock(0);  // no time passes: the limit alone would keep it polling
  FourAxisBench bench(3, clock.Clock());
  bench.line.Play({{"h", "G0*"}});
  EXPECT_EQ(bench.driver.IdleWait(250, false), -1);
  EXPECT_TRUE(bench.line.Done());
  EXPECT_EQ(bench.line.Sent(), "h");
  bench.line.Play({{"h", "G2*"}, {"h", "P0*"}});
  EXPECT_EQ(bench.driver.IdleWait(250, false), 1) << "room is reported as before";
  EXPECT_EQ(bench.driver.IdleWait(250, false), 3);
  EXPECT_TRUE(bench.line.Done());
}

TEST(IdleWait, FailedPollIsSentAgainWhenTheBoardPollsWithH) {
  FourAxisBench bench(3);
  // Only a board that makes "h" a long command lets its poll time out without an error.
  bench.line.Com().SetLongCommands("IH");
  bench.line.Play({{"h", "\r\nG"}, {"0", ""}, {"h", "I3*"}});
  EXPECT_EQ(bench.driver.IdleWait(150), 0);
  EXPECT_TRUE(bench.line.Done());
  EXPECT_EQ(bench.line.Sent(), "h0h");
  EXPECT_EQ(bench.driver.LastQueueCount(), 3);
}

TEST(IdleWait, UnknownReplyRaisesAndRestoresTheIdleTime) {
  FourAxisBench bench(3);
  bench.line.Com().SetIdleTime(12345);
  bench.line.Play({{"h", "X9*"}});
  EXPECT_DRIVER_ERROR(bench.driver.IdleWait(300), 4, "KL4MMillrun.IdleWait",
                      "Failed idle synch with board -- expected 'Ix*', 'Px*', 'Sx', 'Gx*' or "
                      "'Ax*', saw X9*",
                      "X9*");
  EXPECT_EQ(bench.line.Com().IdleTime(), 12345);
  EXPECT_EQ(bench.driver.LastWaitType(), -1);
}

TEST(IdleWait, UnknownReplyAfterFailedPollQuotesThePackedReply) {
  FourAxisBench bench(1);
  bench.line.Com().SetIdleTime(12345);
  bench.line.Play({{"i", "\r\nQ\r\n"}, {"0", ""}});
  EXPECT_DRIVER_ERROR(bench.driver.IdleWait(150), 4, "KL4MMillrun.IdleWait",
                      "Failed idle synch with board -- expected 'I', 'P', 'G' or 'A', saw Q",
                      "\r\nQ\r\n");
  EXPECT_EQ(bench.line.Com().IdleTime(), 12345);
}

TEST(IdleWait, SilentBoardEndsTheWait) {
  // With the verbose flag off the transport accepts a reply that never comes; after reading on
  // once for it, the wait gives up instead of polling a dead line for ever.
  FourAxisBench bench(1);
  bench.line.Com().SetVerboseResponse(false);
  bench.line.Com().SetIdleTime(777);
  bench.line.Play({{"i", ""}, {"0", ""}});
  EXPECT_DRIVER_ERROR(bench.driver.IdleWait(100), 4, "KL4MMillrun.IdleWait",
                      "Failed idle synch with board -- expected 'I', 'P', 'G' or 'A', saw ", "");
  EXPECT_TRUE(bench.line.Done());
  EXPECT_EQ(bench.line.Sent(), "i0");
  EXPECT_EQ(bench.line.Com().IdleTime(), 777);
}

TEST(IdleWait, TransportErrorsPassThroughAndRestoreTheIdleTime) {
  {
    // Verbose board, no answer to "i": the transport's synchronisation error.
    FourAxisBench bench(1);
    bench.line.Com().SetIdleTime(888);
    EXPECT_DRIVER_ERROR(bench.driver.IdleWait(100), 4, "CorvaneCom.ReadToDone",
                        "Failed to synchronize with board", "");
    EXPECT_EQ(bench.line.Com().IdleTime(), 888);
  }
  {
    // No answer to "h", an ordinary command: the transport's time-out error.
    FourAxisBench bench(3);
    bench.line.Com().SetIdleTime(999);
    bench.line.Com().SetFastIdleTime(100);
    bench.line.Com().SetVerboseResponse(false);
    EXPECT_DRIVER_ERROR(bench.driver.IdleWait(300), 1, "CorvaneCom.StringWriteCommand",
                        "Error was unexpected timeout waiting for command response to <h> at "
                        "character <H>",
                        "");
    EXPECT_EQ(bench.line.Com().IdleTime(), 999);
  }
}

// --- waiting for a full stop

TEST(IdleWaitForFullyStopped, PollsUntilIdle) {
  FourAxisBench bench(3);
  bench.line.Play({{"h", "G2*"}, {"h", "A0*"}, {"h", "I5*"}});
  bench.driver.IdleWaitForFullyStopped();
  EXPECT_TRUE(bench.line.Done());
  EXPECT_EQ(bench.line.Sent(), "hhh");
}

TEST(IdleWaitForFullyStopped, PausedOrStoppedIsAnError) {
  struct Case {
    std::string reply;
    std::string message;
  };
  for (const Case& c :
       {Case{"P1*", "Controller is paused!"}, Case{"S0*", "Controller is stopped!"}}) {
    FourAxisBench bench(3);
    bench.line.Play({{"h", "G1*"}, {"h", c.reply}});
    EXPECT_DRIVER_ERROR(bench.driver.IdleWaitForFullyStopped(), 9,
                        "KL4MRouter4D.IdleWaitForFullyStopped", c.message, c.reply);
  }
}

// --- queued commands

TEST(SendQueuedCommand, AutoWaitWaitsForTheFullStop) {
  FourAxisBench bench(3);
  ASSERT_TRUE(bench.driver.AutoWaitOnMotionComplete());  // as created
  bench.line.Play({{"G", "G3*"}, {"h", "G2*"}, {"h", "I5*"}});
  bench.driver.GoToCurrentRequestedLocation();
  EXPECT_TRUE(bench.line.Done());
  EXPECT_EQ(bench.line.Sent(), "Ghh");
  EXPECT_EQ(bench.driver.LastQueueCount(), 5);
}

TEST(SendQueuedCommand, WithoutAutoWaitReturnsOnceAccepted) {
  FourAxisBench bench(3);
  bench.driver.SetAutoWaitOnMotionComplete(false);
  bench.line.Play({{"G", "G0*"}});
  bench.driver.GoToCurrentRequestedLocation();
  EXPECT_TRUE(bench.line.Done());
  EXPECT_EQ(bench.driver.LastWaitType(), 1);
  EXPECT_EQ(bench.driver.LastQueueCount(), 0);
  EXPECT_EQ(bench.driver.LastCommand(), "G");
}

TEST(SendQueuedCommand, AbnormalReplyWaitsUntilTheBoardTakesIt) {
  ManualClock clock(600);  // each full-queue wait runs out after its second poll
  FourAxisBench bench(3, clock.Clock());
  bench.driver.SetAutoWaitOnMotionComplete(false);
  bench.line.Play({{"G", "\r\nG0~"}, {"0", ""}, {"h", "G0*"}, {"h", "G0*"}, {"h", "G1*"}});
  bench.driver.GoToCurrentRequestedLocation();
  EXPECT_TRUE(bench.line.Done());
  EXPECT_EQ(bench.line.Sent(), "G0hhh");
  EXPECT_EQ(bench.driver.LastQueueCount(), 1);
}

TEST(SendQueuedCommand, AbnormalReplyMeetsAPausedOrStoppedBoard) {
  struct Case {
    std::string reply;
    std::string message;
  };
  for (const Case& c : {Case{"P2*", "Controller is paused during command 'k'"},
                        Case{"S0*", "Controller is stopped during command 'k'"}}) {
    FourAxisBench bench(3);
    bench.driver.SetAutoWaitOnMotionComplete(false);
    bench.line.Play({{"500k", "\r\nG2~"}, {"0", ""}, {"h", c.reply}});
    EXPECT_DRIVER_ERROR(bench.driver.QueueRateSet(500), 9, "KL4MMillrun.SendQueuedCommand",
                        c.message, c.reply);
    EXPECT_TRUE(bench.line.Done());
  }
}

// --- the pre-test

TEST(WaitOrTrap, MovingBoardRefusesTheOperation) {
  FourAxisBench bench(3);
  bench.driver.SetAutoWaitOnMotionComplete(false);
  bench.line.Play({{"h", "G2*"}});
  EXPECT_DRIVER_ERROR(
      bench.driver.SetMotorBacklash("X", 4), 8, "KL4MMillrun.WaitOrTrap",
      "Timed out on pre-testing for KL4MMillrun ready for call from SetMotorBacklash", "G2*");
  EXPECT_TRUE(bench.line.Done());
  EXPECT_EQ(bench.line.Sent(), "h");  // the backlash never went out
}

TEST(WaitOrTrap, WithAutoWaitAPausedBoardIsAnError) {
  FourAxisBench bench(1);
  bench.line.Play({{"i", "G3*"}, {"i", "P3*"}});
  EXPECT_DRIVER_ERROR(bench.driver.SetCurrentCoordinates(1, 2, 3, 4), 9,
                      "KL4MRouter4D.IdleWaitForFullyStopped", "Controller is paused!", "P3*");
  EXPECT_EQ(bench.line.Sent(), "ii");
}

}  // namespace
}  // namespace kova3::testing
