// The simulated board driven through its pseudo-terminal by a hand-written host loop.
#include "sim/sim_board.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <thread>

#include "sim/pty_host.h"

namespace kova3::sim {
namespace {

using std::chrono::milliseconds;
using testing::PtyHost;

// The speed factor scales how fast the board's simulated clock runs. Tests that wait for moves to
// finish pass values above 1.
SimOptions Options(const std::string& personality, double speed = 1.0) {
  SimOptions o;
  o.personality = personality;
  o.speedFactor = speed;
  return o;
}

// Two raw bytes of a relative move on the board types with binary deltas.
std::string Delta(int axis, int delta) {
  // Packs a 12-bit two's-complement delta, the axis in bits 13 and 14, and the top bit that marks
  // a binary delta. Worked example: (2, -1) gives 0xFFF | 0x8000 | 0x4000 = 0xCFFF, sent as CF FF.
  // Deltas are limited to -2048..2047.
  const int word = (delta & 4095) | 0x8000 | (axis << 13);
  return {static_cast<char>(word >> 8), static_cast<char>(delta & 255)};
}

// Each test opens one board and one host at a chosen line speed. WaitIdle and LastMove read the
// board's own state and report, not the line.
class SimBoardTest : public ::testing::Test {
 protected:
  void Open(const SimOptions& o, speed_t speed = B9600) {
    board_ = std::make_unique<SimBoard>(o);
    board_->Start();
    host_ = std::make_unique<PtyHost>(board_->SlavePath(), speed);
    ASSERT_TRUE(host_->ok());
  }
  SimBoard& board() { return *board_; }
  PtyHost& host() { return *host_; }
  // Waits up to ten seconds for the motion queue to empty. It returns false on timeout, so callers
  // assert on it.
  bool WaitIdle() {
    return board_->WaitUntil([](const SimState& s) { return s.queued == 0; }, milliseconds(10000));
  }
  // Returns a default ExecutedMove when nothing has run, so callers can read its fields without a
  // size check.
  ExecutedMove LastMove() {
    const SimReport r = board_->Report();
    return r.moves.empty() ? ExecutedMove{} : r.moves.back();
  }

  std::unique_ptr<SimBoard> board_;
  std::unique_ptr<PtyHost> host_;
};

// ---- Identification --------------------------------------------------------------------------

struct IdentityCase {
  const char* personality;
  const char* copyrightLine;  // the first line of the copyright text
  const char* axesLine;
  const char* poll;
  const char* idleReply;
};

void PrintTo(const IdentityCase& c, std::ostream* os) {
  *os << c.personality;
}

class IdentificationTest : public SimBoardTest,
                           public ::testing::WithParamInterface<IdentityCase> {};

TEST_P(IdentificationTest, AnswersCopyrightAndIdlePoll) {
  const IdentityCase& c = GetParam();
  Open(Options(c.personality));
  // What the host sends when it tests a port: the flush character, "{}", then "-12?".
  const std::vector<std::string> r = host().Ask("0{}-12?");
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0], std::string("X,-12\r\n") + c.copyrightLine + "\r\n" + c.axesLine + "\r\n*");
  EXPECT_EQ(host().AskLast(c.poll), c.idleReply);
  // A 50 ms quiet read shows that the board sent nothing for the data characters and nothing after
  // the two answers.
  EXPECT_EQ(host().ReadQuiet(50), "");  // nothing stray after the answers
}

INSTANTIATE_TEST_SUITE_P(
    Personalities, IdentificationTest,
    ::testing::Values(
        IdentityCase{"KL4MMillrun-2", "KL4MMillrun 2.12 \xA9 2009 simulated controller board",
                     "Axes W X Y Z, queue 4", "i", "4*"},
        IdentityCase{"KL4MFifoMillstep",
                     "KL4MFifoMillstep 2.05 \xA9 2010 simulated controller board",
                     "Axes W X Y Z, queue 16", "i", "I16*"},
        IdentityCase{"KL4MMillrun-5", "KL4MMillrun 5.04 \xA9 2014 simulated controller board",
                     "Axes W X Y Z, queue 31", "h", "I31*"},
        IdentityCase{"KL4MMillrunHalvex",
                     "KL4MMillrunHalvex 5.20 \xA9 2016 simulated controller board",
                     "Axes W X Y Z, queue 31", "h", "I31*"},
        IdentityCase{"TZ2K20MillrunHalvex",
                     "TZ2K20MillrunHalvex 1.07 \xA9 2017 simulated controller board",
                     "Axes X Y, queue 31", "h", "I31*"},
        IdentityCase{"TZ2K20Millrun", "TZ2K20Millrun 1.05 \xA9 2015 simulated controller board",
                     "Axes X Y, queue 31", "h", "I31*"},
        IdentityCase{"dsPicMillrun2D", "dsPicMillrun2D 1.02 \xA9 2012 simulated controller board",
                     "Axes X Y, queue 15", "h", "I15*"},
        IdentityCase{"KL4MMillrun-2.15", "KL4MMillrun 2.15 \xA9 2011 simulated controller board",
                     "Axes W X Y Z, queue 4", "i", "4*"}));

