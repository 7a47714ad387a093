// The machine: the adapter for each board kind, the per-board mapping of arguments and results,
// the queue figures it keeps, the two-axis reset and the board configuration text.
#include "machine/machine.h"

#include <gtest/gtest.h>

#include <functional>

#include "config/parameter_set.h"
#include "machine/board_line.h"
#include "machine/four_axis/four_axis_machine.h"
#include "machine/make_machine.h"
#include "machine/two_axis/two_axis_machine.h"

namespace kova3::testing {
namespace {

constexpr const char* kTz = "TZ2K20Millrun 1.05";
constexpr const char* kDsPic = "dsPicMillrun2D 1.02";

// What the board answers while the machine writes the configuration line. Motor X is selected
// once (the two-axis driver selects with "B").
Script ConfigurationScript(int kind, const std::string& serial_reply = "X,16418,4330036*",
                           const std::string& p27_reply = "X,-27\r\n1.8A*") {
  // Opens with the "X" exchange that starts every configuration read. The line answers the bytes
  // sent in the order they are played, so these exchanges must follow the machine's own order.
  Script script = {{"X", "*"}};
  // Kind 1 selects motor X with "2M" and kind 2 with "1B". Kind 0 is this helper's own marker that
  // X is already selected, as on every read after the first, so no selection exchange is added.
  if (kind != 0) script.push_back({kind == 1 ? "2M" : "1B", "*"});  // 0: X already selected
  // The fixed replies make up the rest of the text: 16416 gives Board Type=3, 16417 gives the 12
  // after the serial, 16420 gives Flags=5 and 16419 gives MRef=7. The serial (16418) and -27
  // replies can be swapped per case.
  for (const Exchange& e : Script{{"16416?", "X,16416,3*"},
                                  {"16418?", serial_reply},
                                  {"16417?", "X,16417,12*"},
                                  {"16420?", "X,16420,5*"},
                                  {"X", "*"},
                                  {"-27?", p27_reply},
                                  {"16419?", "X,16419,7*"}}) {
    script.push_back(e);
  }
  return script;
}

// Fixture that builds one machine on a scripted line. It then checks everything sent after
// creation against the exchanges queued through Expect.
class MachineTest : public ::testing::Test {
 protected:
  // Makes the machine of `kind` on the line; the two-axis board identifies as `copyright`.
  void Create(int kind, const char* copyright = kTz) {
    if (kind != 1) line_.Play({{"-12?", CopyrightReply(copyright)}});
    line_.Play(ConfigurationScript(kind));
    // The configuration is read straight after creation so that all setup exchanges are used up
    // before Mark. Each test therefore compares only what it sends itself.
    machine_ = MakeMachine(kind, line_.Com());
    configuration_ = M().ReportBoardConfiguration();
    ASSERT_TRUE(line_.Done());
    line_.Mark();
  }
  Machine& M() { return *machine_; }
  // A dynamic_cast to a reference throws std::bad_cast when the machine is of the other kind.
  // Four() and Two() are only for tests that created the matching kind.
  KL4MMillrun& Four() { return dynamic_cast<FourAxisMachine&>(*machine_).Driver(); }
  Millrun2D& Two() { return dynamic_cast<TwoAxisMachine&>(*machine_).Driver(); }
  // Plays the exchanges and appends their sent bytes to expected_. Several Expect calls in one
  // test thus add up to a single running expectation for CheckLine.
  void Expect(const Script& script) {
    std::string expected;
    for (const Exchange& e : script) expected += e.sent;
    line_.Play(script);
    expected_ += expected;
  }
  // Compares all bytes sent since the Mark in Create with the sum of every Expect call. Both sides
  // go through Visible before the comparison.
  void CheckLine() {
    EXPECT_TRUE(line_.Done());
    EXPECT_EQ(Visible(line_.Sent()), Visible(expected_));
  }

