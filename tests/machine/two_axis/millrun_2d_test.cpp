// The two-axis driver: its own letters, no board-type gating, current to DAC counts, the
// microstep size before "!", and its own error sources and idle synch messages.
#include "machine/two_axis/millrun_2d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "machine/board_line.h"

namespace kova3::testing {
namespace {

constexpr const char* kDsPic = "dsPicMillrun2D 1.02";  // board type 1
constexpr const char* kTz = "TZ2K20Millrun 1.05";      // board type 2

class TwoAxisBench {
 public:
  explicit TwoAxisBench(const char* copyright) {
    driver.SetCorvaneRef(&line.Com());
    if (copyright != nullptr) {
      line.Play({{"-12?", CopyrightReply(copyright)}});
      EXPECT_EQ(driver.ReportCopyRightText(), copyright);
      EXPECT_TRUE(line.Done());
    }
    line.Mark();
  }
  BoardLine line;
  Millrun2D driver;
};

struct TwoAxisCase {
  const char* name;
  const char* copyright;
  // Runs one or more driver calls. The script lists every exchange those calls must produce, in
  // order.
  std::function<void(Millrun2D&)> op;
  Script script;
};

void PrintTo(const TwoAxisCase& c, std::ostream* os) {
  *os << c.name;
}

class TwoAxisCommandTest : public ::testing::TestWithParam<TwoAxisCase> {};

// A repeated selection of the same motors sends nothing: "xy" then "B" send "3B" once, and ""
// leaves Y selected. The queued relay and port commands send the argument negated ("-5D").
// EEPromWriteData(3, 77) sends 65536 + 3 before the data. DrawArcD scales its two floating
// arguments by 1e6 (1.5 gives 1500000).
TEST_P(TwoAxisCommandTest, SendsExactlyTheseBytes) {
  const TwoAxisCase& c = GetParam();
  TwoAxisBench bench(c.copyright);
  // With the automatic wait off, queued commands send only their own bytes and no "h" polls follow
  // them.
  bench.driver.SetAutoWaitOnMotionComplete(false);
  std::string expected;
  for (const Exchange& e : c.script) expected += e.sent;
  bench.line.Play(c.script);
  // Motor current goes out as milliamperes on the TZ board, and as a count capped at 100 on the
  // dsPic board: 1.5 A gives 100 and 0.004 A gives 1. PauseMotorsWithTTLRestart(3, 2) sends 19 and
  // (1, 1) sends 9.
  c.op(bench.driver);
  EXPECT_TRUE(bench.line.Done());
  EXPECT_EQ(Visible(bench.line.Sent()), Visible(expected));
}

// clang-format off
const TwoAxisCase kCommands[] = {
  {"SelectMotor both", kDsPic, [](Millrun2D& d) { d.SelectMotor("xy"); d.SelectMotor("B"); }, {{"3B", "*"}}},
  {"SelectMotor X then Y", kTz, [](Millrun2D& d) { d.SelectMotor("X"); d.SelectMotor("y"); d.SelectMotor(""); }, {{"1B", "*"}, {"2B", "*"}}},
  {"SelectMotor numeric 0", kTz, [](Millrun2D& d) { d.SelectMotor("0"); }, {{"3B", "*"}}},
  {"RelaySet", kDsPic, [](Millrun2D& d) { d.RelaySet(5); }, {{"5D", "*"}}},
  {"RelayOpen", kDsPic, [](Millrun2D& d) { d.RelayOpen(5); }, {{"5U", "*"}}},
  {"RelayClose", kDsPic, [](Millrun2D& d) { d.RelayClose(5); }, {{"5C", "*"}}},
  {"SetIOPorts", kTz, [](Millrun2D& d) { d.SetIOPorts(60416); }, {{"60416D", "*"}}},
  {"SetIOPortsLow", kTz, [](Millrun2D& d) { d.SetIOPortsLow(7); }, {{"7U", "*"}}},
  {"SetIOPortsHigh", kTz, [](Millrun2D& d) { d.SetIOPortsHigh(7); }, {{"7C", "*"}}},
  {"QueueRelaySet", kDsPic, [](Millrun2D& d) { d.QueueRelaySet(5); }, {{"-5D", "D3*"}}},
  {"QueueSetIOPortsLow", kDsPic, [](Millrun2D& d) { d.QueueSetIOPortsLow(5); }, {{"-5U", "D3*"}}},
  {"QueueSetIOPortsHigh", kDsPic, [](Millrun2D& d) { d.QueueSetIOPortsHigh(5); }, {{"-5C", "D3*"}}},
  {"SetMotorBacklash: no pre-test", kTz, [](Millrun2D& d) { d.SetMotorBacklash("Y", 30); }, {{"2B", "*"}, {"30F", "*"}}},
  {"SetReportQueueElementSnapshot", kTz, [](Millrun2D& d) { d.SetReportQueueElementSnapshot(-1); }, {{"-1E", "*"}}},
  {"StartMultiVectorSequence", kTz, [](Millrun2D& d) { d.StartMultiVectorSequence(9); }, {{"9M", "D3*"}}},
  {"SetCurrentCoordinates queued", kTz, [](Millrun2D& d) { d.SetCurrentCoordinates(1, -2); },
   {{"1X", "*"}, {"-2Y", "*"}, {"=", "I3*"}}},
  {"SetVerboseMode: no pre-test", kTz, [](Millrun2D& d) { d.SetVerboseMode(0); }, {{"0V", "*"}}},
  {"SetWindingUpdateMode", kTz, [](Millrun2D& d) { d.SetWindingUpdateMode("X", 2); }, {{"1B", "*"}, {"2O", "*"}}},
  {"SetCurrentWhenMotorIdle none", kTz, [](Millrun2D& d) { d.SetCurrentWhenMotorIdle("X", 0); }, {{"1B", "*"}, {"0W", "*"}}},
  {"SetCurrentWhenMotorInMotion type 2", kTz, [](Millrun2D& d) { d.SetCurrentWhenMotorInMotion("B", 1.5); }, {{"3B", "*"}, {"1500H", "*"}}},
  {"SetCurrentWhenMotorInMotion type 1", kDsPic, [](Millrun2D& d) { d.SetCurrentWhenMotorInMotion("B", 1.5); }, {{"3B", "*"}, {"100H", "*"}}},
  {"SetCurrentWhenMotorInMotion smallest", kDsPic, [](Millrun2D& d) { d.SetCurrentWhenMotorInMotion("B", 0.004); }, {{"3B", "*"}, {"1H", "*"}}},
  {"ResetBoard", kTz, [](Millrun2D& d) { d.ResetBoard(4); }, {{"4!", "*"}, {"-12?", CopyrightReply(kTz)}}},
  {"DrawArc", kTz, [](Millrun2D& d) { d.DrawArc(50, 10, 20, 30); }, {{"10S", "*"}, {"20d", "*"}, {"30c", "*"}, {"50A", "A3*"}}},
  {"DrawArcD", kDsPic, [](Millrun2D& d) { d.DrawArcD(100, 1.5, -90, 12); },
   {{"1500000S", "*"}, {"-90000000d", "*"}, {"12c", "*"}, {"100A", "A3*"}}},
  // No gating: what the four-axis driver sends only to type 3 always goes out here.
  {"PauseNow never sleeps", kDsPic, [](Millrun2D& d) { d.PauseNow(250000); }, {{"250000p", "*"}}},
  {"PauseMotorsWithTTLRestart", kDsPic, [](Millrun2D& d) { d.PauseMotorsWithTTLRestart(3, 2); }, {{"19q", "*"}}},
  {"QueuePause", kDsPic, [](Millrun2D& d) { d.QueuePause(250); }, {{"-250p", "D2*"}}},
  {"QueuePauseMotorsWithTTLRestart", kDsPic, [](Millrun2D& d) { d.QueuePauseMotorsWithTTLRestart(1, 1); }, {{"-9q", "D2*"}}},
  {"QueueRateSet", kDsPic, [](Millrun2D& d) { d.QueueRateSet(500); }, {{"500k", "D2*"}}},
  {"EEPromReset", kDsPic, [](Millrun2D& d) { d.EEPromReset(); }, {{"987654321e", "*"}}},
  {"EEPromSaveCurrentSettings", kDsPic, [](Millrun2D& d) { d.EEPromSaveCurrentSettings(); }, {{"123456789e", "*"}}},
  {"EEPromWriteData", kDsPic, [](Millrun2D& d) { d.EEPromWriteData(3, 77); }, {{"65539e", "*"}, {"77e", "*"}}},
  {"SetIOConfig", kDsPic, [](Millrun2D& d) { d.SetIOConfig(24576); }, {{"24576t", "*"}}},
  {"SetNextQueueElementLongID", kDsPic, [](Millrun2D& d) { d.SetNextQueueElementLongID(77); }, {{"77n", "*"}}},
  {"SetBoardBaudRate", kDsPic, [](Millrun2D& d) { d.SetBoardBaudRate(9600); }, {{"9600b", "b,9600*"}}},
  {"SetEncoderCoordinates", kTz, [](Millrun2D& d) { d.SetEncoderCoordinates(1, 2); },
   {{"1B", "*"}, {"1#", "D3*"}, {"2B", "*"}, {"2#", "D3*"}}},
  {"BlockLimitSwitches", kTz, [](Millrun2D& d) { d.BlockLimitSwitches(3); }, {{"3T", "*"}}},
  {"rates", kTz, [](Millrun2D& d) { d.SetRunRate(1000); d.SetStopOKRate(5); d.SetRampRate(500); },
   {{"1000R", "*"}, {"5K", "*"}, {"500P", "*"}}},
  {"pause, quit, restart, stop", kTz,
   [](Millrun2D& d) { d.RequestMotorPause(); d.RequestMotorQuit(); d.RequestMotorRestart(); d.StopMotors(); d.PauseMotors(); },
   {{"q", "*"}, {"Q", "*"}, {"r", "*"}, {"Q", "*"}, {"q", "*"}}},
  {"requested locations", kTz,
   [](Millrun2D& d) { d.GoToLocation(5, 6); d.SetAddressMode(false); d.SetRequestedXLocation(-7); d.GoToCurrentRequestedLocationWithVectorLength(9); },
   {{"5X", "*"}, {"6Y", "*"}, {"G", "D3*"}, {"-7x", "*"}, {"9G", "D2*"}}},
  {"GoToLocationWithVectorLength", kTz, [](Millrun2D& d) { d.GoToLocationWithVectorLength(1, 2, 3); },
   {{"1X", "*"}, {"2Y", "*"}, {"3G", "D2*"}}},
  // Not identified: still sends; identification runs only on request.
  {"unidentified board", nullptr, [](Millrun2D& d) { d.SetRunRate(7); }, {{"7R", "*"}}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Commands, TwoAxisCommandTest, ::testing::ValuesIn(kCommands));

struct TwoAxisQueryCase {
  const char* name;
  std::function<std::int32_t(Millrun2D&)> query;
  Script script;
  std::int32_t expected;
};

void PrintTo(const TwoAxisQueryCase& c, std::ostream* os) {
  *os << c.name;
}

class TwoAxisQueryTest : public ::testing::TestWithParam<TwoAxisQueryCase> {};

TEST_P(TwoAxisQueryTest, AsksAndReports) {
  const TwoAxisQueryCase& c = GetParam();
  // Every query runs on an identified TZ board. Most select their motor with "1B" or "2B" first;
  // the A-to-D and latched-data queries ask without selecting.
  TwoAxisBench bench(kTz);
  std::string expected;
  for (const Exchange& e : c.script) expected += e.sent;
  bench.line.Play(c.script);
  // MaxRate asks the board on each call, and a negative reply such as the encoder's -9 passes
  // through unchanged.
  EXPECT_EQ(c.query(bench.driver), c.expected);
  EXPECT_TRUE(bench.line.Done());
  EXPECT_EQ(bench.line.Sent(), expected);
}

// clang-format off
const TwoAxisQueryCase kQueries[] = {
  {"ReportLimitSwitches", [](Millrun2D& d) { return d.ReportLimitSwitches(); }, {{"1B", "*"}, {"5?", "X,5,3*"}}, 3},
  {"ReportTTLValues", [](Millrun2D& d) { return d.ReportTTLValues(); }, {{"1B", "*"}, {"6?", "X,6,31*"}}, 31},
  {"ReportMotorBacklash", [](Millrun2D& d) { return d.ReportMotorBacklash("Y"); }, {{"2B", "*"}, {"-18?", "Y,-18,4*"}}, 4},
  {"ReportCurrentEncoderLocation", [](Millrun2D& d) { return d.ReportCurrentEncoderLocation("X"); }, {{"1B", "*"}, {"-11?", "X,-11,-9*"}}, -9},
  {"ReportMicrostepSize", [](Millrun2D& d) { return d.ReportMicrostepSize(); }, {{"1B", "*"}, {"-14?", "X,-14,4*"}}, 4},
  {"MaxRate always asked", [](Millrun2D& d) { return d.MaxRate(); }, {{"1B", "*"}, {"-20?", "X,-20,30000*"}}, 30000},
  {"ReportQueueElementCurrentExecutionID", [](Millrun2D& d) { return d.ReportQueueElementCurrentExecutionID(); },
   {{"1B", "*"}, {"-2?", "X,-2,12*"}}, 12},
  {"ReportQueueElementCommand", [](Millrun2D& d) { return d.ReportQueueElementCommand(); }, {{"1B", "*"}, {"-4?", "X,-4,71*"}}, 71},
  {"ReportQueueElementLongParameter3", [](Millrun2D& d) { return d.ReportQueueElementLongParameter3(); },
   {{"1B", "*"}, {"-8?", "X,-8,100000*"}}, 100000},
  {"ReportCurrentY", [](Millrun2D& d) { return d.ReportCurrentY(); }, {{"2B", "*"}, {"-1?", "Y,-1,55*"}}, 55},
  {"ReportIOConfig", [](Millrun2D& d) { return d.ReportIOConfig(); }, {{"1B", "*"}, {"-13?", "X,-13,24576*"}}, 24576},
  {"EEPromReadData", [](Millrun2D& d) { return d.EEPromReadData(32); }, {{"1B", "*"}, {"16416?", "X,16416,2*"}}, 2},
  {"ReportAToDValue", [](Millrun2D& d) { return d.ReportAToDValue(1); }, {{"1a", "a,700*"}}, 700},
  {"ReportLatchedData", [](Millrun2D& d) { return d.ReportLatchedData(); }, {{"L", "L,16*"}}, 16},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Queries, TwoAxisQueryTest, ::testing::ValuesIn(kQueries));

TEST(TwoAxisSelectMotor, FourAxisLettersAreUnknown) {
  TwoAxisBench bench(kTz);
  for (const std::string motor : {"W", "xz"}) {
    EXPECT_DRIVER_ERROR(bench.driver.SelectMotor(motor), 5, "Millrun2D.SelectMotor",
                        "Unknown motor requested: Command was <" + motor + ">",
                        CopyrightReply(kTz));
  }
  EXPECT_EQ(bench.line.Sent(), "");
}

TEST(TwoAxisQueries, SixteenBitQueueValueThatDoesNotFitIsAnError) {
  TwoAxisBench bench(kTz);
  // 40000 does not fit a signed 16-bit value (largest 32767). The error therefore comes from
  // ReportNumericSingleValue, the shared query path, and not from the method called.
  bench.line.Play({{"1B", "*"}, {"-3?", "X,-3,40000*"}});
  // try and catch are used here because only the error number and source are checked.
  try {
    bench.driver.ReportQueueElementID();
    ADD_FAILURE() << "no error";
  } catch (const KovaError& e) {
    EXPECT_EQ(e.number(), ErrorNumberForCode(6));
    EXPECT_EQ(e.source(), "Millrun2D.ReportNumericSingleValue");
  }
}

// --- current to DAC counts

TEST(TwoAxisDac, CurrentBecomesCountsOfTheBoardsDac) {
  struct Case {
    const char* copyright;  // nullptr: not identified (the first board's scale)
    double amperes;
    std::int16_t counts;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Zero, negative and NaN currents give 0, while a positive current below one count still gives
  // 1. The dsPic scale is 100 counts per ampere, capped at 100, and an unidentified board uses it
  // too. The TZ scale is 1000 per ampere, capped at 2600, so 3.0 A and 1e300 both give 2600.
  // 0.0125 A gives 12 and 0.0135 A gives 14.
  const Case cases[] = {
      {nullptr, 0.5, 50}, {kDsPic, 0, 0},    {kDsPic, -1, 0},    {kDsPic, nan, 0},
      {kDsPic, 0.004, 1}, {kDsPic, 0.5, 50}, {kDsPic, 1.0, 100}, {kDsPic, 1.5, 100},
      {kTz, 1.5, 1500},   {kTz, 3.0, 2600},  {kTz, 0.0004, 1},   {kTz, 0.0125, 12},
      {kTz, 0.0135, 14},  {kTz, 2.6, 2600},  {kTz, 1e300, 2600},
  };
  for (const Case& c : cases) {
    // A new bench per case, so identification never carries over from one case to the next.
    TwoAxisBench bench(c.copyright);
    EXPECT_EQ(bench.driver.CalculateDacFromMotorCurrent(c.amperes), c.counts)
        << (c.copyright ? c.copyright : "unidentified") << " " << c.amperes;
  }
}

// --- the two-axis wait

TEST(TwoAxisIdleWait, PollsWithHAndReadsD) {
  TwoAxisBench bench(kDsPic);
  bench.line.Play({{"h", "D2*"}, {"h", "I15*"}});
  // D2 means moving with room: the wait returns 1 with 2 free places. I15 is idle and returns 0.
  // The dsPic board, type 1, is polled with "h", where the four-axis driver on type 1 uses "i".
  EXPECT_EQ(bench.driver.IdleWait(250), 1);
  EXPECT_EQ(bench.driver.LastQueueCount(), 2);
  EXPECT_EQ(bench.driver.IdleWait(250), 0);
  EXPECT_EQ(bench.driver.LastQueueCount(), 15);
  EXPECT_TRUE(bench.line.Done());
  EXPECT_EQ(bench.line.Sent(), "hh");
}

TEST(TwoAxisIdleWait, ShortRepliesAreNotCompleted) {
  TwoAxisBench bench(kDsPic);
  bench.line.Com().SetIdleTime(2222);
  // A reply with no letter is an error here. The four-axis type 1 and 2 boards instead read it as
  // an answer to the idle poll. The error quotes the whole reply, line ends included.
  bench.line.Play({{"h", "\r\n4*"}});
  EXPECT_DRIVER_ERROR(bench.driver.IdleWait(250), 4, "Millrun2D.IdleWait",
                      "Failed idle synch with board -- expected 'Ix*', 'Px*', 'Sx', 'Gx*', 'Dx*' "
                      "or 'Ax*', saw \r\n4*",
                      "\r\n4*");
  EXPECT_EQ(bench.line.Com().IdleTime(), 2222);
}

TEST(TwoAxisIdleWait, FailedPollIsAlwaysSentAgain) {
  TwoAxisBench bench(kDsPic);
  // With the poll as a long command, the cut-off "\r\nD" times out without a transport error. The
  // driver then sends "0" and polls again, and after that retry an unknown reply raises with the
  // shorter, letters-only list.
  bench.line.Com().SetLongCommands("IH");
  bench.line.Play({{"h", "\r\nD"}, {"0", ""}, {"h", "\r\nX1*"}});
  EXPECT_DRIVER_ERROR(bench.driver.IdleWait(150), 4, "Millrun2D.IdleWait",
                      "Failed idle synch with board -- expected 'I', 'P', 'G', 'D' or 'A', saw "
                      "\r\nX1*",
                      "\r\nX1*");
  EXPECT_TRUE(bench.line.Done());
  EXPECT_EQ(bench.line.Sent(), "h0h");
}

TEST(TwoAxisIdleWait, FullStopAndQueuedCommandsNameTheirOwnClass) {
  {
    // The full-stop wait sees D1 (still moving), polls again, and raises code 9 when S0 reports a
    // stopped board.
    TwoAxisBench bench(kTz);
    bench.line.Play({{"h", "D1*"}, {"h", "S0*"}});
    EXPECT_DRIVER_ERROR(bench.driver.IdleWaitForFullyStopped(), 9,
                        "Millrun2D.IdleWaitForFullyStopped", "Controller is stopped!", "S0*");
  }
  {
    TwoAxisBench bench(kTz);
    bench.driver.SetAutoWaitOnMotionComplete(false);
    // A reply ending in "~" sends the driver into "0" and a wait poll. A paused board then raises
    // with the letter of the command it was sending.
    bench.line.Play({{"G", "\r\nD2~"}, {"0", ""}, {"h", "P2*"}});
    EXPECT_DRIVER_ERROR(bench.driver.GoToCurrentRequestedLocation(), 9,
                        "Millrun2D.SendQueuedCommand", "Controller is paused during command 'G'",
                        "P2*");
    EXPECT_TRUE(bench.line.Done());
  }
  {
    // Auto wait (as created): the queued command waits for the full stop.
    TwoAxisBench bench(kTz);
    // With the automatic wait on, the driver polls after "G" until the board is idle. D2 leads to
    // a second "h", and I4 ends the wait.
    bench.line.Play({{"G", "D3*"}, {"h", "D2*"}, {"h", "I4*"}});
    bench.driver.GoToCurrentRequestedLocation();
    EXPECT_TRUE(bench.line.Done());
    EXPECT_EQ(bench.line.Sent(), "Ghh");
  }
}

TEST(TwoAxisIdentity, ForeignFirmwareRaisesWithTheTwoAxisSource) {
  TwoAxisBench bench(nullptr);
  const std::string reply = CopyrightReply("KL4MMillrun 5.04");
  bench.line.Play({{"-12?", reply}});
  EXPECT_DRIVER_ERROR(bench.driver.ReportFirmwareVersion(), 3, "Millrun2D.CheckCopyright",
                      "Detected incorrect fimware.\r\nExpected 'dsPicMillrun2D TZ2K20Millrun', "
                      "saw copyright of:\r\nKL4MMillrun 5.04",
                      reply);
  EXPECT_EQ(bench.driver.BoardType(), 0);
}

}  // namespace
}  // namespace kova3::testing