TEST_F(SimBoardTest, VersionAndQueueOptionsChangeTheCopyright) {
  SimOptions o = Options("KL4MMillrun-2");
  o.firmwareVersion = "2.1";
  o.queueCapacity = 12;
  Open(o);
  EXPECT_EQ(host().AskLast("-12?"),
            "X,-12\r\nKL4MMillrun 2.1 \xA9 2009 simulated controller board\r\n"
            "Axes W X Y Z, queue 12\r\n*");
  // A count of two digits is never shortened: the host completes only "digit*".
  EXPECT_EQ(host().AskLast("i"), "I12*");
}

TEST_F(SimBoardTest, UnknownPersonalityIsRefused) {
  // "KL4MMillrun-9" is not a known personality, so Start throws instead of opening a line.
  SimBoard b(Options("KL4MMillrun-9"));
  EXPECT_THROW(b.Start(), std::runtime_error);
}

// ---- Parsing ---------------------------------------------------------------------------------

TEST_F(SimBoardTest, BinaryDeltasOnTypeOne) {
  // A speed factor of 100 and a rate of -40000 make each one-axis move finish quickly.
  Open(Options("KL4MMillrun-2", 100));
  ASSERT_EQ(host().AskLast("-40000R"), "*");
  struct Case {
    std::string bytes;
    int axis;
    int delta;
  };
  // The host's bytes for (axis, delta): (2, -1) is CF FF, (0, 5) is 80 05, (0, -2048) is 88 00.
  const Case cases[] = {
      {"\xCF\xFF", 2, -1},       {"\x80\x05", 0, 5},      {std::string("\x88\x00", 2), 0, -2048},
      {Delta(1, 2047), 1, 2047}, {Delta(3, 128), 3, 128},
  };
  // Each delta gets its own "*", then its own "G" and a wait for idle, so each executed move
  // carries exactly one axis.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.delta);
    host().Write(c.bytes);
    EXPECT_EQ(host().ReadResponse(), "*");
    ASSERT_TRUE(WaitIdle());
    host().AskLast("G");
    ASSERT_TRUE(WaitIdle());
    const ExecutedMove m = LastMove();
    for (int a = 0; a < 4; ++a) EXPECT_EQ(m.deltas[a], a == c.axis ? c.delta : 0) << "axis " << a;
  }
  // Axis 0 received 5 and -2048, which is where its total of -2043 comes from.
  EXPECT_EQ(board().Report().axisTotals, (std::array<std::int64_t, 4>{5 - 2048, 2047, -1, 128}));
}

TEST_F(SimBoardTest, BinaryDeltaSplitAcrossWritesWaitsForItsSecondByte) {
  Open(Options("KL4MFifoMillstep", 100));
  // 0xA0 alone is half of a delta: the board stays silent for 100 ms and answers only when 0x64
  // completes the word 0xA064 (X, +100).
  host().Write(std::string(1, '\xA0'));
  EXPECT_EQ(host().ReadResponse(100), "");
  host().Write(std::string(1, '\x64'));
  EXPECT_EQ(host().ReadResponse(), "*");
  host().AskLast("G");
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(LastMove().deltas[1], 100);
}

TEST_F(SimBoardTest, TextDeltasAbsoluteAndRelative) {
  Open(Options("KL4MMillrun-5", 100));
  host().Ask("-40000R");
  struct Case {
    const char* commands;
    std::int32_t x, y;
  };
  // Cases run in order on one board: X is at 125 after the first two, so an absolute 1000 moves
  // 875. Y is not named after the first case, so its delta stays 0.
  const Case cases[] = {
      {"100x-50yG", 100, -50},
      {"25xG", 25, 0},
      {"1000XG", 875, 0},     // absolute: from 125 to 1000
      {"XG", 0, 0},           // a bare letter carries no value
      {"12{}3xG", 3, 0},      // "{" drops the half-typed 12
      {"0~-250xG", -250, 0},  // a stray flush digit does not join the number
      {"5-3xG", -3, 0},       // "-" after digits starts a new number
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.commands);
    host().Ask(c.commands);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(LastMove().deltas[1], c.x);
    EXPECT_EQ(LastMove().deltas[2], c.y);
  }
}

TEST_F(SimBoardTest, EveryCommandCharacterIsAnsweredAndDataCharactersAreNot) {
  Open(Options("KL4MMillrun-5"));
  // A space, a control byte and "K" are each answered "*", which shows that any character outside
  // the data set counts as a command.
  EXPECT_EQ(host().Ask(" \x01K"), (std::vector<std::string>{"*", "*", "*"}));
  host().Write("{}~0+<>$.,;\xC8");
  EXPECT_EQ(host().ReadQuiet(100), "");
  // A high byte is noise on a board without binary deltas; the next command is still answered.
  EXPECT_EQ(host().AskLast("h"), "I31*");
}

TEST_F(SimBoardTest, VerboseModeStartsEveryAnswerOnANewLine) {
  Open(Options("KL4MMillrun-5"));
  // Verbose takes effect before its own answer, so "1V" is already answered with "\r\n*", and "0V"
  // turning it off is answered plainly.
  EXPECT_EQ(host().AskLast("1V"), "\r\n*");
  // Three command characters (h, M, ?) give three responses, each starting on a new line.
  EXPECT_EQ(host().Ask("h2M-1?"),
            (std::vector<std::string>{"\r\nI31*", "\r\n*", "\r\nX,-1,0\r\n*"}));
  EXPECT_EQ(host().AskLast("0V"), "*");
  EXPECT_EQ(host().AskLast("h"), "I31*");
}

// ---- Queries ---------------------------------------------------------------------------------