  BoardLine line_;
  std::unique_ptr<Machine> machine_;
  std::string configuration_;
  std::string expected_;
};

// The four-axis machine leaves the driver unidentified (type 0), turns the automatic wait off and
// hands the driver the line's own transport.
TEST_F(MachineTest, FourAxisCreationDoesNotIdentify) {
  Create(1);
  ASSERT_NE(dynamic_cast<FourAxisMachine*>(machine_.get()), nullptr);
  EXPECT_EQ(M().Kind(), kFourAxisBoard);
  EXPECT_TRUE(M().IsFourAxis());
  EXPECT_FALSE(Four().AutoWaitOnMotionComplete());
  EXPECT_EQ(Four().BoardType(), 0);
  EXPECT_EQ(Four().CorvaneRef(), &line_.Com());
  // The serial reply 4330036 is split into 16-bit halves. The high half 66 prints as the letter B,
  // the low half 4660 as a number, and the 16417 reply 12 follows after a dash. <1.8A> is the text
  // after "X,-27" and its line end.
  EXPECT_EQ(configuration_, "Board Type=3, SN=B4660-12, Flags=5 <1.8A>, MRef=7");
}

TEST_F(MachineTest, TwoAxisCreationIdentifiesTheBoardFirst) {
  Create(2, kDsPic);
  ASSERT_NE(dynamic_cast<TwoAxisMachine*>(machine_.get()), nullptr);
  EXPECT_EQ(M().Kind(), kTwoAxisBoard);
  EXPECT_FALSE(M().IsFourAxis());
  EXPECT_EQ(Two().BoardType(), 1);
  EXPECT_FALSE(Two().AutoWaitOnMotionComplete());
}

TEST_F(MachineTest, MicrostepsTheBoardCanStepIn) {
  struct Case {
    std::int16_t requested;
    std::int16_t four_axis;
    std::int16_t two_axis;
  };
  // Four-axis passes the request through unchanged, even 0. Two-axis rounds down to a power of two
  // between 1 and 16: 40 gives 16, 15 gives 8, 3 gives 2 and 0 gives 1.
  const Case cases[] = {{40, 40, 16}, {16, 16, 16}, {15, 15, 8}, {12, 12, 8}, {7, 7, 4},
                        {4, 4, 4},    {3, 3, 2},    {2, 2, 2},   {1, 1, 1},   {0, 0, 1}};
  Create(1);
  for (const Case& c : cases) EXPECT_EQ(M().SupportedMicroSteps(c.requested), c.four_axis);
  BoardLine two_line;
  two_line.Play({{"-12?", CopyrightReply(kTz)}});
  const std::unique_ptr<Machine> two = MakeMachine(2, two_line.Com());
  for (const Case& c : cases) EXPECT_EQ(two->SupportedMicroSteps(c.requested), c.two_axis);
}

TEST_F(MachineTest, ConfigurationTextVariants) {
  struct Case {
    std::string serial_reply;
    std::string p27_reply;
    std::string text;
  };
  // 463412 has high word 7 and low word 4660, and 7 prints as a number followed by a dash. -1 read
  // unsigned gives 65535 in both halves. 5963775 has high word 90, printed Z, and low word 65535.
  const Case cases[] = {
      // Upper 16 bits 7 are no letter: number and "-".
      {"X,16418,463412*", "X,-27\r\n1.8A*", "Board Type=3, SN=7-4660-12, Flags=5 <1.8A>, MRef=7"},
      // No ",-27" with a carriage return after it: no angle brackets.
      {"X,16418,4330036*", "X,-27,0*", "Board Type=3, SN=B4660-12, Flags=5, MRef=7"},
      // The part after the marker is cut at the next carriage return; line feeds go.
      {"X,16418,4330036*", "X,-27\r\n\n2.0A\r\nB*",
       "Board Type=3, SN=B4660-12, Flags=5 <2.0A>, MRef=7"},
      {"X,16418,4330036*", "X,-27\r\n1.2*", "Board Type=3, SN=B4660-12, Flags=5 <1.2>, MRef=7"},
      // A negative value is read as unsigned 32 bits.
      {"X,16418,-1*", "X,-27,0*", "Board Type=3, SN=65535-65535-12, Flags=5, MRef=7"},
      {"X,16418,5963775*", "X,-27,0*", "Board Type=3, SN=Z65535-12, Flags=5, MRef=7"},
  };
  Create(1);
  // Create already used one configuration read, so each case plays a fresh script and reads the
  // text again.
  for (const Case& c : cases) {
    // Motor X stays selected after the first time: no "2M" now.
    line_.Play(ConfigurationScript(0, c.serial_reply, c.p27_reply));
    EXPECT_EQ(M().ReportBoardConfiguration(), c.text);
  }
}

// The value is shifted as an unsigned 32-bit number: -1 shifted by 16 gives 65535, and INT32_MIN
// shifted by 31 gives 1. A shift of 0 or below returns the value as it is, and a shift of 32 gives
// 0.
TEST(MachineHighWord, ShiftsAsUnsigned) {
  EXPECT_EQ(HighWord(-1, 16), 65535);
  EXPECT_EQ(HighWord(0x12345678, 0), 0x12345678);
  EXPECT_EQ(HighWord(-7, -3), -7);
  EXPECT_EQ(HighWord(INT32_MIN, 31), 1);
  EXPECT_EQ(HighWord(256, 4), 16);
  EXPECT_EQ(HighWord(-1, 32), 0);
}

// Lamp bits 0 to 4 land on relay bits 14, 13, 15, 11 and 10. So 31 sets all five and gives 0xEC00
// (60416), the word SetIOPorts(31) sends on the two-axis board.
TEST(MachineRelayWord, LampBitsMoveToTheTwoAxisRelays) {
  EXPECT_EQ(TwoAxisRelayWord(31), 0xEC00);
  EXPECT_EQ(TwoAxisRelayWord(1), 0x4000);
  EXPECT_EQ(TwoAxisRelayWord(2), 0x2000);
  EXPECT_EQ(TwoAxisRelayWord(4), 0x8000);
  EXPECT_EQ(TwoAxisRelayWord(8), 0x0800);
  EXPECT_EQ(TwoAxisRelayWord(16), 0x0400);
  EXPECT_EQ(TwoAxisRelayWord(0x3E0), 0);  // other bits are dropped
}

// --- per-board mapping: operation and board kind -> bytes and result

struct MappingCase {
  const char* name;
  int kind;
  // Operations without a result return 0 so every case fits one signature. One op may call several
  // machine methods in order.
  std::function<std::int32_t(Machine&)> op;  // returns the result, or 0
  // These are the exchanges expected after creation. An empty script means the operation must send
  // nothing at all.
  Script script;
  std::int32_t result;
};

void PrintTo(const MappingCase& c, std::ostream* os) {
  *os << c.name << " on kind " << c.kind;
}

// Mixes the fixture with parameters, so each mapping case gets a freshly created machine of its
// own kind.
class MachineMappingTest : public MachineTest, public ::testing::WithParamInterface<MappingCase> {};

// Kind 2 limit switches come back with 0xF0 added (3 gives 0xF3). Kind 2 latched data gives 1023
// when bit 4 is set and 0 otherwise. Kind 2 slew switches keep the low four bits (31 gives 15).
// Kind 1 EnableMotorPulses sends the argument with bits 0 and 6 flipped (0x12 gives 83), and kind
// 1 SetIOPorts keeps the low byte (0x1FF gives 255). Pulse polarities and pulse enabling send
// nothing on kind 2.
TEST_P(MachineMappingTest, MapsToTheDriverInUse) {
  const MappingCase& c = GetParam();
  Create(c.kind);
  Expect(c.script);
  // The script is played before the operation runs, since the line answers only exchanges already
  // queued.
  EXPECT_EQ(c.op(M()), c.result);
  CheckLine();
}

// Motor X is selected after creation on both kinds.
// clang-format off
const MappingCase kMappings[] = {
  {"ReportLimitSwitches", 1, [](Machine& m) { return m.ReportLimitSwitches(); }, {{"6?", "X,6,5*"}}, 5},
  {"ReportLimitSwitches", 2, [](Machine& m) { return m.ReportLimitSwitches(); }, {{"5?", "X,5,3*"}}, 0xF3},
  {"ReportLimitSwitches all set", 2, [](Machine& m) { return m.ReportLimitSwitches(); }, {{"5?", "X,5,255*"}}, 0xFF},
  {"ReportLatchedData", 1, [](Machine& m) { return m.ReportLatchedData(); }, {{"L", "L,17*"}}, 17},
  {"ReportLatchedData bit 4", 2, [](Machine& m) { return m.ReportLatchedData(); }, {{"L", "L,16*"}}, 1023},
  {"ReportLatchedData other bits", 2, [](Machine& m) { return m.ReportLatchedData(); }, {{"L", "L,15*"}}, 0},
  {"ReportLatchedData bit 4 among others", 2, [](Machine& m) { return m.ReportLatchedData(); }, {{"L", "L,48*"}}, 1023},
  {"ReportSlewSwitches", 1, [](Machine& m) { return m.ReportSlewSwitches(); }, {{"7?", "X,7,9*"}}, 9},
  {"ReportSlewSwitches from TTL", 2, [](Machine& m) { return m.ReportSlewSwitches(); }, {{"6?", "X,6,31*"}}, 15},
  {"ReportPulsePolarities unidentified", 1, [](Machine& m) { return m.ReportPulsePolarities(); }, {{"-17?", "X,-17,65*"}}, 65},
  {"ReportPulsePolarities", 2, [](Machine& m) { return m.ReportPulsePolarities(); }, {}, 0},
  {"ReportNumericSingleValue", 2, [](Machine& m) { return m.ReportNumericSingleValue(-1); }, {{"-1?", "X,-1,44*"}}, 44},
  {"SetIOPorts 31", 2, [](Machine& m) { m.SetIOPorts(31); return 0; }, {{"60416D", "*"}}, 0},
  {"SetIOPorts 1", 2, [](Machine& m) { m.SetIOPorts(1); return 0; }, {{"16384D", "*"}}, 0},
  {"SetIOPorts 0", 2, [](Machine& m) { m.SetIOPorts(0); return 0; }, {{"0D", "*"}}, 0},
  {"SetIOPorts 31", 1, [](Machine& m) { m.SetIOPorts(31); return 0; }, {{"31E", "*"}}, 0},
  {"SetIOPorts past a byte", 1, [](Machine& m) { m.SetIOPorts(0x1FF); return 0; }, {{"255E", "*"}}, 0},
  {"SetIOPortDirections", 1, [](Machine& m) { m.SetIOPortDirections(); return 0; }, {{"255F", "*"}}, 0},
  {"SetIOPortDirections", 2, [](Machine& m) { m.SetIOPortDirections(); return 0; }, {{"24576t", "*"}}, 0},
  // The polarities as reported, bits 0 and 6 turned over.
  {"EnableMotorPulses", 1, [](Machine& m) { m.EnableMotorPulses(0x41); return 0; }, {{"0O", "*"}}, 0},
  {"EnableMotorPulses", 1, [](Machine& m) { m.EnableMotorPulses(0x12); return 0; }, {{"83O", "*"}}, 0},
  {"EnableMotorPulses", 2, [](Machine& m) { m.EnableMotorPulses(65); return 0; }, {}, 0},
  {"binary delta axis 1", 2, [](Machine& m) { m.SetAddressMode(false); m.SetRequestedBinaryDeltaLocation(5, 1); return 0; }, {{"5x", "*"}}, 0},
  {"binary delta axis 3", 2, [](Machine& m) { m.SetAddressMode(false); m.SetRequestedBinaryDeltaLocation(7, 3); return 0; }, {{"7y", "*"}}, 0},
  {"binary delta axis 0 absolute", 2, [](Machine& m) { m.SetRequestedBinaryDeltaLocation(7, 0); return 0; }, {{"7Y", "*"}}, 0},
  {"binary delta identifies first", 1, [](Machine& m) { m.SetRequestedBinaryDeltaLocation(-1, 2); return 0; },
   {{"-12?", CopyrightReply("KL4MMillrun 2.12")}, {"\xCF\xFF", "*"}}, 0},
  {"ResumeMotors", 1, [](Machine& m) { m.ResumeMotors(); return 0; }, {{"r", "*"}}, 0},
  {"ResumeMotors restarts", 2, [](Machine& m) { m.ResumeMotors(); return 0; }, {{"r", "*"}}, 0},
  {"pause and stop", 2, [](Machine& m) { m.PauseMotors(); m.StopMotors(); return 0; }, {{"q", "*"}, {"Q", "*"}}, 0},
  {"rates", 1, [](Machine& m) { m.SetRunRate(1000); m.SetStopOKRate(5); m.SetRampRate(500); return 0; },
   {{"1000R", "*"}, {"5K", "*"}, {"500P", "*"}}, 0},
  {"rates", 2, [](Machine& m) { m.SetRunRate(1000); m.SetStopOKRate(5); m.SetRampRate(500); return 0; },
   {{"1000R", "*"}, {"5K", "*"}, {"500P", "*"}}, 0},
  {"SelectMotor", 1, [](Machine& m) { m.SelectMotor("Y"); return 0; }, {{"4M", "*"}}, 0},
  {"SelectMotor", 2, [](Machine& m) { m.SelectMotor("Y"); return 0; }, {{"2B", "*"}}, 0},
  {"ResetBoard", 1, [](Machine& m) { ParameterSet p; m.ResetBoard(p); return 0; }, {{"!", "*"}, {"-12?", CopyrightReply("KL4MMillrun 5.04")}, {"-15?", "X,-15,60000*"}}, 0},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Operations, MachineMappingTest, ::testing::ValuesIn(kMappings));

// --- the queue count

TEST_F(MachineTest, QueueInUseFollowsEveryGoAndWait) {
  Create(1);
  // QueueInUse is the capacity minus the free places in the last reply. With capacity 15, the
  // reply G12 gives 3 and the idle poll's I15 gives 0.
  M().SetQueueCapacity(15);
  // The unidentified four-axis driver learns its type when the first reply is read.
  Expect({{"G", "G12*"},
          {"-12?", CopyrightReply("KL4MMillrun 5.04")},
          {"-15?", "X,-15,60000*"},
          {"h", "I15*"}});
  M().GoToCurrentRequestedLocation();
  EXPECT_EQ(M().LastQueueCount(), 12);
  EXPECT_EQ(M().QueueInUse(), 3);
  EXPECT_EQ(M().IdleWait(250), 0);
  EXPECT_EQ(M().QueueInUse(), 0);
  CheckLine();
}

TEST_F(MachineTest, QueueInUseOnTheTwoAxisBoard) {
  Create(2);
  M().SetQueueCapacity(31);
  // D10 leaves 31 - 10 = 21 places in use. In the wait, D0 means a full queue, so the driver polls
  // again. D1 then returns 1 (moving with room) and leaves 30 in use.
  Expect({{"G", "D10*"}, {"h", "D0*"}, {"h", "D1*"}});
  M().GoToCurrentRequestedLocation();
  EXPECT_EQ(M().QueueInUse(), 21);
  EXPECT_EQ(M().IdleWait(250), 1);
  EXPECT_EQ(M().QueueInUse(), 30);
  CheckLine();
}

// --- the two-axis reset

TEST_F(MachineTest, TwoAxisResetRoundsTheMicrostepsAndSetsTheCurrent) {
  struct Case {
    const char* copyright;
    std::int16_t msps;
    std::int16_t current_ma;
    std::int16_t rounded;
    std::string sent;
  };
  const Case cases[] = {
      {kTz, 12, 1500, 8, "2!-12?3B1500H"},  {kTz, 16, 1000, 16, "1!-12?3B1000H"},
      {kTz, 20, 1000, 16, "1!-12?3B1000H"}, {kTz, 4, 1000, 4, "4!-12?3B1000H"},
      {kTz, 3, 1000, 2, "8!-12?3B1000H"},   {kTz, 0, 1000, 1, "16!-12?3B1000H"},
      {kDsPic, 8, 1500, 8, "2!-12?3B100H"}, {kDsPic, 16, 250, 16, "1!-12?3B25H"},
  };
  for (const Case& c : cases) {
    BoardLine line;
    line.Play({{"-12?", CopyrightReply(c.copyright)}});
    const std::unique_ptr<Machine> machine = MakeMachine(kTwoAxisBoard, line.Com());
    ASSERT_TRUE(line.Done());
    line.Mark();
    ParameterSet params;
    params.MicroStepsPerStep = c.msps;
    params.MotorCurrentMA = c.current_ma;
    // The microsteps are rounded the same way as SupportedMicroSteps before the size is derived.
    // For example, 12 rounds to 8, so 16 / 8 = 2 and "2!" goes out.
    const std::string size = std::to_string(16 / c.rounded);
    // The current exchange is cut from c.sent after the "B" of "3B". One string therefore drives
    // both the script and the final comparison.
    line.Play({{size + "!", "*"},
               {"-12?", CopyrightReply(c.copyright)},
               {"3B", "*"},
               {c.sent.substr(c.sent.find('B') + 1), "*"}});
    machine->ResetBoard(params);
    EXPECT_TRUE(line.Done()) << c.msps;
    EXPECT_EQ(line.Sent(), c.sent) << c.msps;
    // ResetBoard writes the rounded microsteps back into the caller's parameter set.
    EXPECT_EQ(params.MicroStepsPerStep, c.rounded) << c.msps;
  }
}

// --- faults

TEST_F(MachineTest, DriverAndTransportErrorsPassThroughUnchanged) {
  Create(2);
  // A silent board: the transport's synchronisation error, as the transport raised it.
  line_.Com().SetFastIdleTime(100);
  // The fast idle time makes the missing reply fail quickly. The error reaches the caller with the
  // transport's own number, source and text; the machine does not rewrap it.
  EXPECT_DRIVER_ERROR(M().ReportLimitSwitches(), 4, "CorvaneCom.ReadToDone",
                      "Failed to synchronize with board", "");
}

TEST_F(MachineTest, UnknownWaitReplyThroughTheMachine) {
  Create(2);
  M().SetQueueCapacity(31);
  line_.Com().SetIdleTime(3333);
  // D24 leaves 7 of 31 places in use. Z1 is no wait letter, so the two-axis driver raises with its
  // own source and a letter list that includes D.
  Expect({{"h", "D24*"}, {"h", "Z1*"}});
  EXPECT_EQ(M().IdleWait(250), 1);
  EXPECT_EQ(M().QueueInUse(), 7);
  EXPECT_DRIVER_ERROR(M().IdleWait(250), 4, "Millrun2D.IdleWait",
                      "Failed idle synch with board -- expected 'Ix*', 'Px*', 'Sx', 'Gx*', 'Dx*' "
                      "or 'Ax*', saw Z1*",
                      "Z1*");
  // The idle time set before the wait is back even though the wait raised.
  EXPECT_EQ(line_.Com().IdleTime(), 3333);
  EXPECT_EQ(M().QueueInUse(), 7);  // an error leaves the count as it was
  CheckLine();
}

}  // namespace
}  // namespace kova3::testing
