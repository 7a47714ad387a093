// The machine facade: driver creation, the per-board mapping of arguments and results, the
// queue count it keeps, the two-axis reset and the board configuration text.
#include "machine/controller_driver.h"

#include <gtest/gtest.h>

#include <functional>

#include "app/globals.h"
#include "config/parameter_set.h"
#include "machine/board_line.h"
#include "machine/kl4m_millrun.h"
#include "machine/millrun_2d.h"

namespace kova3::testing {
namespace {

constexpr const char* kTz = "TZ2K20Millrun 1.05";
constexpr const char* kDsPic = "dsPicMillrun2D 1.02";

// What the board answers while the facade writes the configuration line. Motor X is selected
// once (the two-axis driver selects with "B").
Script ConfigurationScript(int kind, const std::string& serial_reply = "X,16418,4330036*",
                           const std::string& p27_reply = "X,-27\r\n1.8A*") {
  Script script = {{"X", "*"}};
  // ConfigurationTextVariants passes kind 0 for reads after Create, so no select command is played
  // and the queries follow the first exchange directly.
  if (kind != 0) script.push_back({kind == 1 ? "2M" : "1B", "*"});  // 0: X already selected
  // The queries in the order the facade sends them; their replies build the text: 16416 gives
  // Board Type=3, 16417 the -12 ending of SN, 16420 Flags=5, 16419 MRef=7, and the -27 reply gives
  // the part in angle brackets.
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

// Fixture shared by the facade tests: a scripted board on COM5 and the collected log lines;
// TearDown puts back the globals and parameters the facade reads and changes, so no test sees
// another's state.
class FacadeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Copied here and restored in TearDown because ResetBoard writes MicroStepsPerStep back into
    // the parameters.
    saved_ = Params();
    // Log lines are captured so tests can assert that creation logs nothing.
    SetLogLineObserver([this](const std::string& line) { logged_.push_back(line); });
  }
  void TearDown() override {
    // Released first, so the next test's Create does not find a driver left over.
    ReleaseControllerDriver();
    SetLogLineObserver(nullptr);
    Params() = saved_;
    // These values are process-wide and the facade reads them: a leftover QueueCapacity or
    // cQueInUse would shift the next test's queue counts.
    BoardKind = 0;
    QueueCapacity = 0;
    cQueInUse = 0;
  }
  // Creates the driver of `kind` on the line; the two-axis board identifies as `copyright`.
  void Create(int kind, const char* copyright = kTz) {
    // Set before creation because the facade picks the driver by BoardKind.
    BoardKind = kind;
    if (kind != 1) line_.Play({{"-12?", CopyrightReply(copyright)}});
    line_.Play(ConfigurationScript(kind));
    CreateControllerDriver(line_.Com());
    // Reading the configuration here consumes its exchanges before Done checks that the script ran
    // to its end.
    configuration_ = ReportBoardConfiguration();
    ASSERT_TRUE(line_.Done());
    // From here on, Sent() shows only the bytes sent by the operation under test.
    line_.Mark();
  }
  void Expect(const Script& script) {
    // Replies are queued at once and the expected bytes appended, so several Expect calls before
    // one CheckLine must match in their combined order.
    std::string expected;
    for (const Exchange& e : script) expected += e.sent;
    line_.Play(script);
    expected_ += expected;
  }
  void CheckLine() {
    EXPECT_TRUE(line_.Done());
    // Visible makes bytes such as the binary delta in the mapping table readable; an empty
    // expectation requires that nothing at all was sent.
    EXPECT_EQ(Visible(line_.Sent()), Visible(expected_));
  }