struct QueryCase {
  const char* personality;
  // Setup answers go unread, so AskLast on the query returns only the query's own reply.
  const char* setup;  // commands sent first (their answers are not checked)
  const char* query;
  const char* reply;
};

void PrintTo(const QueryCase& c, std::ostream* os) {
  *os << c.personality << " " << c.setup << c.query;
}

class QueryTest : public SimBoardTest, public ::testing::WithParamInterface<QueryCase> {};

TEST_P(QueryTest, ReportsKeyCodeAndValue) {
  const QueryCase& c = GetParam();
  Open(Options(c.personality));
  host().Ask(c.setup);
  EXPECT_EQ(host().AskLast(c.query), c.reply);
}

INSTANTIATE_TEST_SUITE_P(
    Queries, QueryTest,
    ::testing::Values(
        QueryCase{"KL4MMillrun-2", "2M", "-1?", "X,-1,0\r\n*"},
        QueryCase{"KL4MMillrun-2", "9M", "-1?", "W,-1,0\r\n*"},  // W and Z: the lowest answers
        QueryCase{"KL4MMillrun-2", "2M", "6?7?", "X,7,255\r\n*"},
        QueryCase{"KL4MMillrun-2", "2M1500K", "-11?", "X,-11,1500\r\n*"},
        QueryCase{"KL4MMillrun-2", "2M65O", "-17?", "X,-17,65\r\n*"},
        QueryCase{"KL4MMillrun-2", "2M-3000R", "-10?", "X,-10,-3000\r\n*"},
        QueryCase{"KL4MMillrun-2", "2M", "-15?", "X,-15,0\r\n*"},  // not on type 1
        QueryCase{"KL4MFifoMillstep", "2M", "-20?", "X,-20,40000\r\n*"},
        QueryCase{"KL4MMillrun-5", "2M", "-15?", "X,-15,60000\r\n*"},
        QueryCase{"KL4MMillrun-5", "2M65O", "8?", "X,8,65\r\n*"},
        QueryCase{"KL4MMillrun-5", "4M37H", "-28?", "Y,-28,37\r\n*"},
        QueryCase{"KL4MMillrun-5", "2M", "16416?", "X,16416,4\r\n*"},
        QueryCase{"KL4MMillrun-5", "2M", "16418?", "X,16418,5443730\r\n*"},
        QueryCase{"KL4MMillrun-5", "2M65568e9e", "16416?", "X,16416,9\r\n*"},
        QueryCase{"KL4MMillrun-5", "2M65568e9e987654321e", "16416?", "X,16416,4\r\n*"},
        QueryCase{"KL4MMillrun-5", "", "X-27?", "X,-27\r\n4D-SIM\r\n*"},
        QueryCase{"KL4MMillrun-5", "", "12345?", "X,12345,0\r\n*"},
        QueryCase{"KL4MMillrun-5", "", "3a", "a,3,512\r\n*"},
        QueryCase{"dsPicMillrun2D", "4!1B", "-14?", "X,-14,4\r\n*"},
        QueryCase{"dsPicMillrun2D", "2B", "-20?", "Y,-20,20000\r\n*"},
        QueryCase{"dsPicMillrun2D", "1B", "5?", "X,5,15\r\n*"},
        QueryCase{"TZ2K20Millrun", "1B", "6?", "X,6,255\r\n*"},
        QueryCase{"TZ2K20Millrun", "1B", "X-27?", "X,-27\r\n2D-SIM\r\n*"}));

TEST_F(SimBoardTest, LocationQueryFollowsExecutedMoves) {
  Open(Options("KL4MMillrun-5", 100));
  host().Ask("-40000R300x-20yG");
  ASSERT_TRUE(WaitIdle());
  // "2M" selects X and "4M" selects Y. "-1?" returns the position reached by the executed 300, -20
  // move.
  EXPECT_EQ(host().AskLast("2M-1?"), "X,-1,300\r\n*");
  EXPECT_EQ(host().AskLast("4M-1?"), "Y,-1,-20\r\n*");
  // "7X9Y=" sets the coordinates to 7 and 9 without a move, and X then reads 7.
  host().Ask("7X9Y=");  // set the coordinates
  EXPECT_EQ(host().AskLast("2M-1?"), "X,-1,7\r\n*");
}

// ---- Motion queue ----------------------------------------------------------------------------

struct LetterCase {
  const char* personality;
  const char* go;       // a long move
  const char* goReply;  // the wait response to its "G"
  const char* poll;
  const char* pollReply;
  const char* idleReply;  // to the poll after a reset
};

void PrintTo(const LetterCase& c, std::ostream* os) {
  *os << c.personality;
}

class WaitResponseTest : public SimBoardTest, public ::testing::WithParamInterface<LetterCase> {};

TEST_P(WaitResponseTest, StateLettersAndFreePlaces) {
  const LetterCase& c = GetParam();
  Open(Options(c.personality));
  // At a rate of 100 with the speed factor of 1, a 2000-step move is still running when polled.
  host().Ask("-100R");
  EXPECT_EQ(host().AskLast(c.go), c.goReply);
  EXPECT_EQ(host().AskLast(c.poll), c.pollReply);
  // "Q" stops the move, and the poll's letter turns to S. "!" then resets to the idle reply.
  EXPECT_EQ(host().AskLast("Q"), "*");
  EXPECT_EQ(host().AskLast(c.poll).substr(0, 1), "S");
  host().Ask("!");
  EXPECT_EQ(host().AskLast(c.poll), c.idleReply);
}

