// The program's transport against the simulated board: what one side writes the other must read.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "common/error.h"
#include "sim/sim_board.h"
#include "transport/corvane_com.h"

namespace kova3::sim {
namespace {

using std::chrono::milliseconds;

// The board is created per test by Start, and the transport is a plain CorvaneCom. com_ is
// declared after board_, so it is destroyed first.
class TransportAgainstSimTest : public ::testing::Test {
 protected:
  // Must be called before board(), which dereferences board_ without a check.
  void Start(SimOptions o) {
    board_ = std::make_unique<SimBoard>(std::move(o));
    board_->Start();
  }
  SimBoard& board() { return *board_; }
  std::unique_ptr<SimBoard> board_;
  CorvaneCom com_;
};

// position is the 1-based index of the word that WhichCopyright matches in the scan list used
// below, with 0 meaning no match.
struct ScanCase {
  const char* personality;
  std::int32_t position;  // in the start-up scan's list of accepted firmware
  const char* name;
  const char* version;
};

// Lets gtest name each parameterised case by its personality in failure output.
void PrintTo(const ScanCase& c, std::ostream* os) {
  *os << c.personality;
}

class IdentificationThroughTransportTest : public TransportAgainstSimTest,
                                           public ::testing::WithParamInterface<ScanCase> {};

TEST_P(IdentificationThroughTransportTest, FindsNameAndVersion) {
  const ScanCase& c = GetParam();
  SimOptions o;
  o.personality = c.personality;
  Start(o);
  ASSERT_EQ(com_.PortOpenAndTest(board().SlavePath()), kTestFound);
  // TZ2K20Millrun is the start of a listed word and still gets 0. KL4MMillrunHalvex gets 1, not
  // the 2 of KL4MMillrun.
  EXPECT_EQ(com_.WhichCopyright("KL4MMillrunHalvex KL4MMillrun TZ2K20MillrunHalvex"), c.position);
  EXPECT_EQ(com_.FirmwareNameFromCopyright(), c.name);
  EXPECT_EQ(com_.FirmwareVersionFromCopyright(), c.version);
  // Every personality here runs at the default line speed of 9600.
  EXPECT_EQ(com_.BaudRate(), 9600);
}

INSTANTIATE_TEST_SUITE_P(
    Boards, IdentificationThroughTransportTest,
    ::testing::Values(ScanCase{"KL4MMillrun-2", 2, "KL4MMillrun", "2.12"},
                      ScanCase{"KL4MMillrun-2.15", 2, "KL4MMillrun", "2.15"},
                      ScanCase{"KL4MMillrun-5", 2, "KL4MMillrun", "5.04"},
                      ScanCase{"KL4MMillrunHalvex", 1, "KL4MMillrunHalvex", "5.20"},
                      ScanCase{"KL4MFifoMillstep", 0, "KL4MFifoMillstep", "2.05"},
                      ScanCase{"TZ2K20MillrunHalvex", 3, "TZ2K20MillrunHalvex", "1.07"},
                      ScanCase{"TZ2K20Millrun", 0, "TZ2K20Millrun", "1.05"},
                      ScanCase{"dsPicMillrun2D", 0, "dsPicMillrun2D", "1.02"}));

// The board stays silent at any other speed, so finding it at all means the transport ended up on
// 38400. The board's own state confirms that speed.
TEST_F(TransportAgainstSimTest, FindsABoardAtItsSpeed) {
  SimOptions o;
  o.baudRate = 38400;
  Start(o);
  ASSERT_EQ(com_.PortOpenAndTest(board().SlavePath()), kTestFound);
  EXPECT_EQ(com_.BaudRate(), 38400);
  EXPECT_EQ(board().State().lineSpeed, 38400);
}

// The echo fault returns each byte unchanged and never answers. The transport reports no answer,
// and its last response ends with the "-12?" probe it sent itself.
TEST_F(TransportAgainstSimTest, RecognisesAnEchoingModem) {
  Start(SimOptions{});
  board().InjectFault(Fault::kEcho);
  EXPECT_EQ(com_.PortOpenAndTest(board().SlavePath()), kTestNoAnswer);
  const std::string last = com_.LastResponse();
  ASSERT_GE(last.size(), 4u);
  EXPECT_EQ(last.substr(last.size() - 4), "-12?");
}

TEST_F(TransportAgainstSimTest, QueriesStoreTheirResults) {
  Start(SimOptions{});
  ASSERT_EQ(com_.PortOpenAndTest(board().SlavePath()), kTestFound);
  // STOP closed clears bit 2 of input 7: 255 - 4 = 251. The transport keeps the value both as the
  // last comma result and under key "X", code "7".
  board().Press(Switch::kStop);
  EXPECT_EQ(com_.StringWriteCommandSequence("2M7?"), kStatusDone);
  EXPECT_EQ(com_.LastCommaResult(), "251");
  EXPECT_EQ(com_.ResultGet("X", "7"), "251");
  // A "-27" query answers with a text line instead of a comma value, and LastResponse keeps the
  // whole answer.
  EXPECT_EQ(com_.StringWriteCommandSequence("X-27?"), kStatusDone);
  EXPECT_EQ(com_.LastResponse(), "X,-27\r\n4D-SIM\r\n*");
}

TEST_F(TransportAgainstSimTest, MovesAndWaitResponses) {
  SimOptions o;
  o.speedFactor = 100;
  Start(o);
  ASSERT_EQ(com_.PortOpenAndTest(board().SlavePath()), kTestFound);
  // A relative X move of 100 needs the bytes 0xA0 0x64: 100 | 0x8000 | (1 << 13) = 0xA064.
  EXPECT_EQ(com_.StringWriteDataThenSingleCommand(-2000, "R"), kStatusDone);
  // Two raw bytes of a relative X move of 100, then the queued "G" with its wait response.
  com_.CharWrite(0xA0);
  com_.CharWrite(0x64);
  // The board answers the two-byte delta with one "*" after the second byte, which ReadToDone
  // takes.
  EXPECT_EQ(com_.ReadToDone(com_.IdleTime()), kStatusDone);
  com_.StringWrite("G");
  EXPECT_EQ(com_.ReadToDone(com_.IdleTime()), kStatusDone);
  // The default firmware is the 2.12 type, which shortens its wait response: "3*" means moving
  // with three of its four places free.
  EXPECT_EQ(com_.LastResponse(), "3*");
  ASSERT_TRUE(
      board().WaitUntil([](const SimState& s) { return s.queued == 0; }, milliseconds(5000)));
  EXPECT_EQ(com_.StringWriteCommandSequence("i"), kStatusDone);
  // Once the queue has drained, the idle poll also gets the short form, "4*" (four places free).
  EXPECT_EQ(com_.LastResponse(), "4*");
  const SimReport r = board().Report();
  ASSERT_EQ(r.moves.size(), 1u);
  EXPECT_EQ(r.moves[0].rate, -2000);
  EXPECT_EQ(r.moves[0].deltas[1], 100);
}

// Board 0 starts verbose: an answer that ends with "~", or stops, before any line feed is a lost
// synchronisation. With the flag off, "~" ends a command sequence and silence is a timeout.
TEST_F(TransportAgainstSimTest, TildeAndSilenceWithAndWithoutVerbose) {
  SimOptions o;
  o.personality = "KL4MMillrun-5";
  Start(o);
  ASSERT_EQ(com_.PortOpenAndTest(board().SlavePath()), kTestFound);
  com_.SetFastIdleTime(100);
  // The transport starts this board in verbose mode, so any answer that arrives without the
  // leading line feed counts as lost synchronisation.
  ASSERT_TRUE(com_.VerboseResponse());
  auto expectError = [&](const std::string& command, int code, const std::string& source,
                         const std::string& text) {
    try {
      com_.StringWriteCommandSequence(command);
      ADD_FAILURE() << "no error for " << command;
    } catch (const KovaError& e) {
      EXPECT_EQ(e.number(), ErrorNumberForCode(code));
      EXPECT_EQ(e.source(), source);
      EXPECT_NE(e.description().find(text), std::string::npos) << e.description();
    }
  };
  // With verbose on, a tilde answer and a silent board both raise error code 4 from ReadToDone.
  board().InjectFault(Fault::kTilde, 1);
  expectError("h", 4, "CorvaneCom.ReadToDone", "Failed to synchronize with board");
  board().InjectFault(Fault::kNoReply, 1);
  expectError("1000R", 4, "CorvaneCom.ReadToDone", "Failed to synchronize with board");

  com_.SetVerboseResponse(false);
  const std::int64_t before = board().State().responses;
  board().InjectFault(Fault::kTilde, 1);
  // With verbose off, the tilde ends the sequence at its first "h" and returns kStatusTilde. The
  // board's response count rises by exactly one, proving the second "h" was not written.
  EXPECT_EQ(com_.StringWriteCommandSequence("hh"), kStatusTilde);
  EXPECT_EQ(com_.LastResponse(), "I31~");
  EXPECT_EQ(board().State().responses, before + 1);  // the second "h" was never sent
  board().InjectFault(Fault::kNoReply, 1);
  // With verbose off, silence is a timeout of code 1, and the description names the command and
  // the character that was waiting.
  expectError("1000R", 1, "CorvaneCom.StringWriteCommand",
              "Error was unexpected timeout waiting for command response to <1000R> at "
              "character <R>");
  // A board told to be verbose answers with its line feed first.
  EXPECT_EQ(com_.StringWriteDataThenSingleCommand(1, "V"), kStatusDone);
  // "1V" has already turned the board verbose. Only then is the transport flag set, so the next
  // answer, with its leading "\r\n", is accepted.
  com_.SetVerboseResponse(true);
  EXPECT_EQ(com_.StringWriteCommandSequence("h"), kStatusDone);
  EXPECT_EQ(com_.LastResponse(), "\r\nI31*");
}

}  // namespace
}  // namespace kova3::sim
