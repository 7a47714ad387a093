// The four-axis driver's command catalogue: operation and board type -> exact bytes on the line,
// and the board's answer -> the value reported.
#include "machine/four_axis/kl4m_millrun.h"

#include <gtest/gtest.h>

#include <functional>

#include "machine/four_axis_bench.h"

namespace kova3::testing {
namespace {

using Op = std::function<void(KL4MMillrun&)>;

// One row of a command table: the board type the bench is built for, the call made on the driver,
// and the script the line plays. The test joins the sent halves of the script, so the script's
// order is the exact byte order expected.
struct CommandCase {
  const char* name;
  // Many operations appear twice because one type sends the command and another sends nothing,
  // e.g. SetRateScaleFactor(7) sends 7f on type 3 and nothing on type 1.
  int type;
  // Run once against the bench driver. In the settings rows EEPromWriteData(3, 77) sends the
  // element as 3 + 65536 = 65539e before 77e, and PauseMotorsWithTTLRestart(3, 2) packs the port
  // into the value as 3 + 2 * 8 = 19q.
  Op op;
  Script script;  // empty: nothing may be sent
};

// gtest calls this to name a parameter, so a failure reads e.g. "SetDac above 5 V on type 3"
// instead of the struct's raw bytes.
void PrintTo(const CommandCase& c, std::ostream* os) {
  *os << c.name << " on type " << c.type;
}

// The fixture has no state of its own; each instantiation below runs SendsExactlyTheseBytes once
// per table row.
class FourAxisCommandTest : public ::testing::TestWithParam<CommandCase> {};

TEST_P(FourAxisCommandTest, SendsExactlyTheseBytes) {
  const CommandCase& c = GetParam();
  FourAxisBench bench(c.type);
  // The scripts list only the command and its answer, so a motion command such as G must not be
  // followed by the driver's own wait traffic.
  bench.driver.SetAutoWaitOnMotionComplete(false);
  std::string expected;
  // An empty script yields an empty expectation, which is how the rows for types without the
  // command check that the line stays silent.
  for (const Exchange& e : c.script) expected += e.sent;
  // The script is loaded before the call because the driver reads each answer right after it
  // writes.
  bench.line.Play(c.script);
  c.op(bench.driver);
  // Done confirms every scripted exchange was used, so a command the driver skipped fails here
  // even if the bytes sent so far match.
  EXPECT_TRUE(bench.line.Done());
  // The whole sent stream is compared, so an extra or reordered command anywhere fails even when
  // Done holds.
  EXPECT_EQ(Visible(bench.line.Sent()), Visible(expected));
}

// clang-format off
const CommandCase kSettings[] = {
  {"SetRunRate", 1, [](KL4MMillrun& d) { d.SetRunRate(1000); }, {{"1000R", "*"}}},
  {"SetStopOKRate", 3, [](KL4MMillrun& d) { d.SetStopOKRate(5); }, {{"5K", "*"}}},
  {"SetRampRate", 2, [](KL4MMillrun& d) { d.SetRampRate(-500); }, {{"-500P", "*"}}},
  {"SetRateScaleFactor type 3", 3, [](KL4MMillrun& d) { d.SetRateScaleFactor(7); }, {{"7f", "*"}}},
  {"SetRateScaleFactor type 1", 1, [](KL4MMillrun& d) { d.SetRateScaleFactor(7); }, {}},
  {"SetPulsePolarities", 1, [](KL4MMillrun& d) { d.SetPulsePolarities(65); }, {{"65O", "*"}}},
  {"SetPulseWidth", 1, [](KL4MMillrun& d) { d.SetPulseWidth(3); }, {{"3N", "*"}}},
  {"BlockLimitSwitches", 1, [](KL4MMillrun& d) { d.BlockLimitSwitches(12); }, {{"12T", "*"}}},
  {"SetInstantStopSensor", 1, [](KL4MMillrun& d) { d.SetInstantStopSensor(2); }, {{"2t", "*"}}},
  {"SetIOConfig type 3", 3, [](KL4MMillrun& d) { d.SetIOConfig(24576); }, {{"24576t", "*"}}},
  {"SetIOConfig type 2", 2, [](KL4MMillrun& d) { d.SetIOConfig(24576); }, {}},
  {"SetIOPortsRaw", 1, [](KL4MMillrun& d) { d.SetIOPortsRaw(5); }, {{"5E", "*"}}},
  {"SetIOPortsRawLow", 1, [](KL4MMillrun& d) { d.SetIOPortsRawLow(5); }, {{"5U", "*"}}},
  {"SetIOPortsRawHigh", 1, [](KL4MMillrun& d) { d.SetIOPortsRawHigh(5); }, {{"5J", "*"}}},
  {"SetIOPortDirectionsRaw", 1, [](KL4MMillrun& d) { d.SetIOPortDirectionsRaw(255); }, {{"255F", "*"}}},
  {"SetNextQueueElementLongID type 3", 3, [](KL4MMillrun& d) { d.SetNextQueueElementLongID(77); }, {{"77n", "*"}}},
  {"SetNextQueueElementLongID type 1", 1, [](KL4MMillrun& d) { d.SetNextQueueElementLongID(77); }, {}},
  {"SetReportQueueElementSnapshot type 3", 3, [](KL4MMillrun& d) { d.SetReportQueueElementSnapshot(-1); }, {{"-1s", "*"}}},
  {"SetReportQueueElementSnapshot type 2", 2, [](KL4MMillrun& d) { d.SetReportQueueElementSnapshot(-1); }, {}},
  {"EEPromWriteData type 3", 3, [](KL4MMillrun& d) { d.EEPromWriteData(3, 77); }, {{"65539e", "*"}, {"77e", "*"}}},
  {"EEPromWriteData type 2", 2, [](KL4MMillrun& d) { d.EEPromWriteData(3, 77); }, {}},
  {"EEPromReset type 3", 3, [](KL4MMillrun& d) { d.EEPromReset(); }, {{"987654321e", "*"}}},
  {"EEPromReset type 1", 1, [](KL4MMillrun& d) { d.EEPromReset(); }, {}},
  {"EEPromSaveCurrentSettings", 3, [](KL4MMillrun& d) { d.EEPromSaveCurrentSettings(); }, {{"123456789e", "*"}}},
  {"PauseMotors", 1, [](KL4MMillrun& d) { d.PauseMotors(); }, {{"q", "*"}}},
  {"ResumeMotors", 1, [](KL4MMillrun& d) { d.ResumeMotors(); }, {{"r", "*"}}},
  {"StopMotors", 3, [](KL4MMillrun& d) { d.StopMotors(); }, {{"Q", "*"}}},
  {"PauseMotorsWithTTLRestart type 3", 3, [](KL4MMillrun& d) { d.PauseMotorsWithTTLRestart(3, 2); }, {{"19q", "*"}}},
  {"PauseMotorsWithTTLRestart type 1", 1, [](KL4MMillrun& d) { d.PauseMotorsWithTTLRestart(3, 2); }, {}},
  {"PauseNow type 3", 3, [](KL4MMillrun& d) { d.PauseNow(250000); }, {{"250000p", "*"}}},
};

// The packing is low byte plus slew shifted by 8: SetIOPorts(0x1FF, 2) is 0xFF + 2 * 256 = 767,
// and SetIOPortsLow(1, 0x102) is 1 + 0x02 * 256 = 513. SetIOAndSDPorts(1, 2, 3, 4) is 1 + 2 * 256
// + 3 * 65536 + 4 * 16777216 = 67305985. In SetIOAndSDPortsLow(0x101, 0, -1, 127) the third value
// stays signed: 1 - 65536 + 127 * 16777216 = 2130640897. Queued forms send the same number negated
// and are answered like a move.
const CommandCase kOutputs[] = {
  // The first value of each pair is masked to its byte; SetIOPorts keeps the slew word whole.
  {"SetIOPorts", 1, [](KL4MMillrun& d) { d.SetIOPorts(0x1FF, 2); }, {{"767E", "*"}}},
  {"SetIOPorts slew above a byte", 1, [](KL4MMillrun& d) { d.SetIOPorts(1, 0x102); }, {{"66049E", "*"}}},
  {"SetIOPortsLow", 1, [](KL4MMillrun& d) { d.SetIOPortsLow(1, 0x102); }, {{"513U", "*"}}},
  {"SetIOPortsHigh", 1, [](KL4MMillrun& d) { d.SetIOPortsHigh(0x180, 1); }, {{"384J", "*"}}},
  {"SetIOPortDirections", 1, [](KL4MMillrun& d) { d.SetIOPortDirections(255, 0); }, {{"255F", "*"}}},
  {"SetIOAndSDPorts", 1, [](KL4MMillrun& d) { d.SetIOAndSDPorts(1, 2, 3, 4); }, {{"67305985E", "*"}}},
  {"SetIOAndSDPortsLow", 1, [](KL4MMillrun& d) { d.SetIOAndSDPortsLow(0x101, 0, -1, 127); }, {{"2130640897U", "*"}}},
  {"SetIOAndSDPortsHigh", 1, [](KL4MMillrun& d) { d.SetIOAndSDPortsHigh(0, 255, 0, 0); }, {{"65280J", "*"}}},
  {"RelaySet", 1, [](KL4MMillrun& d) { EXPECT_EQ(d.RelaySet(5), 0); }, {{"5E", "*"}}},
  {"RelayOpen", 1, [](KL4MMillrun& d) { d.RelayOpen(5); }, {{"5U", "*"}}},
  {"RelayClose", 1, [](KL4MMillrun& d) { EXPECT_EQ(d.RelayClose(5), 9); }, {{"5J", "\r\n~"}}},
  {"QueueRelaySet type 3", 3, [](KL4MMillrun& d) { d.QueueRelaySet(5); }, {{"-5E", "G3*"}}},
  {"QueueRelayOpen type 3", 3, [](KL4MMillrun& d) { d.QueueRelayOpen(5); }, {{"-5U", "G3*"}}},
  {"QueueRelayClose type 2", 2, [](KL4MMillrun& d) { d.QueueRelayClose(5); }, {}},
  {"QueueSetIOAndSDPorts type 3", 3, [](KL4MMillrun& d) { d.QueueSetIOAndSDPorts(1, 2, 3, 4); }, {{"-67305985E", "G3*"}}},
  {"QueueSetIOAndSDPortsHigh type 3", 3, [](KL4MMillrun& d) { d.QueueSetIOAndSDPortsHigh(1, 0, 0, 0); }, {{"-1J", "G3*"}}},
  {"SetDacRaw type 2", 2, [](KL4MMillrun& d) { d.SetDacRaw(1, 300); }, {{"300d", "*"}}},
  {"SetDacRaw type 1", 1, [](KL4MMillrun& d) { d.SetDacRaw(1, 300); }, {}},
  {"SetDacRaw negative DAC", 3, [](KL4MMillrun& d) { d.SetDacRaw(-4, 17); }, {{"17d", "*"}}},
  {"SetDac above 5 V", 3, [](KL4MMillrun& d) { d.SetDac(0, 7.5); }, {{"255d", "*"}}},
  {"SetDac below 0 V", 3, [](KL4MMillrun& d) { d.SetDac(1, -2); }, {{"256d", "*"}}},
  {"SetDac half count to even", 2, [](KL4MMillrun& d) { d.SetDac(0, 2.5); }, {{"128d", "*"}}},
  {"SendSPIData type 1", 1, [](KL4MMillrun& d) { d.SendSPIData(40, 11, 0x1234); }, {{"1193064S", "*"}}},
  {"SendSPIData negative data", 2, [](KL4MMillrun& d) { d.SendSPIData(8, 0, -1); }, {{"-248S", "*"}}},
  {"SendSPIData type 3", 3, [](KL4MMillrun& d) { d.SendSPIData(8, 0, 1); }, {}},
};

// Upper-case axis letters W X Y Z set absolute targets; after SetAddressMode(false) the letter is
// lower case. Binary deltas cover -2048 to 2047 on axes 0 to 3, where axis 4 sends nothing on any
// type. For encoder coordinates each axis is selected by its mask (1, 2, 4, 8) before its value
// goes out with #.
const CommandCase kMotion[] = {
  {"SetRequestedLocation absolute", 1, [](KL4MMillrun& d) { d.SetRequestedLocation(1, -2, 3, 4); },
   {{"1W", "*"}, {"-2X", "*"}, {"3Y", "*"}, {"4Z", "*"}}},
  {"SetRequestedXLocation relative", 1,
   [](KL4MMillrun& d) { d.SetAddressMode(false); d.SetRequestedXLocation(-250); }, {{"-250x", "*"}}},
  {"SetRequestedXLocation absolute", 1, [](KL4MMillrun& d) { d.SetRequestedXLocation(-250); }, {{"-250X", "*"}}},
  {"SetRequestedZLocation relative", 3,
   [](KL4MMillrun& d) { d.SetAddressMode(false); d.SetRequestedZLocation(9); }, {{"9z", "*"}}},
  {"GoToCurrentRequestedLocation", 3, [](KL4MMillrun& d) { d.GoToCurrentRequestedLocation(); }, {{"G", "G3*"}}},
  {"GoToCurrentRequestedLocationWithVectorLength", 3,
   [](KL4MMillrun& d) { d.GoToCurrentRequestedLocationWithVectorLength(100); }, {{"100G", "G3*"}}},
  {"GoToLocation", 1, [](KL4MMillrun& d) { d.GoToLocation(0, 5, 6, 0); },
   {{"0W", "*"}, {"5X", "*"}, {"6Y", "*"}, {"0Z", "*"}, {"G", "3*"}}},
  {"GoToLocationWithVectorLength", 3, [](KL4MMillrun& d) { d.GoToLocationWithVectorLength(1, 2, 3, 4, 5); },
   {{"1W", "*"}, {"2X", "*"}, {"3Y", "*"}, {"4Z", "*"}, {"5G", "G3*"}}},
  {"binary delta -1 on Y, type 1", 1, [](KL4MMillrun& d) { d.SetRequestedBinaryDeltaLocation(-1, 2); }, {{"\xCF\xFF", "*"}}},
  {"binary delta 5 on W, type 1", 1, [](KL4MMillrun& d) { d.SetRequestedBinaryDeltaLocation(5, 0); }, {{"\x80\x05", "*"}}},
  {"binary delta -2048 on Z, type 2", 2, [](KL4MMillrun& d) { d.SetRequestedBinaryDeltaLocation(-2048, 3); }, {{std::string("\xE8\0", 2), "*"}}},
  {"binary delta 2047 on X, type 1", 1, [](KL4MMillrun& d) { d.SetRequestedBinaryDeltaLocation(2047, 1); }, {{"\xA7\xFF", "*"}}},
  {"binary delta on type 3 is text", 3, [](KL4MMillrun& d) { d.SetRequestedBinaryDeltaLocation(-1, 2); }, {{"-1y", "*"}}},
  {"binary delta axis 4 sends nothing", 1, [](KL4MMillrun& d) { d.SetRequestedBinaryDeltaLocation(5, 4); }, {}},
  {"binary delta axis 4 on type 3", 3, [](KL4MMillrun& d) { d.SetRequestedBinaryDeltaLocation(5, 4); }, {}},
  {"StartMultiVectorSequence type 3", 3, [](KL4MMillrun& d) { d.StartMultiVectorSequence(9); }, {{"9m", "G3*"}}},
  {"StartMultiVectorSequence type 1", 1, [](KL4MMillrun& d) { d.StartMultiVectorSequence(9); }, {}},
  {"QueueRateSet type 3", 3, [](KL4MMillrun& d) { d.QueueRateSet(500); }, {{"500k", "G3*"}}},
  {"QueuePause type 3", 3, [](KL4MMillrun& d) { d.QueuePause(250); }, {{"-250p", "G3*"}}},
  {"QueuePause type 2", 2, [](KL4MMillrun& d) { d.QueuePause(250); }, {}},
  {"QueuePauseMotorsWithTTLRestart", 3, [](KL4MMillrun& d) { d.QueuePauseMotorsWithTTLRestart(1, 1); }, {{"-9q", "G3*"}}},
  {"SetEncoderCoordinates type 3", 3, [](KL4MMillrun& d) { d.SetEncoderCoordinates(1, 2, 3, 4); },
   {{"1M", "*"}, {"1#", "G3*"}, {"2M", "*"}, {"2#", "G3*"}, {"4M", "*"}, {"3#", "G3*"}, {"8M", "*"}, {"4#", "G3*"}}},
  {"SetEncoderCoordinate type 1", 1, [](KL4MMillrun& d) { d.SetEncoderCoordinate("X", 1); }, {}},
  // Types 1 and 2 make sure the board is idle before an arc and send the stop steps.
  {"DrawArc type 1", 1, [](KL4MMillrun& d) { d.DrawArc(50, 10, 20, 30, 40); },
   {{"i", "5*"}, {"10B", "*"}, {"20C", "*"}, {"30D", "*"}, {"40c", "*"}, {"50A", "4*"}}},
  {"DrawArc type 3", 3, [](KL4MMillrun& d) { d.DrawArc(50, 10, 20, 30, 40); },
   {{"10B", "*"}, {"20C", "*"}, {"30D", "*"}, {"50A", "A3*"}}},
  {"DrawArcD type 3", 3, [](KL4MMillrun& d) { d.DrawArcD(100, 1.5, -90, 12); },
   {{"1500000B", "*"}, {"-90000000C", "*"}, {"12D", "*"}, {"100A", "A3*"}}},
  {"DrawArcD type 1", 1, [](KL4MMillrun& d) { d.DrawArcD(100, 1.5, 90, 12); }, {}},
  {"SetCurrentCoordinates", 1, [](KL4MMillrun& d) { d.SetCurrentCoordinates(1, 2, 3, 4); },
   {{"i", "5*"}, {"1W", "*"}, {"2X", "*"}, {"3Y", "*"}, {"4Z", "*"}, {"=", "*"}}},
  {"SetMotorBacklash", 3, [](KL4MMillrun& d) { d.SetMotorBacklash("Y", 30); },
   {{"h", "I7*"}, {"4M", "*"}, {"30H", "*"}}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Settings, FourAxisCommandTest, ::testing::ValuesIn(kSettings));
// In these rows SetDac keeps the voltage between 0 and 5 V and scales it to 255 counts: 7.5 V
// gives 255, 2.5 V gives 127.5, which rounds to even 128, and -2 V on DAC 1 gives 0 + 256.
// SendSPIData shifts the data by a byte: data -1 with 8 gives -256 + 8 = -248.
INSTANTIATE_TEST_SUITE_P(Outputs, FourAxisCommandTest, ::testing::ValuesIn(kOutputs));
// DrawArcD multiplies its two double arguments by a million: 1.5 becomes 1500000 and -90 becomes
// -90000000. Types 1 and 2 check idleness with i first and read a trailing stop count from the A
// answer.
INSTANTIATE_TEST_SUITE_P(Motion, FourAxisCommandTest, ::testing::ValuesIn(kMotion));

// --- queries: what is asked, and what the answer becomes

struct QueryCase {
  // Shown when a parameter fails, through the PrintTo below.
  const char* name;
  int type;
  // The call under test, returning the value the driver reports, not the raw answer.
  std::function<std::int32_t(KL4MMillrun&)> query;
  // Most answers have the form letter, query number, value, '*'. The L, l and a answers carry only
  // the letter and the value.
  Script script;
  // Rows where the type has no such query expect a fixed value with an empty script: 0 in most, 1
  // for ReportTargetSpeed on type 3, and 46012 for MaxRate on type 1.
  std::int32_t expected;
};

// Same naming scheme as the command rows: the name plus the board type.
void PrintTo(const QueryCase& c, std::ostream* os) {
  *os << c.name << " on type " << c.type;
}

class FourAxisQueryTest : public ::testing::TestWithParam<QueryCase> {};

// Auto wait stays on here, since no query is a motion command.
TEST_P(FourAxisQueryTest, AsksAndReports) {
  const QueryCase& c = GetParam();
  FourAxisBench bench(c.type);
  std::string expected;
  for (const Exchange& e : c.script) expected += e.sent;
  bench.line.Play(c.script);
  // The value is checked before Done, so a wrong answer and a short script both show in one run.
  EXPECT_EQ(c.query(bench.driver), c.expected);
  EXPECT_TRUE(bench.line.Done());
  EXPECT_EQ(Visible(bench.line.Sent()), Visible(expected));
}

// Types 2 and 3 have motor X selected by the identification's rate query; type 1 has none.
// clang-format off
const QueryCase kQueries[] = {
  {"ReportCurrentLocation Y", 1, [](KL4MMillrun& d) { return d.ReportCurrentLocation("y"); },
   {{"4M", "*"}, {"-1?", "Y,-1,1234*"}}, 1234},
  {"ReportCurrentX", 3, [](KL4MMillrun& d) { return d.ReportCurrentX(); }, {{"-1?", "X,-1,-77*"}}, -77},
  {"ReportCurrentW", 3, [](KL4MMillrun& d) { return d.ReportCurrentW(); }, {{"1M", "*"}, {"-1?", "W,-1,5*"}}, 5},
  {"ReportCurrentZ", 2, [](KL4MMillrun& d) { return d.ReportCurrentZ(); }, {{"8M", "*"}, {"-1?", "Z,-1,6*"}}, 6},
  {"ReportCurrentEncoderLocation type 3", 3, [](KL4MMillrun& d) { return d.ReportCurrentEncoderLocation("Z"); },
   {{"8M", "*"}, {"-11?", "Z,-11,99*"}}, 99},
  {"ReportCurrentEncoderLocation type 1", 1, [](KL4MMillrun& d) { return d.ReportCurrentEncoderLocation("Z"); }, {}, 0},
  {"ReportCurrentSpeed type 1", 1, [](KL4MMillrun& d) { return d.ReportCurrentSpeed(); },
   {{"2M", "*"}, {"-2?", "X,-2,400*"}}, 400},
  {"ReportCurrentSpeed type 3", 3, [](KL4MMillrun& d) { return d.ReportCurrentSpeed(); },
   {{"-1s", "*"}, {"-5?", "X,-5,300*"}}, 300},
  {"ReportCurrentStepAction type 2", 2, [](KL4MMillrun& d) { return d.ReportCurrentStepAction(); }, {{"-8?", "X,-8,3*"}}, 3},
  {"ReportCurrentStepAction type 3", 3, [](KL4MMillrun& d) { return d.ReportCurrentStepAction(); }, {}, 0},
  {"ReportTargetPosition type 2", 2, [](KL4MMillrun& d) { return d.ReportTargetPosition("W"); },
   {{"1M", "*"}, {"-4?", "W,-4,10*"}}, 10},
  {"ReportTargetPosition type 3", 3, [](KL4MMillrun& d) { return d.ReportTargetPosition("W"); }, {}, 0},
  {"ReportTargetSpeed type 2", 2, [](KL4MMillrun& d) { return d.ReportTargetSpeed(); }, {{"-5?", "X,-5,0*"}}, 0},
  {"ReportTargetSpeed type 3", 3, [](KL4MMillrun& d) { return d.ReportTargetSpeed(); }, {}, 1},
  {"ReportPendingLocation type 2", 2, [](KL4MMillrun& d) { return d.ReportPendingLocation(); }, {{"-7?", "X,-7,8*"}}, 8},
  {"ReportRequestScratchPad type 2", 2, [](KL4MMillrun& d) { return d.ReportRequestScratchPad(); }, {{"-6?", "X,-6,8*"}}, 8},
  {"ReportRampRate type 2", 2, [](KL4MMillrun& d) { return d.ReportRampRate(); }, {{"-3?", "X,-3,500*"}}, 500},
  {"ReportRunRate type 2", 2, [](KL4MMillrun& d) { return d.ReportRunRate(); }, {{"-10?", "X,-10,900*"}}, 900},
  {"ReportStopOKRate type 2", 2, [](KL4MMillrun& d) { return d.ReportStopOKRate(); }, {{"-11?", "X,-11,50*"}}, 50},
  {"ReportRunRate type 3", 3, [](KL4MMillrun& d) { return d.ReportRunRate(); }, {}, 0},
  {"ReportMotorBacklash type 3", 3, [](KL4MMillrun& d) { return d.ReportMotorBacklash("Z"); },
   {{"8M", "*"}, {"-28?", "Z,-28,4*"}}, 4},
  {"ReportMotorBacklash type 1", 1, [](KL4MMillrun& d) { return d.ReportMotorBacklash("Z"); },
   {{"8M", "*"}, {"-18?", "Z,-18,4*"}}, 4},
  {"ReportIOConfig", 3, [](KL4MMillrun& d) { return d.ReportIOConfig(); }, {{"-13?", "X,-13,24576*"}}, 24576},
  {"ReportIOPorts", 2, [](KL4MMillrun& d) { return d.ReportIOPorts(); }, {{"9?", "X,9,255*"}}, 255},
  {"ReportLimitSwitches", 1, [](KL4MMillrun& d) { return d.ReportLimitSwitches(); }, {{"2M", "*"}, {"6?", "X,6,15*"}}, 15},
  {"ReportSlewSwitches", 2, [](KL4MMillrun& d) { return d.ReportSlewSwitches(); }, {{"7?", "X,7,3*"}}, 3},
  {"ReportTTLValues type 3", 3, [](KL4MMillrun& d) { return d.ReportTTLValues(); }, {{"11?", "X,11,6*"}}, 6},
  {"ReportTTLValues type 2", 2, [](KL4MMillrun& d) { return d.ReportTTLValues(); }, {{"9?", "X,9,6*"}}, 6},
  {"MaxRate type 1", 1, [](KL4MMillrun& d) { return d.MaxRate(); }, {}, 46012},
  {"MaxRate type 2 from identification", 2, [](KL4MMillrun& d) { return d.MaxRate(); }, {}, 30000},
  {"MaxRate type 3 asked fresh", 3, [](KL4MMillrun& d) { return d.MaxRate(); }, {{"-15?", "X,-15,61000*"}}, 61000},
  {"EEPromReadData type 3", 3, [](KL4MMillrun& d) { return d.EEPromReadData(5); }, {{"16389?", "X,16389,42*"}}, 42},
  {"EEPromReadData type 2", 2, [](KL4MMillrun& d) { return d.EEPromReadData(5); }, {}, 0},
  {"ReportQueueElementLongParameter5", 3, [](KL4MMillrun& d) { return d.ReportQueueElementLongParameter5(); },
   {{"-10?", "X,-10,123456789*"}}, 123456789},
  {"ReportQueueElementID type 1", 1, [](KL4MMillrun& d) { return d.ReportQueueElementID(); }, {}, 0},
  {"ReportLatchedData", 1, [](KL4MMillrun& d) { return d.ReportLatchedData(); }, {{"L", "L,17*"}}, 17},
  {"ReportLatchedIOEvents", 3, [](KL4MMillrun& d) { return d.ReportLatchedIOEvents(); }, {{"l", "l,2*"}}, 2},
  {"ReportAToDValue type 3", 3, [](KL4MMillrun& d) { return d.ReportAToDValue(3); }, {{"3a", "a,512*"}}, 512},
  {"ReportAToDValue type 1", 1, [](KL4MMillrun& d) { return d.ReportAToDValue(3); }, {}, 0},
  // Hexadecimal answers are converted by the transport; the value goes through as read.
  {"hexadecimal answer", 3, [](KL4MMillrun& d) { return d.ReportNumericSingleValue(-1); }, {{"-1?", "X;-1;-1A*"}}, -26},
  {"ReportNumericSingleValueForMotor no motor", 1,
   [](KL4MMillrun& d) { return d.ReportNumericSingleValueForMotor("", 4); }, {{"4?", "X,4,2*"}}, 2},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Queries, FourAxisQueryTest, ::testing::ValuesIn(kQueries));

// --- motor selection

TEST(FourAxisSelectMotor, SendsTheMaskOnlyWhenItChanges) {
  // A type 1 bench starts with no motor selected, so the first selection always sends its mask.
  FourAxisBench bench(1);
  // Masks add W=1, X=2, Y=4 and Z=8, with 15 for all. Of the eight calls only five change the
  // selection: X, W+Z, all, X, and all again through 15.
  bench.line.Play({{"2M", "*"}, {"9M", "*"}, {"15M", "*"}, {"2M", "*"}, {"15M", "*"}});
  bench.driver.SelectMotor("x");
  bench.driver.SelectMotor("X");   // unchanged: nothing
  bench.driver.SelectMotor("");    // empty: nothing, the selection stays
  bench.driver.SelectMotor("WZ");  // 1 + 8
  bench.driver.SelectMotor("0");   // numeric 0 means all
  bench.driver.SelectMotor("B");   // all again: unchanged
  bench.driver.SelectMotor("XX");  // a letter named twice is still X alone
  // A numeric string is taken as the mask itself, so 15 means all; it is sent because XX had
  // narrowed the selection back to X.
  bench.driver.SelectMotor("15");
  EXPECT_TRUE(bench.line.Done());
  // Compared raw, since every byte here is printable.
  EXPECT_EQ(bench.line.Sent(), "2M9M15M2M15M");
}

// Error 5 carries the driver's source name and the whole text it was given.
TEST(FourAxisSelectMotor, UnknownLetterRaisesAndSendsNothing) {
  FourAxisBench bench(1);
  // The whole string is checked before anything is sent, so the valid x ahead of q is not selected
  // either.
  EXPECT_DRIVER_ERROR(bench.driver.SelectMotor("xq"), 5, "KL4MMillrun.SelectMotor",
                      "Unknown motor requested: Command was <xq>",
                      CopyrightReply("KL4MMillrun 2.12"));
  // Nothing was sent, not even the 2M that x alone would produce.
  EXPECT_EQ(bench.line.Sent(), "");
}

// The cached selection belongs to the board, so a reset must drop it.
TEST(FourAxisSelectMotor, ResetForgetsTheSelection) {
  FourAxisBench bench(1);
  // ResetBoard sends ! and then identifies the board again with -12?.
  bench.line.Play(
      {{"2M", "*"}, {"!", "*"}, {"-12?", CopyrightReply("KL4MMillrun 2.12")}, {"2M", "*"}});
  bench.driver.SelectMotor("X");
  bench.driver.ResetBoard();
  // The 2M goes out again because the reset cleared the remembered mask.
  bench.driver.SelectMotor("X");
  EXPECT_TRUE(bench.line.Done());
  EXPECT_EQ(bench.line.Sent(), "2M!-12?2M");
}

// --- identification

struct IdentityCase {
  std::string copyright;
  Script extra;  // the rate query that follows for types 2 and 3
  std::int32_t type;
  // Whether the board is idle-polled the newer way; a row further down ties it to h polling.
  bool new_idle_poll;
  // For type 2 this comes from the -20? answer; type 1 uses 46012; type 3 rows carry 0 and are not
  // checked.
  std::int32_t max_rate;
};

class FourAxisIdentityTest : public ::testing::TestWithParam<IdentityCase> {};

TEST_P(FourAxisIdentityTest, TypePollAndRateFollowTheCopyright) {
  const IdentityCase& c = GetParam();
  // Type 0 leaves the bench unidentified, so ReportCopyRightText itself sends -12?.
  FourAxisBench bench(0);
  bench.line.Play({{"-12?", CopyrightReply(c.copyright)}});
  bench.line.Play(c.extra);
  EXPECT_EQ(bench.driver.ReportCopyRightText(), c.copyright);
  EXPECT_TRUE(bench.line.Done());
  EXPECT_EQ(bench.driver.BoardType(), c.type);
  EXPECT_EQ(bench.driver.NewIdlePoll(), c.new_idle_poll);
  // Type 3 asks the rate afresh each time (see the MaxRate row in the query table), and no script
  // is loaded for that.
  if (c.type != 3) {
    EXPECT_EQ(bench.driver.MaxRate(), c.max_rate);
  }
}

// By these rows, KL4MMillrun 2.x and 4.00 are type 1, FifoMillstep 2.12 is type 2, and 5.01 and
// FifoMillstep 7.2 are type 3. The newer idle poll starts at 4.00, so 2.99 keeps the old one. Only
// types 2 and 3 query a rate after identifying.
const IdentityCase kIdentities[] = {
    {"KL4MMillrun 2.12", {}, 1, false, 46012},
    {"KL4MMillrun 5.01", {{"2M", "*"}, {"-15?", "X,-15,60000*"}}, 3, true, 0},
    {"KL4MFifoMillstep 2.12", {{"2M", "*"}, {"-20?", "X,-20,25000*"}}, 2, false, 25000},
    {"KL4MFifoMillstep 7.2", {{"2M", "*"}, {"-15?", "X,-15,60000*"}}, 3, true, 0},
    {"KL4MMillrun 4.00", {}, 1, true, 46012},
    {"KL4MMillrun 2.99", {}, 1, false, 46012},
    // A release without a number (a test build) polls with "h" and keeps its type.
    {"KL4MMillrunHalvex BETA", {}, 1, true, 46012},
};

INSTANTIATE_TEST_SUITE_P(Copyrights, FourAxisIdentityTest, ::testing::ValuesIn(kIdentities));

// Identification is lazy: only operations whose bytes depend on the type trigger it.
TEST(FourAxisIdentity, FirstOperationNeedingTheTypeIdentifiesOnce) {
  FourAxisBench bench(0);
  // Script order shows the raw write goes out before any identification.
  bench.line.Play({{"5U", "*"}, {"-12?", CopyrightReply("KL4MMillrun 2.11")}});
  bench.driver.SetIOPortsRawLow(5);  // needs no type: nothing asked
  EXPECT_EQ(bench.driver.BoardType(), 0);
  bench.driver.SetRateScaleFactor(3);  // type 1 has none, but asking identifies
  // Type 1 has no EEPROM reset, so once the type is known this call is silent.
  bench.driver.EEPromReset();          // type now known: nothing sent
  EXPECT_TRUE(bench.line.Done());
  // -12? appears once, though two calls needed the type.
  EXPECT_EQ(bench.line.Sent(), "5U-12?");
  EXPECT_EQ(bench.driver.BoardType(), 1);
}

TEST(FourAxisIdentity, ForeignFirmwareRaisesAndStaysUnidentified) {
  FourAxisBench bench(0);
  const std::string reply = CopyrightReply("TZ2K20Millrun 1.3");
  bench.line.Play({{"-12?", reply}, {"-12?", reply}});
  const std::string message =
      "Detected incorrect fimware.\r\nExpected 'KL4MMillrun KL4MFifoMillstep', saw copyright "
      "of:\r\nTZ2K20Millrun 1.3";
  // The error's last argument is the board's reply as read.
  EXPECT_DRIVER_ERROR(bench.driver.ReportFirmwareVersion(), 3, "KL4MMillrun.CheckCopyright",
                      message, reply);
  // The type stays 0, so the driver does not remember the failed check.
  EXPECT_EQ(bench.driver.BoardType(), 0);
  // The next operation that needs the type tries again.
  EXPECT_DRIVER_ERROR(bench.driver.EEPromReset(), 3, "KL4MMillrun.CheckCopyright", message, reply);
  EXPECT_TRUE(bench.line.Done());
}

// --- arithmetic that does not fit: an error, and nothing on the line

struct OverflowCase {
  const char* name;
  int type;
  Op op;
  // The driver method named as the error's source.
  const char* source;
};

void PrintTo(const OverflowCase& c, std::ostream* os) {
  *os << c.name;
}

class FourAxisOverflowTest : public ::testing::TestWithParam<OverflowCase> {};

// Each call packs a value that does not fit 32 signed bits. Slew 0x800000 * 256 is 2^31, SPI data
// 8388608 * 256 is 2^31, and a TTL port of 2^28 * 8 is 2^31. The EEPROM element 2147483647 + 65536
// wraps, 2148 * 1e6 exceeds 2147483647, and a delta of 2048 is past the two-byte range.
TEST_P(FourAxisOverflowTest, RaisesBeforeSending) {
  const OverflowCase& c = GetParam();
  FourAxisBench bench(c.type);
  try {
    c.op(bench.driver);
    // Reached only if no error was raised.
    ADD_FAILURE() << "no error";
  } catch (const KovaError& e) {
    // Code 6 goes through ErrorNumberForCode because the error number is not the code itself.
    EXPECT_EQ(e.number(), ErrorNumberForCode(6));
    EXPECT_EQ(e.source(), c.source);
    // The description is checked only for its prefix; the rest may name the operands.
    EXPECT_NE(e.description().find("Overflow: "), std::string::npos) << e.description();
  }
  // The check happens before writing, so even multi-part commands leave no partial bytes.
  EXPECT_EQ(bench.line.Sent(), "");
}

// clang-format off
const OverflowCase kOverflows[] = {
  {"extended byte 128", 1, [](KL4MMillrun& d) { d.SetIOAndSDPorts(0, 0, 0, 128); }, "KL4MMillrun.SetIOAndSDPorts"},
  {"large SD bits", 1, [](KL4MMillrun& d) { d.SetIOAndSDPortsLow(0, 0, 40000, 0); }, "KL4MMillrun.SetIOAndSDPortsLow"},
  {"sum past the top", 1, [](KL4MMillrun& d) { d.SetIOAndSDPortsHigh(0, 1, 32767, 127); }, "KL4MMillrun.SetIOAndSDPortsHigh"},
  {"queued twin", 3, [](KL4MMillrun& d) { d.QueueSetIOAndSDPorts(0, 0, 0, 200); }, "KL4MMillrun.QueueSetIOAndSDPorts"},
  {"slew word", 1, [](KL4MMillrun& d) { d.SetIOPorts(0, 0x800000); }, "KL4MMillrun.SetIOPorts"},
  {"SPI data past 24 bits", 1, [](KL4MMillrun& d) { d.SendSPIData(8, 0, 8388608); }, "KL4MMillrun.SendSPIData"},
  {"SPI data below 24 bits", 2, [](KL4MMillrun& d) { d.SendSPIData(8, 0, -8388609); }, "KL4MMillrun.SendSPIData"},
  {"DAC number", 3, [](KL4MMillrun& d) { d.SetDacRaw(8388608, 1); }, "KL4MMillrun.SetDacRaw"},
  {"TTL restart port", 3, [](KL4MMillrun& d) { d.PauseMotorsWithTTLRestart(1, 268435456); }, "KL4MMillrun.PauseMotorsWithTTLRestart"},
  {"EEPROM element", 3, [](KL4MMillrun& d) { d.EEPromWriteData(2147483647, 1); }, "KL4MMillrun.EEPromWriteData"},
  {"arc angle", 3, [](KL4MMillrun& d) { d.DrawArcD(1, 2148.0, 0, 1); }, "KL4MMillrun.DrawArcD"},
  {"two-byte delta", 1, [](KL4MMillrun& d) { d.SetRequestedBinaryDeltaLocation(2048, 1); }, "KL4MMillrun.SetRequestedBinaryDeltaLocation"},
  {"two-byte delta below", 2, [](KL4MMillrun& d) { d.SetRequestedBinaryDeltaLocation(-2049, 1); }, "KL4MMillrun.SetRequestedBinaryDeltaLocation"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Arithmetic, FourAxisOverflowTest, ::testing::ValuesIn(kOverflows));

// --- answers that are not numbers

TEST(FourAxisAnswers, TextThatIsNoNumberRaisesTypeMismatch) {
  // Type 3 already has X selected, so ReportCurrentX sends no mask.
  FourAxisBench bench(3);
  bench.line.Play({{"-1?", "X,-1,abc*"}});
  // Error 13 comes from the shared reader that ReportCurrentX goes through, and it quotes both the
  // bad field and the whole answer.
  EXPECT_DRIVER_ERROR(bench.driver.ReportCurrentX(), 13,
                      "KL4MMillrun.ReportNumericSingleValueForMotor",
                      "Type mismatch: expected a number, saw <abc>", "X,-1,abc*");
  EXPECT_TRUE(bench.line.Done());
}

// --- host-side pause of the early boards

TEST(FourAxisPauseNow, EarlyBoardsWaitOnTheHostInstead) {
  // ManualClock records each requested sleep instead of waiting.
  ManualClock clock;
  FourAxisBench bench(1, clock.Clock());
  // Type 1 turns microseconds into milliseconds on the host (250000 becomes 250), while type 3
  // sends 250000p to the board.
  bench.driver.PauseNow(250000);
  bench.driver.PauseNow(1499);  // 1.499 ms rounds to 1
  bench.driver.PauseNow(-5);    // nothing to wait
  // The negative request adds no entry at all, not a zero sleep.
  EXPECT_EQ(clock.Slept(), (std::vector<std::int64_t>{250, 1}));
  // No bytes at all: the early boards are never told about the pause.
  EXPECT_EQ(bench.line.Sent(), "");
}

// --- verbose mode

TEST(FourAxisVerbose, PreTestThenVerboseFlagOnTheTransport) {
  // Setting the verbose mode is preceded by an h check of the board's state.
  FourAxisBench bench(3);
  bench.driver.SetAutoWaitOnMotionComplete(false);
  // The second h is answered with a leading CR LF because mode 1 has made the board verbose.
  bench.line.Play({{"h", "I5*"}, {"1V", "*"}, {"h", "\r\nI5*"}, {"2V", "\r\n*"}});
  bench.driver.SetVerboseMode(1);
  // Mode 1 turns on the transport's verbose reading so later answers are parsed with the extra CR
  // LF.
  EXPECT_TRUE(bench.line.Com().VerboseResponse());
  bench.driver.SetVerboseMode(2);
  // Mode 2 turns it off again; the 2V answer still carries CR LF because it was read while
  // verbose.
  EXPECT_FALSE(bench.line.Com().VerboseResponse());
  EXPECT_TRUE(bench.line.Done());
  EXPECT_EQ(bench.line.Sent(), "h1Vh2V");
}

}  // namespace
}  // namespace kova3::testing

namespace kova3::testing {
namespace {

// --- routes (the program itself stays on board 0; other callers may route)

TEST(FourAxisRoute, DefinedRouteLeadsTheBoardsCommandsAndChangesItsFlushCharacter) {
  // Built by hand rather than through FourAxisBench so the route is defined before any traffic.
  ManualClock clock;
  BoardLine line;
  KL4MMillrun driver;
  driver.SetClock(clock.Clock());
  driver.SetCorvaneRef(&line.Com());
  // Defining a route sets the transport's idle limit to 1000 ms, the board's own limit.
  driver.DefineRoute("R1:");
  // The board's own wait limit for long commands comes with it.
  EXPECT_EQ(line.Com().IdleTime(), 1000);
  // The route prefix leads the identification query. The partial i answer then forces a ~ flush,
  // which the script answers with nothing.
  line.Play({{"R1:-12?", CopyrightReply("KL4MMillrun 2.12")}, {"i", "\r\nG3"}, {"~", ""}});
  EXPECT_EQ(driver.ReportFirmwareVersion(), "2.12");
  // IdleWait returns -1 when the 150 ms limit ends while the board still reports motion.
  EXPECT_EQ(driver.IdleWait(150), -1);  // cut off while moving: the route is flushed with "~"
  EXPECT_TRUE(line.Done());
  // Mark starts a new sent record, so the check below sees only bytes after this point.
  line.Mark();
  // A second definition changes the route of the same board; "R" is a long command now.
  line.Play({{"R2:5R", "*"}});
  // The new route applies to the same driver and board; no identification is repeated.
  driver.DefineRoute("R2:");
  driver.SetRunRate(5);
  EXPECT_TRUE(line.Done());
  // Only the new prefix appears, showing the old route is replaced, not added to.
  EXPECT_EQ(line.Sent(), "R2:5R");
}

}  // namespace
}  // namespace kova3::testing

namespace kova3::testing {
namespace {

// The ! gets silence, which the driver treats as a board that needs reopening.
TEST(FourAxisReset, BoardThatDoesNotGreetIsReopenedAndIdentified) {
  FourAxisBench bench(1);
  // Only with the verbose flag off does the transport hand back a silent reply as a status.
  bench.line.Com().SetVerboseResponse(false);
  // The reopen sends 0{} with the identification, and a second -12? identifies again.
  bench.line.Play({{"!", ""},
                   {"0{}-12?", CopyrightReply("KL4MMillrun 2.13")},
                   {"-12?", CopyrightReply("KL4MMillrun 2.13")}});
  bench.driver.ResetBoard();
  EXPECT_TRUE(bench.line.Done());
  EXPECT_EQ(bench.line.Sent(), "!0{}-12?-12?");
  EXPECT_EQ(bench.driver.BoardType(), 1);
  // The port is left open after the reopen.
  EXPECT_TRUE(bench.line.Com().PortIsOpen());
}

// A board that answers nothing to a command that moves the machine is lost after 2 s, not after
// the board's idle time of a minute (the verbose flag off, so that the silence comes back to the
// driver as a status).
TEST(FourAxisMoveReply, SilentBoardIsLostAfterTwoSeconds) {
  // The auto wait is off so the only exchange is the move itself.
  FourAxisBench bench(1);
  bench.driver.SetAutoWaitOnMotionComplete(false);
  bench.line.Com().SetVerboseResponse(false);
  // Guards the premise: the 2 s limit must be shorter than the transport's 60000 ms.
  ASSERT_EQ(bench.line.Com().IdleTime(), 60000);
  bench.line.Play({{"G", ""}});
  // Error 4 names the command that went unanswered.
  EXPECT_DRIVER_ERROR(bench.driver.GoToCurrentRequestedLocation(), 4,
                      "KL4MMillrun.SendQueuedCommand",
                      "No answer from the board within 2000 ms to command 'G': the board or its "
                      "line is lost",
                      "");
  bench.line.Play({{"\xAF\xF6", ""}});
  // The two-byte delta form names its value and axis instead of the bytes.
  EXPECT_DRIVER_ERROR(bench.driver.SetRequestedBinaryDeltaLocation(-10, 1), 4,
                      "KL4MMillrun.SetRequestedBinaryDeltaLocation",
                      "No answer from the board within 2000 ms to the two-byte delta -10 for axis "
                      "1: the board or its line is lost",
                      "");
  // The short move limit is temporary; the transport's idle time is put back.
  EXPECT_EQ(bench.line.Com().IdleTime(), 60000);
}

// With the verbose flag on, a silent reset fails in the transport's own read, so no reopen is
// tried.
TEST(FourAxisReset, SilentVerboseBoardIsTheTransportsSynchronisationError) {
  FourAxisBench bench(1);
  bench.line.Play({{"!", ""}});
  // The source is the transport, not the driver.
  EXPECT_DRIVER_ERROR(bench.driver.ResetBoard(), 4, "CorvaneCom.ReadToDone",
                      "Failed to synchronize with board", "");
}

}  // namespace
}  // namespace kova3::testing

namespace kova3::testing {
namespace {

// A pseudo-terminal pair stands in for the serial port, and port 7 is mapped to its slave end.
TEST(FourAxisConnection, CreatesItsOwnTransportWhenNoneIsHeld) {
  TempDataDir data;
  PtyPeer peer;
  data.MapPort(7, peer.SlavePath());
  // The first command triggers the connection's 0{} and -12? identification, then 5R follows.
  peer.Reply("0{}-12?", CopyrightReply("KL4MMillrun 5.04")).Reply("5R", "*");
  KL4MMillrun driver;
  ASSERT_EQ(driver.CorvaneRef(), nullptr);
  driver.CreateCorvaneConnection("COM7", "");
  ASSERT_NE(driver.CorvaneRef(), nullptr);
  // The COM name is turned into the device path form.
  EXPECT_EQ(driver.CorvaneRef()->PortName(), "\\\\.\\COM7");
  EXPECT_EQ(driver.CorvaneRef()->IdleTime(), 1000);  // the routed board's own limit
  driver.SetRunRate(5);
  // Waits up to 3000 ms for the peer to finish its script; on failure the peer's reason is
  // printed.
  EXPECT_TRUE(peer.WaitScriptDone(3000)) << peer.Failure();
  EXPECT_EQ(peer.Received(), "0{}-12?5R");
  // A new link forgets the board id: the route is defined again on the new transport.
  BoardLine line;
  // Swapping transports drops the route, so 6R goes out without a prefix.
  driver.SetCorvaneRef(&line.Com());
  line.Play({{"6R", "*"}});
  driver.SetRunRate(6);
  EXPECT_TRUE(line.Done());
  // The idle limit stays at 60000 ms because no route was defined on this transport.
  EXPECT_EQ(line.Com().IdleTime(), 60000);  // still board 0, not the routed board 1
}

}  // namespace
}  // namespace kova3::testing