INSTANTIATE_TEST_SUITE_P(
    Boards, WaitResponseTest,
    ::testing::Values(
        // The 2.1x firmware shortens the reply to a "G" it accepted and to an idle poll.
        LetterCase{"KL4MMillrun-2", "2000xG", "3*", "i", "G3*", "4*"},
        LetterCase{"KL4MFifoMillstep", "2000xG", "G15*", "i", "G15*", "I16*"},
        LetterCase{"KL4MMillrun-5", "2000xG", "G30*", "h", "G30*", "I31*"},
        LetterCase{"TZ2K20MillrunHalvex", "2000xG", "D30*", "h", "D30*", "I31*"},
        LetterCase{"dsPicMillrun2D", "2000yG", "D14*", "h", "D14*", "I15*"}));

TEST_F(SimBoardTest, QueueFullHoldsTheAnswerUntilAPlaceFrees) {
  // Capacity 4 at a speed factor of 5. Each 1000-step move at rate 1000 is one simulated second.
  Open(Options("KL4MMillrun-2", 5));
  host().Ask("-1000R");
  // Paused, so that the queue fills without anything leaving it.
  EXPECT_EQ(host().AskLast("q"), "*");
  // While paused, nothing leaves the queue, so each accepted "G" shows one free place fewer: 3, 2,
  // 1, 0.
  for (const char* expected : {"P3*", "P2*", "P1*", "P0*"}) {
    host().Write(Delta(1, 1000));
    EXPECT_EQ(host().ReadResponse(), "*");
    EXPECT_EQ(host().AskLast("G"), expected);
  }
  EXPECT_EQ(host().AskLast("i"), "P0*");
  EXPECT_EQ(host().AskLast("r"), "*");
  host().Write(Delta(1, 1000));
  EXPECT_EQ(host().ReadResponse(), "*");
  // The fifth move waits for the first to finish; then it is accepted with the queue full again.
  EXPECT_EQ(host().AskLast("G"), "0*");
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(host().AskLast("i"), "4*");

  const SimReport r = board().Report();
  EXPECT_EQ(r.queueFullWaits, 1);
  ASSERT_EQ(r.moves.size(), 5u);
  for (const ExecutedMove& m : r.moves) {
    EXPECT_EQ(m.kind, 'G');
    EXPECT_EQ(m.rate, -1000);
    EXPECT_EQ(m.deltas[1], 1000);
    EXPECT_DOUBLE_EQ(m.seconds, 1.0);
    EXPECT_TRUE(m.completed);
  }
  for (std::size_t i = 1; i < r.moves.size(); ++i) {
    // Each move starts no earlier than one second after the one before it, with 1e-9 of tolerance
    // for floating-point error.
    EXPECT_GE(r.moves[i].startSeconds, r.moves[i - 1].startSeconds + 1.0 - 1e-9);
  }
  EXPECT_EQ(r.axisTotals[1], 5000);
  EXPECT_EQ(board().State().position[1], 5000);
}

TEST_F(SimBoardTest, MoveDurationFollowsTheRateAndItsSign) {
  Open(Options("KL4MMillrun-5", 1000));
  struct Case {
    const char* commands;
    double seconds;
  };
  // At a speed factor of 1000, for example: -500R with 300x400y takes max(300,400)/500 = 0.8 s,
  // while 500R takes the path length 500/500 = 1.0 s.
  const Case cases[] = {
      {"-500R300x400yG", 0.8},  // negative: rate of the fastest axis
      {"500R300x400yG", 1.0},   // positive: rate along the path
      {"-90000R60000xG", 1.0},  // clamped to the board's maximum of 60000
      {"1200K0R600xG", 0.5},    // rate 0 moves at the start/stop rate
      {"-500R0x0yG", 0.0},      // nothing to move
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.commands);
    host().Ask(c.commands);
    ASSERT_TRUE(WaitIdle());
    EXPECT_NEAR(LastMove().seconds, c.seconds, 1e-9);
  }
}

TEST_F(SimBoardTest, SpeedQueryReportsTheRateTheMotorRuns) {
  Open(Options("KL4MMillrun-2"));
  struct Case {
    const char* rate;
    const char* reply;
  };
  const Case cases[] = {
      {"-2000R", "X,-2,2000\r\n*"},
      {"-90000R", "X,-2,46012\r\n*"},       // clamped to the board's maximum
      {"-2147483648R", "X,-2,46012\r\n*"},  // the most negative 32-bit rate
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    // A 200000-step X move keeps the motor running while "-2" is queried. "Q!" then stops and
    // resets the board before the next case.
    host().Ask(std::string(c.rate) + "200000xG");
    EXPECT_EQ(host().AskLast("2M-2?"), c.reply);
    host().Ask("Q!");
  }
}