  BoardLine line_;
  std::vector<std::string> logged_;
  std::string configuration_;
  std::string expected_;
  ParameterSet saved_;
};

// No -12? reply is queued for kind 1, so an identification attempt during creation would leave
// unexpected bytes and fail Done; BoardType 0 means the board is still unidentified.
TEST_F(FacadeTest, FourAxisCreationDoesNotIdentify) {
  Create(1);
  ASSERT_NE(FourAxisDriver(), nullptr);
  EXPECT_EQ(TwoAxisDriver(), nullptr);
  EXPECT_FALSE(FourAxisDriver()->AutoWaitOnMotionComplete());
  EXPECT_EQ(FourAxisDriver()->BoardType(), 0);
  EXPECT_EQ(FourAxisDriver()->CorvaneRef(), &line_.Com());
  EXPECT_EQ(configuration_, "Board Type=3, SN=B4660-12, Flags=5 <1.8A>, MRef=7");
  EXPECT_TRUE(logged_.empty());
}

TEST_F(FacadeTest, TwoAxisCreationIdentifiesTheBoardFirst) {
  Create(2, kDsPic);
  ASSERT_NE(TwoAxisDriver(), nullptr);
  EXPECT_EQ(FourAxisDriver(), nullptr);
  EXPECT_EQ(TwoAxisDriver()->BoardType(), 1);
  EXPECT_FALSE(TwoAxisDriver()->AutoWaitOnMotionComplete());
  EXPECT_TRUE(logged_.empty());
  ReleaseControllerDriver();
  EXPECT_FALSE(HaveControllerDriver());
  EXPECT_EQ(TwoAxisDriver(), nullptr);
}

TEST_F(FacadeTest, ConfigurationTextVariants) {
  struct Case {
    std::string serial_reply;
    std::string p27_reply;
    std::string text;
  };
  // The default serial 4330036 is 66*65536 + 4660: the upper 16 bits 66 print as the letter B and
  // the lower as 4660, giving SN=B4660-12; likewise 5963775 = 90*65536 + 65535 gives Z65535.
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
  // One driver serves all cases; each pass queues a fresh configuration script and reads the text
  // again.
  Create(1);
  for (const Case& c : cases) {
    // Motor X stays selected after the first time: no "2M" now.
    line_.Play(ConfigurationScript(0, c.serial_reply, c.p27_reply));
    EXPECT_EQ(ReportBoardConfiguration(), c.text);
  }
}

// HighWord shifts as unsigned: -1 by 16 gives 65535 and INT32_MIN by 31 gives 1; a negative count
// returns the value unchanged, and a count of 32 gives 0.
TEST(FacadeHighWord, ShiftsAsUnsigned) {
  EXPECT_EQ(HighWord(-1, 16), 65535);
  EXPECT_EQ(HighWord(0x12345678, 0), 0x12345678);
  EXPECT_EQ(HighWord(-7, -3), -7);
  EXPECT_EQ(HighWord(INT32_MIN, 31), 1);
  EXPECT_EQ(HighWord(256, 4), 16);
  EXPECT_EQ(HighWord(-1, 32), 0);
}

TEST(FacadeRelayWord, LampBitsMoveToTheTwoAxisRelays) {
  // Lamp bits 0 to 4 go to 0x4000, 0x2000, 0x8000, 0x0800 and 0x0400; all five give 0xEC00 =
  // 60416, the 60416D the mapping table expects for SetIOPorts(31) on kind 2.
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
  std::function<std::int32_t()> op;  // returns the result, or 0
  // The exchanges the operation must cause, in order; an empty script asserts that nothing is sent
  // to the board.
  Script script;
  std::int32_t result;
};

// Gives googletest a readable name for each case, since the std::function member cannot be
// printed.
void PrintTo(const MappingCase& c, std::ostream* os) {
  *os << c.name << " on kind " << c.kind;
}

// Each parameter gets a fresh FacadeTest fixture, so every case creates its driver anew with motor
// X selected.
class FacadeMappingTest : public FacadeTest, public ::testing::WithParamInterface<MappingCase> {};

TEST_P(FacadeMappingTest, MapsToTheDriverInUse) {
  const MappingCase& c = GetParam();
  Create(c.kind);
  Expect(c.script);
  EXPECT_EQ(c.op(), c.result);
  CheckLine();
}

// Motor X is selected after creation on both kinds.
// clang-format off
const MappingCase kMappings[] = {
  {"ReportLimitSwitches", 1, [] { return ReportLimitSwitches(); }, {{"6?", "X,6,5*"}}, 5},
  {"ReportLimitSwitches", 2, [] { return ReportLimitSwitches(); }, {{"5?", "X,5,3*"}}, 0xF3},
  {"ReportLimitSwitches all set", 2, [] { return ReportLimitSwitches(); }, {{"5?", "X,5,255*"}}, 0xFF},
  {"ReportLatchedData", 1, [] { return ReportLatchedData(); }, {{"L", "L,17*"}}, 17},
  {"ReportLatchedData bit 4", 2, [] { return ReportLatchedData(); }, {{"L", "L,16*"}}, 1023},
  {"ReportLatchedData other bits", 2, [] { return ReportLatchedData(); }, {{"L", "L,15*"}}, 0},
  {"ReportLatchedData bit 4 among others", 2, [] { return ReportLatchedData(); }, {{"L", "L,48*"}}, 1023},
  {"ReportSlewSwitches", 1, [] { return ReportSlewSwitches(); }, {{"7?", "X,7,9*"}}, 9},
  {"ReportSlewSwitches from TTL", 2, [] { return ReportSlewSwitches(); }, {{"6?", "X,6,31*"}}, 15},
  {"ReportPulsePolarities unidentified", 1, [] { return ReportPulsePolarities(); }, {{"-17?", "X,-17,65*"}}, 65},
  {"ReportPulsePolarities", 2, [] { return ReportPulsePolarities(); }, {}, 0},
  {"ReportNumericSingleValue", 2, [] { return ReportNumericSingleValue(-1); }, {{"-1?", "X,-1,44*"}}, 44},
  {"SetIOPorts 31", 2, [] { SetIOPorts(31); return 0; }, {{"60416D", "*"}}, 0},
  {"SetIOPorts 1", 2, [] { SetIOPorts(1); return 0; }, {{"16384D", "*"}}, 0},
  {"SetIOPorts 0", 2, [] { SetIOPorts(0); return 0; }, {{"0D", "*"}}, 0},
  {"SetIOPorts 31", 1, [] { SetIOPorts(31); return 0; }, {{"31E", "*"}}, 0},
  {"SetIOPorts past a byte", 1, [] { SetIOPorts(0x1FF); return 0; }, {{"255E", "*"}}, 0},
  {"SetIOPortDirections", 1, [] { SetIOPortDirections(); return 0; }, {{"255F", "*"}}, 0},
  {"SetIOPortDirections", 2, [] { SetIOPortDirections(); return 0; }, {{"24576t", "*"}}, 0},
  {"SetPulsePolarities", 1, [] { SetPulsePolarities(65 ^ 0x41); return 0; }, {{"0O", "*"}}, 0},
  {"SetPulsePolarities", 2, [] { SetPulsePolarities(65); return 0; }, {}, 0},
  {"binary delta axis 1", 2, [] { SetAddressMode(false); SetRequestedBinaryDeltaLocation(5, 1); return 0; }, {{"5x", "*"}}, 0},
  {"binary delta axis 3", 2, [] { SetAddressMode(false); SetRequestedBinaryDeltaLocation(7, 3); return 0; }, {{"7y", "*"}}, 0},
  {"binary delta axis 0 absolute", 2, [] { SetRequestedBinaryDeltaLocation(7, 0); return 0; }, {{"7Y", "*"}}, 0},
  {"binary delta identifies first", 1, [] { SetRequestedBinaryDeltaLocation(-1, 2); return 0; },
   {{"-12?", CopyrightReply("KL4MMillrun 2.12")}, {"\xCF\xFF", "*"}}, 0},
  {"ResumeMotors", 1, [] { ResumeMotors(); return 0; }, {{"r", "*"}}, 0},
  {"ResumeMotors restarts", 2, [] { ResumeMotors(); return 0; }, {{"r", "*"}}, 0},
  {"pause and stop", 2, [] { PauseMotors(); StopMotors(); return 0; }, {{"q", "*"}, {"Q", "*"}}, 0},
  {"rates", 1, [] { SetRunRate(1000); SetStopOKRate(5); SetRampRate(500); return 0; },
   {{"1000R", "*"}, {"5K", "*"}, {"500P", "*"}}, 0},
  {"rates", 2, [] { SetRunRate(1000); SetStopOKRate(5); SetRampRate(500); return 0; },
   {{"1000R", "*"}, {"5K", "*"}, {"500P", "*"}}, 0},
  {"SelectMotor", 1, [] { SelectMotor("Y"); return 0; }, {{"4M", "*"}}, 0},
  {"SelectMotor", 2, [] { SelectMotor("Y"); return 0; }, {{"2B", "*"}}, 0},
  {"ResetBoard", 1, [] { ResetBoard(); return 0; }, {{"!", "*"}, {"-12?", CopyrightReply("KL4MMillrun 5.04")}, {"-15?", "X,-15,60000*"}}, 0},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Operations, FacadeMappingTest, ::testing::ValuesIn(kMappings));

// --- the queue count

TEST_F(FacadeTest, QueueInUseFollowsEveryGoAndWait) {
  Create(1);
  // With capacity 15, the G12* reply (12 places free) makes cQueInUse 15 - 12 = 3; I15* from the
  // wait then gives 15 - 15 = 0.
  QueueCapacity = 15;
  // The unidentified four-axis driver learns its type when the first reply is read.
  Expect({{"G", "G12*"},
          {"-12?", CopyrightReply("KL4MMillrun 5.04")},
          {"-15?", "X,-15,60000*"},
          {"h", "I15*"}});
  // This one call sends G and, because the four-axis board is still unidentified, also sends the
  // -12? and -15? queries after reading G12*.
  GoToCurrentRequestedLocation();
  EXPECT_EQ(LastQueueCount(), 12);
  EXPECT_EQ(cQueInUse, 3);
  EXPECT_EQ(IdleWait(250), 0);
  EXPECT_EQ(cQueInUse, 0);
  CheckLine();
}

TEST_F(FacadeTest, QueueInUseOnTheTwoAxisBoard) {
  Create(2);
  // With capacity 31, the D10* answer to G makes 31 - 10 = 21 places in use.
  QueueCapacity = 31;
  Expect({{"G", "D10*"}, {"h", "D0*"}, {"h", "D1*"}});
  GoToCurrentRequestedLocation();
  EXPECT_EQ(cQueInUse, 21);
  // A single IdleWait sends h twice, reading D0* and then D1*; it returns 1 and the count follows
  // the last reply, 31 - 1 = 30.
  EXPECT_EQ(IdleWait(250), 1);
  EXPECT_EQ(cQueInUse, 30);
  CheckLine();
}

// --- the two-axis reset

TEST_F(FacadeTest, TwoAxisResetRoundsTheMicrostepsAndSetsTheCurrent) {
  // Each case holds the microsteps asked for, the motor current, the power of two up to 16 they
  // round down to, and every byte the reset sends.
  struct Case {
    const char* copyright;
    std::int16_t msps;
    std::int16_t current_ma;
    std::int16_t rounded;
    std::string sent;
  };
  // The reset's first command is 16 divided by the rounded value: 12 rounds to 8 and sends 2!, 3
  // rounds to 2 and sends 8!, 0 becomes 1 and sends 16!, and 20 is capped at 16.
  const Case cases[] = {
      {kTz, 12, 1500, 8, "2!-12?3B1500H"},  {kTz, 16, 1000, 16, "1!-12?3B1000H"},
      {kTz, 20, 1000, 16, "1!-12?3B1000H"}, {kTz, 4, 1000, 4, "4!-12?3B1000H"},
      {kTz, 3, 1000, 2, "8!-12?3B1000H"},   {kTz, 0, 1000, 1, "16!-12?3B1000H"},
      {kDsPic, 8, 1500, 8, "2!-12?3B100H"}, {kDsPic, 16, 250, 16, "1!-12?3B25H"},
  };
  for (const Case& c : cases) {
    // A fresh line per case, so each creation identifies against its own peer and the scripts of
    // different cases cannot mix.
    BoardLine line;
    BoardKind = 2;
    line.Play({{"-12?", CopyrightReply(c.copyright)}});
    // No configuration is read here, so only the identification reply is played.
    CreateControllerDriver(line.Com());
    ASSERT_TRUE(line.Done());
    line.Mark();
    // Set after creation: ResetBoard reads these values and writes the rounded microsteps back,
    // which is checked below.
    Params().MicroStepsPerStep = c.msps;
    Params().MotorCurrentMA = c.current_ma;
    // For example, 16 / 8 gives "2".
    const std::string size = std::to_string(16 / c.rounded);
    // After the reset command the board is identified again, then 3B is sent, then the current
    // command taken from the text after B, for example 1500H.
    line.Play({{size + "!", "*"},
               {"-12?", CopyrightReply(c.copyright)},
               {"3B", "*"},
               {c.sent.substr(c.sent.find('B') + 1), "*"}});
    ResetBoard();
    EXPECT_TRUE(line.Done()) << c.msps;
    EXPECT_EQ(line.Sent(), c.sent) << c.msps;
    EXPECT_EQ(Params().MicroStepsPerStep, c.rounded) << c.msps;
    // Released so that the next pass creates a new driver on its new line.
    ReleaseControllerDriver();
  }
}

// --- faults

TEST_F(FacadeTest, DriverAndTransportErrorsPassThroughUnchanged) {
  Create(2);
  // A silent board: the transport's synchronisation error, as the transport raised it.
  line_.Com().SetFastIdleTime(100);
  // Nothing is queued, so the board stays silent; the transport's code 4 error from
  // CorvaneCom.ReadToDone reaches the caller with an empty last response.
  EXPECT_DRIVER_ERROR(ReportLimitSwitches(), 4, "CorvaneCom.ReadToDone",
                      "Failed to synchronize with board", "");
}

TEST_F(FacadeTest, UnknownWaitReplyThroughTheFacade) {
  Create(2);
  QueueCapacity = 31;
  cQueInUse = 7;
  line_.Com().SetIdleTime(3333);
  Expect({{"h", "Z1*"}});
  // The two-axis message also lists 'Dx*', which the four-axis driver's message lacks; the unknown
  // reply is quoted and is also the last response.
  EXPECT_DRIVER_ERROR(IdleWait(250), 4, "Millrun2D.IdleWait",
                      "Failed idle synch with board -- expected 'Ix*', 'Px*', 'Sx', 'Gx*', 'Dx*' "
                      "or 'Ax*', saw Z1*",
                      "Z1*");
  // The idle time set before the wait is unchanged after the error.
  EXPECT_EQ(line_.Com().IdleTime(), 3333);
  EXPECT_EQ(cQueInUse, 7);  // an error leaves the count as it was
  CheckLine();
}

// A plain TEST without the fixture, so it releases any driver itself and sets BoardKind back to 0
// at the end.
TEST(FacadeWithoutDriver, OperationsRaiseInsteadOfCrashing) {
  ReleaseControllerDriver();
  BoardKind = 1;
  try {
    // With no driver, the facade raises a KovaError from ControllerDriver.IdleWait.
    IdleWait(250);
    ADD_FAILURE() << "no error";
  } catch (const KovaError& e) {
    EXPECT_EQ(e.source(), "ControllerDriver.IdleWait");
  }
  BoardKind = 0;
}

}  // namespace
}  // namespace kova3::testing