TEST_F(SimBoardTest, PauseResumeStopAndReset) {
  Open(Options("KL4MMillrun-5"));
  host().Ask("-1000R2000x");
  EXPECT_EQ(host().AskLast("G"), "G30*");
  EXPECT_EQ(host().AskLast("q"), "*");
  EXPECT_EQ(host().AskLast("h"), "P30*");
  ASSERT_TRUE(board().State().paused);
  // A paused board does not move.
  const std::string at = host().AskLast("2M-1?");
  std::this_thread::sleep_for(milliseconds(60));
  EXPECT_EQ(host().AskLast("-1?"), at);
  EXPECT_EQ(host().AskLast("r"), "*");
  EXPECT_EQ(host().AskLast("h"), "G30*");
  EXPECT_EQ(host().AskLast("Q"), "*");
  // After "Q" the queue is empty (31 free). The move is recorded as abandoned, with the partial X
  // delta it reached, which is also the board's position.
  EXPECT_EQ(host().AskLast("h"), "S31*");
  SimReport r = board().Report();
  ASSERT_EQ(r.moves.size(), 1u);
  EXPECT_FALSE(r.moves[0].completed);
  EXPECT_GE(r.moves[0].deltas[1], 0);
  EXPECT_LT(r.moves[0].deltas[1], 2000);
  EXPECT_EQ(board().State().position[1], r.moves[0].deltas[1]);

  // "!" counts a reset and returns the position to 0.
  EXPECT_EQ(host().AskLast("!"), "*");
  EXPECT_EQ(host().AskLast("h"), "I31*");
  r = board().Report();
  EXPECT_EQ(r.resets, 1);
  EXPECT_EQ(board().State().position[1], 0);
}

TEST_F(SimBoardTest, QueuedElementsOfTheExtendedFirmware) {
  Open(Options("KL4MMillrun-5", 10));
  // A move, a queued pause of 0.1 s, a queued rate, a vector start and a queued output word.
  const std::vector<std::string> r = host().Ask("-1000R3000xG-100000p2000k5000m100xG-6E");
  // Each queued element, not only moves, takes a place: 31 falls to 25 over G, p, k, m, G and E.
  // "R" and "x" are answered plainly.
  EXPECT_EQ(
      r, (std::vector<std::string>{"*", "*", "G30*", "G29*", "G28*", "G27*", "*", "G26*", "G25*"}));
  ASSERT_TRUE(WaitIdle());
  const SimReport rep = board().Report();
  ASSERT_EQ(rep.moves.size(), 6u);
  const std::string kinds = {rep.moves[0].kind, rep.moves[1].kind, rep.moves[2].kind,
                             rep.moves[3].kind, rep.moves[4].kind, rep.moves[5].kind};
  EXPECT_EQ(kinds,
            "Gpkm"
            "GE");
  EXPECT_NEAR(rep.moves[1].seconds, 0.1, 1e-9);
  // Back to back: the second move starts when the pause ends, at the queued rate.
  EXPECT_NEAR(rep.moves[4].startSeconds, rep.moves[0].startSeconds + 3.0 + 0.1, 1e-9);
  EXPECT_EQ(rep.moves[4].rate, 2000);
  EXPECT_NEAR(rep.moves[4].seconds, 0.05, 1e-9);
  EXPECT_EQ(board().State().lamps, 6);
}

// A run as the program drives a type-1 board: reset, poll for the capacity, lamps, moves fed
// whenever the queue has room, a pause and restart, then the stop sequence.
TEST_F(SimBoardTest, RunAsTheProgramDrivesIt) {
  Open(Options("KL4MMillrun-2", 10));
  EXPECT_EQ(host().AskLast("!"), "*");
  EXPECT_EQ(host().AskLast("i"), "4*");  // capacity 4
  // Six command characters (E, F, E, M, ?, L) give six responses. ',' and the digits are data.
  EXPECT_EQ(host().Ask("0E255,0F0E2M7?L"),
            (std::vector<std::string>{"*", "*", "*", "*", "X,7,255\r\n*", "L,0\r\n*"}));
  host().Ask("65O1000K5000P22E");
  int sent = 0;
  // Sends count moves. Before each one it polls until the reply is no longer "G0*" (moving with no
  // free place). x alternates in sign and grows by one: 100, -101, 102, ... Each stays within the
  // 12-bit delta range.
  auto feed = [&](int count) {
    for (int i = 0; i < count; ++i) {
      // Poll until there is room, as the wait loop does.
      for (;;) {
        const std::string r = host().AskLast("i");
        if (r != "G0*") break;
      }
      // Y always receives the negation of x, so each move is its own diagonal.
      const int x = (sent % 2 == 0) ? 100 + sent : -(100 + sent);
      host().AskLast("-2000R");
      host().Write(Delta(1, x));
      EXPECT_EQ(host().ReadResponse(), "*");
      host().Write(Delta(2, -x));
      EXPECT_EQ(host().ReadResponse(), "*");
      const std::string g = host().AskLast("G");
      // The short form means "moving, this many places free"; a move already done reads idle.
      EXPECT_TRUE(g.size() == 2 || g.substr(0, 1) == "I") << g;
      ++sent;
    }
  };
  feed(6);
  // "q21E" pauses the board and sets the lamp word 21. "r22E" later resumes and restores 22.
  host().Ask("q21E");  // pause: lamps START, STOP, ABORT
  EXPECT_EQ(host().AskLast("i").substr(0, 1), "P");
  host().Ask("r22E");
  feed(6);
  // Stop sequence: lamps to "stopping", pause, wait for the pause, stop, reset.
  host().Ask("16Eq");
  EXPECT_EQ(host().AskLast("i").substr(0, 1), "P");
  EXPECT_EQ(host().Ask("Q!"), (std::vector<std::string>{"*", "*"}));
  EXPECT_EQ(host().AskLast("i"), "4*");

  const SimReport r = board().Report();
  EXPECT_EQ(r.resets, 2);
  std::int64_t x = 0, y = 0;
  int n = 0;
  for (const ExecutedMove& m : r.moves) {
    ASSERT_EQ(m.kind, 'G');
    EXPECT_EQ(m.rate, -2000);
    x += m.deltas[1];
    y += m.deltas[2];
    // Moves cut short by the stop still add to the axis totals, but they are left out of the order
    // check.
    if (!m.completed) continue;  // the stop cut it short
    const int expected = (n % 2 == 0) ? 100 + n : -(100 + n);
    EXPECT_EQ(m.deltas[1], expected) << "move " << n;  // in the order sent
    EXPECT_EQ(m.deltas[2], -expected);
    ++n;
  }
  EXPECT_EQ(r.axisTotals[1], x);
  EXPECT_EQ(r.axisTotals[2], y);
  EXPECT_GE(n, 1);
  std::vector<int> lamps;
  for (const LampChange& l : r.lamps) lamps.push_back(l.lamps);
  // The lamp record follows the E words sent: 22 while running, 21 paused, 22 again, 16 stopping,
  // and 0 after the reset.
  EXPECT_EQ(lamps, (std::vector<int>{0, 22, 21, 22, 16, 0}));
}

// ---- Operator panel --------------------------------------------------------------------------

TEST_F(SimBoardTest, SwitchesReadActiveLowOnTheSlewInputs) {
  Open(Options("KL4MMillrun-2"));
  host().Ask("2M");
  struct Case {
    std::vector<Switch> closed;
    const char* reply;
  };
  // Each switch clears its own bit of 255: START bit 0 (254), PAUSE bit 1 (253), STOP bit 2 (251),
  // BURNISH bit 3 (247). START and STOP together clear bits 0 and 2: 250.
  const Case cases[] = {
      {{}, "X,7,255\r\n*"},
      {{Switch::kStart}, "X,7,254\r\n*"},
      {{Switch::kPause}, "X,7,253\r\n*"},
      {{Switch::kStop}, "X,7,251\r\n*"},
      {{Switch::kBurnish}, "X,7,247\r\n*"},
      {{Switch::kStart, Switch::kStop}, "X,7,250\r\n*"},
      {{Switch::kAbort}, "X,7,255\r\n*"},  // ABORT is on a latched input, not a slew input
  };
  for (const Case& c : cases) {
    for (Switch s : c.closed) board().Press(s);
    EXPECT_EQ(host().AskLast("7?"), c.reply);
    for (Switch s : c.closed) board().Release(s);
  }
  EXPECT_EQ(host().AskLast("7?"), "X,7,255\r\n*");
}

TEST_F(SimBoardTest, TwoAxisSwitchesAndLimitsOnTheirQueries) {
  Open(Options("TZ2K20MillrunHalvex"));
  host().Ask("1B");
  board().Press(Switch::kPause);
  EXPECT_EQ(host().AskLast("6?"), "X,6,253\r\n*");
  board().SetLimit(1, true);
  // Limit 1 on clears bit 1 of the four-bit input: 15 - 2 = 13.
  EXPECT_EQ(host().AskLast("5?"), "X,5,13\r\n*");
  board().SetLimit(1, false);
  EXPECT_EQ(host().AskLast("5?"), "X,5,15\r\n*");
}

TEST_F(SimBoardTest, LimitInputsAreActiveLow) {
  Open(Options("KL4MMillrun-5"));
  host().Ask("2M");
  board().SetLimit(3, true);
  board().SetLimit(7, true);
  // Limits 3 and 7 clear bits 3 and 7: 255 - 8 - 128 = 119. Limit 8 has no bit and changes
  // nothing.
  EXPECT_EQ(host().AskLast("6?"), "X,6,119\r\n*");
  board().SetLimit(3, false);
  board().SetLimit(7, false);
  board().SetLimit(8, true);  // no such input
  EXPECT_EQ(host().AskLast("6?"), "X,6,255\r\n*");
}

TEST_F(SimBoardTest, LatchedEventsAreClearedByReading) {
  Open(Options("KL4MMillrun-2"));
  board().Latch(0x200);
  // "L" returns the latched bits (0x200 = 512) and clears them, so the second read is 0.
  EXPECT_EQ(host().AskLast("L"), "L,512\r\n*");
  EXPECT_EQ(host().AskLast("L"), "L,0\r\n*");
  // ABORT latches when pressed and keeps latching while held.
  board().Press(Switch::kAbort);
  EXPECT_EQ(host().AskLast("L"), "L,1\r\n*");
  EXPECT_EQ(host().AskLast("L"), "L,1\r\n*");
  board().Release(Switch::kAbort);
  EXPECT_EQ(host().AskLast("L"), "L,0\r\n*");
  // Switch closings are latched as IO events.
  board().Press(Switch::kBurnish);
  board().Release(Switch::kBurnish);
  // A press and release of BURNISH latches IO bit 3 (8), which "l" reads and clears.
  EXPECT_EQ(host().AskLast("l"), "l,8\r\n*");
  EXPECT_EQ(host().AskLast("l"), "l,0\r\n*");
}

TEST_F(SimBoardTest, TwoAxisAbortLatchesBitFour) {
  Open(Options("dsPicMillrun2D"));
  board().Press(Switch::kAbort);
  board().Release(Switch::kAbort);
  // On the two-axis board, ABORT latches bit 4 (16) instead of bit 0.
  EXPECT_EQ(host().AskLast("L"), "L,16\r\n*");
}

TEST_F(SimBoardTest, FourAxisLampsFromTheOutputWord) {
  Open(Options("KL4MMillrun-2"));
  // 22E sets the word. 2U clears bit 1 (20), 1J sets bit 0 (21), 9E replaces the word with 9, and
  // "!" resets it to 0.
  for (const char* c : {"22E", "2U", "1J", "9E", "9E", "!"}) EXPECT_EQ(host().AskLast(c), "*");
  const SimReport r = board().Report();
  ASSERT_EQ(r.lamps.size(), 5u);  // the repeated word is no change
  const int expected[] = {22, 20, 21, 9, 0};
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(r.lamps[i].lamps, expected[i]);
    EXPECT_EQ(r.lamps[i].outputWord, static_cast<std::uint32_t>(expected[i]));
  }
}

TEST_F(SimBoardTest, TwoAxisLampsFromTheRelayWord) {
  Open(Options("TZ2K20MillrunHalvex"));
  struct Case {
    const char* command;
    std::uint32_t word;
    int lamps;
  };
  // D replaces the relay word, C adds bits and U removes them: 0x4000 | 0x2000 = 0x6000, then
  // 0x6000 minus 0x4000 is 0x2000.
  const Case cases[] = {
      {"60416D", 0xEC00, 31},  // every lamp
      {"16384D", 0x4000, 1},   // START
      {"8192C", 0x6000, 3},    // PAUSE added
      {"16384U", 0x2000, 2},   // START removed
      {"34816D", 0x8800, 12},  // STOP, BURNISH
      {"1024D", 0x0400, 16},   // ABORT
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(host().AskLast(c.command), "*");
    const SimState s = board().State();
    EXPECT_EQ(s.outputWord, c.word);
    EXPECT_EQ(s.lamps, c.lamps);
  }
}

// ---- Faults ----------------------------------------------------------------------------------

TEST_F(SimBoardTest, NoReplySwallowsResponsesButTheCommandsActs) {
  Open(Options("KL4MMillrun-5", 100));
  // The next two responses are swallowed, but both commands still take effect: the rate of -40000
  // and X 100 appear in the executed move.
  board().InjectFault(Fault::kNoReply, 2);
  host().Write("-40000R");
  EXPECT_EQ(host().ReadResponse(150), "");
  host().Write("100x");
  EXPECT_EQ(host().ReadResponse(150), "");
  EXPECT_EQ(host().AskLast("G"), "G30*");
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(LastMove().deltas[1], 100);
  EXPECT_EQ(LastMove().rate, -40000);
}

TEST_F(SimBoardTest, GarbageAndTildeReplies) {
  Open(Options("KL4MMillrun-5"));
  board().InjectFault(Fault::kGarbage, 1);
  EXPECT_EQ(host().AskLast("h"), "\xFEZq#%&*");
  EXPECT_EQ(host().AskLast("h"), "I31*");
  // A count of 2 gives two tilde endings. The second lands on "-12?", whose first seven characters
  // are otherwise normal.
  board().InjectFault(Fault::kTilde, 2);
  EXPECT_EQ(host().AskLast("h"), "I31~");
  EXPECT_EQ(host().AskLast("-12?").substr(0, 7), "X,-12\r\n");
  EXPECT_EQ(host().AskLast("h"), "I31*");
  // A count of 0 keeps the fault on until ClearFaults.
  board().InjectFault(Fault::kTilde, 0);  // until cleared
  for (int i = 0; i < 3; ++i) EXPECT_EQ(host().AskLast("h"), "I31~");
  board().ClearFaults();
  EXPECT_EQ(host().AskLast("h"), "I31*");
}

TEST_F(SimBoardTest, EchoingModemAnswersNothing) {
  Open(Options("KL4MMillrun-2"));
  board().InjectFault(Fault::kEcho);
  host().Write("0{}-12?");
  EXPECT_EQ(host().ReadQuiet(150), "0{}-12?");
  board().ClearFaults();
  EXPECT_EQ(host().AskLast("-12?").substr(0, 18), "X,-12\r\nKL4MMillrun");
}

TEST_F(SimBoardTest, SpontaneousResetLosesTheQueue) {
  Open(Options("KL4MMillrun-5"));
  // At a rate of 100, the first 2000-step move is still running and the second is waiting. The
  // reset empties the queue.
  host().Ask("-100R2000xG2000xG");
  board().InjectFault(Fault::kReset);
  const SimState s = board().State();
  EXPECT_EQ(s.queued, 0);
  EXPECT_EQ(s.stateLetter, 'I');
  EXPECT_EQ(host().AskLast("h"), "I31*");
  const SimReport r = board().Report();
  EXPECT_EQ(r.resets, 1);
  // Only the move that had started is in the report, marked abandoned. The queued one never ran.
  ASSERT_EQ(r.moves.size(), 1u);  // the one that had started, abandoned
  EXPECT_FALSE(r.moves[0].completed);
}

TEST_F(SimBoardTest, ClosedLineVanishes) {
  const std::string link = ::testing::TempDir() + "kova3-sim-close-link";
  SimOptions o = Options("KL4MMillrun-2");
  o.linkPath = link;
  Open(o);
  struct stat st;
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  board().InjectFault(Fault::kCloseLine);
  // After the close, the host's descriptor reports hang-up or error, and the link path is removed.
  ASSERT_TRUE(board().WaitUntil([](const SimState& s) { return !s.lineOpen; }, milliseconds(5000)));
  pollfd p{host().fd(), POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 2000), 1);
  EXPECT_TRUE(p.revents & (POLLHUP | POLLERR));
  EXPECT_NE(lstat(link.c_str(), &st), 0);
}

// ---- Line speed ------------------------------------------------------------------------------

TEST_F(SimBoardTest, AnswersOnlyAtItsBaudRate) {
  SimOptions o = Options("KL4MMillrun-2");
  o.baudRate = 38400;
  Open(o, B9600);
  // A host at 9600 or 19200 gets no answer from a board at 38400.
  for (speed_t wrong : {B9600, B19200}) {
    host().SetSpeed(wrong);
    host().Write("-12?");
    EXPECT_EQ(host().ReadResponse(200), "");
  }
  host().SetSpeed(B38400);
  EXPECT_EQ(host().AskLast("-12?").substr(0, 18), "X,-12\r\nKL4MMillrun");
  EXPECT_EQ(board().State().lineSpeed, 38400);
}

TEST_F(SimBoardTest, BaudCommandMovesTheBoardToANewSpeed) {
  SimOptions o = Options("KL4MMillrun-5");
  o.baudRate = 9600;
  Open(o, B9600);
  // The "b" command is answered at the old speed before the board switches, so an "h" at 9600 goes
  // unanswered until the host moves to 115200 too.
  EXPECT_EQ(host().AskLast("115200b"), "b,115200\r\n*");
  host().Write("h");
  EXPECT_EQ(host().ReadResponse(200), "");
  host().SetSpeed(B115200);
  EXPECT_EQ(host().AskLast("h"), "I31*");
}

TEST_F(SimBoardTest, ThrottledLineStillCarriesWholeResponses) {
  SimOptions o = Options("KL4MMillrun-2");
  o.throttle = true;
  o.baudRate = 115200;
  Open(o, B115200);
  EXPECT_EQ(host().AskLast("-12?"),
            "X,-12\r\nKL4MMillrun 2.12 \xA9 2009 simulated controller board\r\n"
            "Axes W X Y Z, queue 4\r\n*");
  EXPECT_EQ(host().Ask("ii"), (std::vector<std::string>{"4*", "4*"}));
}

// ---- Starvation ------------------------------------------------------------------------------

TEST_F(SimBoardTest, StarvationCountsAnEmptyQueueBetweenMoves) {
  Open(Options("KL4MMillrun-5"));
  host().Ask("-1000R100xG");
  ASSERT_TRUE(WaitIdle());
  std::this_thread::sleep_for(milliseconds(50));
  host().Ask("100xG");
  ASSERT_TRUE(WaitIdle());
  const SimReport r = board().Report();
  ASSERT_EQ(r.moves.size(), 2u);
  ASSERT_EQ(r.starvation.size(), 1u);
  // At rate 1000, the first move of 100 steps ends 0.1 s after it starts. The gap opens there and
  // lasts at least the 50 ms sleep, and the second move starts where it closes.
  EXPECT_NEAR(r.starvation[0].startSeconds, r.moves[0].startSeconds + 0.1, 1e-9);
  EXPECT_GE(r.starvation[0].seconds, 0.05);
  EXPECT_DOUBLE_EQ(r.starvationSeconds, r.starvation[0].seconds);
  EXPECT_NEAR(r.moves[1].startSeconds, r.starvation[0].startSeconds + r.starvation[0].seconds,
              1e-9);
}

// Idle time after a reset but before the first move, and time after the pause, stop and reset, add
// no gap.
TEST_F(SimBoardTest, StarvationIgnoresTimeBeforeTheFirstMoveAndAfterTheStop) {
  Open(Options("KL4MMillrun-5"));
  host().Ask("!");
  std::this_thread::sleep_for(milliseconds(30));
  host().Ask("-1000R100xG");
  ASSERT_TRUE(WaitIdle());
  host().Ask("q");
  std::this_thread::sleep_for(milliseconds(30));
  host().Ask("Q!");
  std::this_thread::sleep_for(milliseconds(30));
  host().Ask("-1000R100xG");
  ASSERT_TRUE(WaitIdle());
  const SimReport r = board().Report();
  EXPECT_EQ(r.moves.size(), 2u);
  EXPECT_TRUE(r.starvation.empty());
  EXPECT_EQ(r.starvationSeconds, 0);
}

TEST_F(SimBoardTest, StarvationExcludesPausedTime) {
  Open(Options("KL4MMillrun-5"));
  // The queued pause stops the board right after the move, with nothing left in the queue.
  host().Ask("-1000R100xG-0q");
  ASSERT_TRUE(board().WaitUntil([](const SimState& s) { return s.paused && s.queued == 0; },
                                milliseconds(5000)));
  std::this_thread::sleep_for(milliseconds(100));
  host().Ask("r100xG");
  ASSERT_TRUE(WaitIdle());
  const SimReport r = board().Report();
  ASSERT_EQ(r.moves.size(), 3u);
  EXPECT_EQ(r.moves[1].kind, 'q');
  // No gap starts before 0.1 s after the queued pause began, so the 100 ms spent paused is not
  // counted as starvation.
  for (const StarvationGap& g : r.starvation) {
    EXPECT_GE(g.startSeconds, r.moves[1].startSeconds + 0.1);
  }
}

}  // namespace
}  // namespace kova3::sim
