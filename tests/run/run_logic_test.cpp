// The run engine's logic against a scripted facade: the plan's figures, motion generation,
// the distance ring and display, the wait loop, pause/restart/abort, the stop sequence, the
// switches and lamps, the run status window's operations, and the refusal of plans the board
// cannot take.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/error.h"
#include "config/number_text.h"
#include "fake_facade.h"
#include "run/plan_check.h"
#include "run/run_control.h"
#include "run_fixture.h"

namespace kova3::testing {
namespace {

using C = RunStatusControl;
using S = SwitchStatusControl;
using Calls = std::vector<std::string>;

// Adds to the run fixture a reset of the scripted facade before each test and helpers to run the
// plan and read back what it sent. Every test of this file and the parameterised and paced tests
// below build on it.
class RunLogicTest : public RunFixture {
 protected:
  void SetUp() override {
    RunFixture::SetUp();
    // Runs after the base setup, so each test starts with an empty record of facade calls and
    // answers.
    Fake().Reset();
  }

  // The lines the plan sent, as (x, y) pairs, from the facade's motion calls.
  struct Line {
    // One line as the board received it: the X and Y distances and the rate in force when its "G"
    // was sent.
    std::int32_t x;
    std::int32_t y;
    // The rate keeps the sign it was sent with, which is negative in every sent command these
    // tests expect.
    std::int32_t rate;
    friend bool operator==(const Line&, const Line&) = default;
  };
  // Rebuilds the sent lines from the facade's motion calls. "R", "X" and "Y" each update the
  // latest value, and each "G" emits one line with whatever values were last seen.
  std::vector<Line> SentLines() const {
    std::vector<Line> out;
    std::int32_t rate = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    for (const std::string& c : Fake().MotionCalls()) {
      // The rate is not cleared at a "G", so the later segments of a split move take the rate that
      // was sent only once before the first.
      if (c[0] == 'R') rate = std::stoi(c.substr(1));
      if (c[0] == 'X') x = std::stoi(c.substr(1));
      if (c[0] == 'Y') y = std::stoi(c.substr(1));
      if (c == "G") out.push_back({x, y, rate});
    }
    return out;
  }

  // Plan only: constants, then the layers into the run's sink, with no segmentation (small
  // shells). Leaves the plan's position where the run leaves it.
  void RunPlan(bool burnish) {
    // Works out the run's constants from the current parameters before the plan is built. The plan
    // reads them through session_.constants.
    PrepareRunConstants(session_.constants, Params());
    // The motion sink sends lines only in a running session. An aborting one sends nothing, as
    // NothingIsSentWhileAborting shows.
    session_.runState = kRunStateRunning;
    MotionSink motion(session_);
    WrapPlan plan(Params(), session_.constants, motion);
    plan.RunLayers(burnish);
    // Copies the plan's layer, wrap and alternation count out, since the plan object ends with
    // this method. currentLayer is then left one past the last layer.
    session_.currentLayer = plan.layer();
    session_.currentWrap = plan.wrap();
    alternateWrapCount_ = plan.alternateWrapCount();
  }
  // The plan's count of alternate wraps from the last RunPlan, kept for
  // AlternationRunsOnAcrossLayers.
  std::int16_t alternateWrapCount_ = 0;

  // A line as the plan hands it, rate already scaled.
  static PlanLine MakeLine(double x, double y, double rate, LineKind kind = LineKind::kMainFirst) {
    // Builds the line directly, so the caller's rate is used as is, with no scaling by RateScale.
    PlanLine line;
    line.x = x;
    line.y = y;
    line.rate = rate;
    line.kind = kind;
    return line;
  }

  // std::nearbyint uses the current rounding mode, which by default sends halves to the even
  // neighbour (2.5 to 2, 3.5 to 4). This matches the rounding that LineRoundsHalvesToEven expects
  // of sent lines.
  static std::int32_t R(double v) { return static_cast<std::int32_t>(std::nearbyint(v)); }
};

// --- run constants and the plan

TEST_F(RunLogicTest, RunConstantsOfTheDefaultShell) {
  // The default parameter set's figures. The doubles are checked to the last bit, so a change in
  // the order of arithmetic can break them.
  PrepareRunConstants(session_.constants, Params());
  EXPECT_DOUBLE_EQ(session_.constants.WheelFactor, 1.0);
  EXPECT_EQ(session_.constants.lStartStopRate, 80);
  EXPECT_EQ(session_.constants.lRampRate, 8000);
  EXPECT_DOUBLE_EQ(session_.constants.RateScale, 10.0);
  EXPECT_DOUBLE_EQ(session_.constants.zA,
                   3251.5483964654327);  // with pi written as 3.14159265358979
  EXPECT_DOUBLE_EQ(session_.constants.InchesPerStep, 0.0039250000000000005);
  EXPECT_DOUBLE_EQ(session_.constants.SlopeFactor, 1.1033779189624915);
  EXPECT_DOUBLE_EQ(session_.constants.PoleAdvanceFraction, 0.1);
  // With no wheel angle the slope factor becomes exactly 1.0, as the next expectation checks.
  Params().WheelAngle = 0;
  Params().StartStopRate = 5.99;  // Int takes the largest integer not above
  PrepareRunConstants(session_.constants, Params());
  EXPECT_DOUBLE_EQ(session_.constants.SlopeFactor, 1.0);
  EXPECT_EQ(session_.constants.lStartStopRate, 95);
}

// On a board of kind 2 the micro steps become the largest power of two not above the value, at
// most 16 and at least 1. So 15 and 12 give 8, 7 gives 4, 40 gives 16, and 0 and -3 give 1.
TEST_F(RunLogicTest, TwoAxisBoardRoundsMicroStepsInTheParameterSet) {
  struct Case {
    std::int16_t in;
    std::int16_t out;
  };
  Fake().kind = 2;
  for (const Case c : {Case{40, 16}, Case{16, 16}, Case{15, 8}, Case{12, 8}, Case{7, 4}, Case{4, 4},
                       Case{3, 2}, Case{2, 2}, Case{1, 1}, Case{0, 1}, Case{-3, 1}}) {
    Params().MicroStepsPerStep = c.in;
    RoundMicroSteps(Params(), &TheFakeMachine());
    EXPECT_EQ(Params().MicroStepsPerStep, c.out) << c.in;
  }
  // A board of kind 1 keeps a value that is not a power of two.
  Fake().kind = 1;
  Params().MicroStepsPerStep = 12;
  RoundMicroSteps(Params(), &TheFakeMachine());
  EXPECT_EQ(Params().MicroStepsPerStep, 12);
}

// Four small layers whose order is interval lines, third-axis group and pole advance. A one-inch
// shell keeps every line within one segment, so each line sent is one "G".
TEST_F(RunLogicTest, LayerOrderWithIntervalsThirdAxisGroupAndPoleAdvance) {
  Params().ShellDiameter = 1;  // zA about 542: no segments
  Params().TotalLayerCount = 4;
  Params().MainRepeatCount = 2;
  Params().ThirdAxisRepeatCount = 1;
  Params().PoleAdvancePercent = 10;
  Params().AScaleAdjustPerLayer = 0;
  RunPlan(false);
  const std::vector<Line> lines = SentLines();
  // Layer 1 has 2 wraps of 2 lines. Layer 2 has an interval plus 4, and layer 4 the same. Layer 3
  // has a third-axis wrap of 2 lines, a clean-up line and 4 main lines. That gives 4 + 5 + 7 + 5,
  // with layer 3 at indexes 9 to 15.
  ASSERT_EQ(lines.size(), 4u + 5u + 7u + 5u);
  const double a = session_.constants.zA;
  const double b = a / Params().PoleDiameter;
  const double c = Params().TapeSpacing * b;
  // The first main line has equal X and −Y, so each axis carries 1/√2 of the line. Its rate is
  // MAINRATESTANDARDINTERVAL 387 times RateScale 10 times 1/√2, about 2736.
  const std::int32_t mainFirst = R(387 * 10 / std::sqrt(2.0));
  // Layer 1: two main wraps.
  EXPECT_EQ(lines[0], (Line{R(a), R(-a), -mainFirst}));
  // The second line of a wrap goes b along X and −c along Y. Its rate is 3270 times c's share of
  // the line's length, the axis the test takes as the faster one.
  EXPECT_EQ(lines[1], (Line{R(b), R(-c), -R(c * 3270 / std::sqrt(b * b + c * c))}));
  // Layer 2: the main interval line first.
  const double d = 0.262 * a;
  // d is the main interval, 26.2 percent of zA. That matches the default
  // MAININTERVALSCALEPERCENT=26.2 named in the range error below.
  EXPECT_EQ(lines[4], (Line{R(d), R(-d), -R(387 * 10 / std::sqrt(2.0))}));
  // Layer 3: third-axis wrap, clean-up line, then main wraps whose first line is advanced.
  const double t = a * 0.8765;
  EXPECT_EQ(lines[9].x, R(t));
  // Index 11 is the clean-up line that follows the third-axis wrap.
  EXPECT_EQ(lines[11].x, R(0.0623529 * a));
  // With POLEADVANCEPERCENT=10, layer 3's multiplier is 3 × 0.1 + 1 = 1.3, as the log line below
  // records.
  EXPECT_EQ(lines[12].x, R(a * 1.3));
  EXPECT_EQ(lines[14].x, R(a)) << "only the first wrap of the group carries the pole advance";
  // Layer 4: interval, plain wraps.
  EXPECT_EQ(lines[16].x, R(d));
  EXPECT_EQ(lines[17].x, R(a));
  EXPECT_TRUE(Logged("   zThisPoleAdvanceMultiplier set to 1.3"));
  EXPECT_EQ(session_.currentLayer, 5)
      << "left one past the last layer, as a counted loop leaves it";
}

TEST_F(RunLogicTest, PoleAdvanceLengthensOnlyLayersThatFollowAThirdAxisGroup) {
  Params().ShellDiameter = 1;
  Params().TotalLayerCount = 6;
  Params().MainRepeatCount = 1;
  Params().ThirdAxisRepeatCount = 1;
  Params().PoleAdvancePercent = 5;
  Params().AScaleAdjustPerLayer = 10;
  RunPlan(false);
  const std::vector<Line> lines = SentLines();
  // Per layer: 2 main lines; + 1 interval (2, 4, 5) or + 3 third-axis lines (3, 6).
  const std::vector<std::size_t> firstMain = {0, 3, 8, 11, 14, 19};
  // Layer 3's first main line is 1.2 × zA × 1.15 and layer 6's is 1.5 × zA × 1.3. Every other
  // layer's is just (layer − 1) × 0.1 + 1 times zA.
  for (int layer = 1; layer <= 6; ++layer) {
    const double scaled = ((layer - 1) * 0.1 + 1) * session_.constants.zA;
    const double advance = layer % 3 == 0 ? layer * 0.05 + 1 : 1.0;
    EXPECT_EQ(lines[firstMain[static_cast<std::size_t>(layer - 1)]].x, R(scaled * advance))
        << "layer " << layer;
  }
  EXPECT_EQ(lines.size(), 21u);
}

// With LAYERPATTERN=1 the second line of each wrap swaps its axes, (b, −c) then (c, −b).
TEST_F(RunLogicTest, AlternationRunsOnAcrossLayers) {
  Params().ShellDiameter = 1;
  Params().TotalLayerCount = 2;
  Params().MainRepeatCount = 3;
  Params().LayerPattern = 1;
  Params().AScaleAdjustPerLayer = 0;
  RunPlan(false);
  const std::vector<Line> lines = SentLines();
  // Layer 2 starts with its interval at index 6, so its second lines are 8, 10 and 12.
  ASSERT_EQ(lines.size(), 6u + 1u + 6u);
  const std::int32_t b = R(session_.constants.zA / Params().PoleDiameter);
  const std::int32_t c = R(Params().TapeSpacing * (session_.constants.zA / Params().PoleDiameter));
  EXPECT_EQ(std::vector<std::int32_t>({lines[1].x, lines[1].y, lines[3].x, lines[3].y, lines[5].x,
                                       lines[5].y, lines[8].x, lines[8].y}),
            std::vector<std::int32_t>({b, -c, c, -b, b, -c, c, -b}));
  // Three wraps in each of two layers, all counted.
  EXPECT_EQ(alternateWrapCount_, 6);
}

// With no layers nothing reaches the facade and no layer is logged. With no main wraps only the
// interval and third-axis lines remain.
TEST_F(RunLogicTest, EmptyLayerAndWrapCounts) {
  Params().ShellDiameter = 1;
  Params().TotalLayerCount = 0;
  RunPlan(false);
  EXPECT_TRUE(Fake().MotionCalls().empty());
  EXPECT_EQ(Count("Starting layer "), 0);

  // Layer 1 has no main wraps, so sends nothing. Layer 2 sends only its interval. Layer 3 sends a
  // third-axis wrap of two lines and its clean-up line.
  Params().TotalLayerCount = 3;
  Params().MainRepeatCount = 0;
  Params().ThirdAxisRepeatCount = 1;
  RunPlan(false);
  // Layer 2: main interval; layer 3: one third-axis wrap and its clean-up line.
  EXPECT_EQ(SentLines().size(), 1u + 3u);
}

// A burnish pass over a three-layer shell runs BURNISHLAYERCOUNT layers (5) and raises RateScale
// from 10 to 11. A two-layer shell keeps its own 2 layers and the rate of 10.
TEST_F(RunLogicTest, BurnishRaisesTheRateOnlyAboveTwoLayers) {
  Params().ShellDiameter = 1;
  Params().MainRepeatCount = 1;
  Params().TotalLayerCount = 3;
  Params().BurnishLayerCount = 5;
  RunPlan(true);
  EXPECT_EQ(Count("Starting layer "), 5);
  // The raised scale reaches the sent rate: the first line goes at −387 × 11 / √2.
  EXPECT_DOUBLE_EQ(session_.constants.RateScale, 11.0);
  EXPECT_EQ(SentLines()[0].rate, -R(387 * 11 / std::sqrt(2.0)));

  // Cleared so that Count and SentLines see only the second run.
  log_.clear();
  Fake().Reset();
  Params().TotalLayerCount = 2;
  RunPlan(true);
  EXPECT_EQ(Count("Starting layer "), 2);
  EXPECT_DOUBLE_EQ(session_.constants.RateScale, 10.0);
  EXPECT_EQ(SentLines()[0].rate, -R(387 * 10 / std::sqrt(2.0)));
}

// Layer n is scaled by (n − 1) times the per-layer fraction plus 1. With the default 10 percent,
// layer 3 is 1.2 × zA.
TEST_F(RunLogicTest, PerLayerIncreaseScalesLaterLayers) {
  Params().ShellDiameter = 1;
  Params().TotalLayerCount = 3;
  Params().MainRepeatCount = 0;
  RunPlan(false);
  const int at = Find("Starting layer 3, zAScaled for layer is ");
  ASSERT_GE(at, 0);
  // 40 is the length of the log prefix for a one-digit layer number. The number that follows is
  // read as a double.
  const std::string value = log_[static_cast<std::size_t>(at)].substr(40);
  EXPECT_DOUBLE_EQ(std::stod(value), 1.2 * session_.constants.zA);
}

// --- motion generation

TEST_F(RunLogicTest, LineRoundsHalvesToEvenAndRatesTheFastestAxis) {
  // Rate scale 1 and slope factor 2 isolate the rounding and the rate of the fastest axis. Each
  // case's rate is the fastest axis's share of the requested rate: for (3, −4) the length is 5, so
  // 4 × 10 / 5 = 8.
  session_.runState = kRunStateRunning;
  session_.constants.RateScale = 1;
  session_.constants.SlopeFactor = 2;
  struct Case {
    double x, y, rate;
    Calls motion;
  };
  // The fourth line rounds to 0, 0 but is still sent, with a rate taken from its unrounded
  // figures.
  const std::vector<Case> cases = {
      {2.5, 3.5, 10, {"R-8", "X2", "Y4", "G"}},     // len 4.30, fastest 3.5 * 10 / 4.30
      {-2.5, 0.4, 10, {"R-10", "X-2", "Y0", "G"}},  // fastest axis x
      {3, -4, 10, {"R-8", "X3", "Y-4", "G"}},
      {0.2, 0.1, 10, {"R-9", "X0", "Y0", "G"}},  // below half a step: sent as 0, 0
  };
  for (const Case& c : cases) {
    Fake().Reset();
    SendLine(session_, MakeLine(c.x, c.y, c.rate));
    EXPECT_EQ(Fake().MotionCalls(), c.motion) << c.x << "," << c.y;
  }
  // Each line adds |x| times the slope factor of 2, including the 0.2 of the line that was sent as
  // 0, 0.
  EXPECT_DOUBLE_EQ(session_.tapeTotal, (2.5 + 2.5 + 3 + 0.2) * 2);
  // "Real distance=6" is the 3 along X times the slope factor of 2.
  EXPECT_TRUE(
      Logged("     Line Delta X=3, Delta Y=-4, Requested Rate=10, Fastest Motor rate=8, "
             "Real distance=6"));
}

// A line of no length makes no facade call at all, not even a rate, and is only logged.
TEST_F(RunLogicTest, ZeroLengthLineIsIgnored) {
  session_.runState = kRunStateRunning;
  SendLine(session_, MakeLine(0, 0, 100));
  EXPECT_TRUE(Fake().calls.empty());
  EXPECT_TRUE(Logged("     Seek distance of 0 requested: ignoring...."));
}

TEST_F(RunLogicTest, NothingIsSentWhileAborting) {
  session_.runState = kRunStateAborting;
  SendLine(session_, MakeLine(100, 100, 100));
  EXPECT_TRUE(Fake().calls.empty());
}

// 3e9 is above the 32-bit limit of 2147483647, so the line is refused before any part of it goes
// out.
TEST_F(RunLogicTest, LineBeyondTheBoardsRangeDuringARunIsAnErrorAndNothingIsSent) {
  // Reachable only when the plan changed after the run's check (a huge "Set % Increase").
  session_.runState = kRunStateRunning;
  session_.constants.RateScale = 1;
  // FAIL runs only if SendLine returns without throwing, so the catch below has to see the error.
  try {
    SendLine(session_, MakeLine(3e9, -3e9, 100, LineKind::kMainInterval));
    FAIL() << "expected an error";
  } catch (const KovaError& e) {
    // The error carries code 40, the sending method's name, and a text naming the layer and the
    // parameters that shape line lengths.
    EXPECT_EQ(e.number(), ErrorNumberForCode(40));
    EXPECT_EQ(e.source(), "Kova3.LineMove");
    EXPECT_EQ(e.description(),
              "A line of layer 0 would send an X distance of 3000000000, beyond the 32-bit range "
              "of the board's commands; nothing of it was sent. Check SHELLDIAMETER=6, "
              "DISTSCALEFACTOR=10.78125, A_SCALE_ADJUST_PER_LAYER=10, "
              "MAININTERVALSCALEPERCENT=26.2, MAINRATESTANDARDINTERVAL=387");
  }
  EXPECT_TRUE(Fake().calls.empty());
}

// SendMove with no segmentation needed sends one R, X, Y and G. A longer move sends R once and
// then X, Y and G for each segment.
TEST_F(RunLogicTest, LongMovesAreSplitIntoSegmentsWithTheRateSentOnce) {
  session_.runState = kRunStateRunning;
  struct Case {
    std::int32_t x, y;
    Calls motion;
  };
  // −5000 is split as −1666, −1667 and −1667, which add back to exactly −5000. The Y of 3000 goes
  // evenly as 1000 per segment.
  const std::vector<Case> cases = {
      {2047, -3, {"R-500", "X2047", "Y-3", "G"}},
      {2048, 0, {"R-500", "X1024", "Y0", "G", "X1024", "Y0", "G"}},
      {0, -4092, {"R-500", "X0", "Y-1364", "G", "X0", "Y-1364", "G", "X0", "Y-1364", "G"}},
      {-5000,
       3000,
       {"R-500", "X-1666", "Y1000", "G", "X-1667", "Y1000", "G", "X-1667", "Y1000", "G"}},
  };
  for (const Case& c : cases) {
    Fake().Reset();
    // The last argument is the move's tape length, spread over its segments.
    SendMove(session_, c.x, c.y, 500, 1.0);
    EXPECT_EQ(Fake().MotionCalls(), c.motion) << c.x << "," << c.y;
  }
  EXPECT_TRUE(
      Logged("     PATCH: Breaking the 5000 length move up into 3 segments, for total "
             "move of lX=-5000, lY=3000"));
  // The rate of the last move is kept for the stop sequence's slow-down.
  EXPECT_EQ(session_.zLastRate, 500);
}

// An abort during a move stops the remaining segments from going out.
TEST_F(RunLogicTest, AbortDuringTheThirdOfFiveSegmentsStopsTheMove) {
  session_.runState = kRunStateRunning;
  int goes = 0;
  // AbortRun is called from inside the third "G", as a click during the send would be.
  Fake().onCall = [&](const std::string& call) {
    if (call == "G" && ++goes == 3) AbortRun(session_);
  };
  // 10000 steps in five segments with 50 units of tape, 10 per segment.
  SendMove(session_, 10000, 0, 500, 50.0);
  EXPECT_EQ(goes, 3);
  // Three segments went out, so 3 × 10 = 30 units of tape are counted and the last two are not.
  EXPECT_DOUBLE_EQ(session_.tapeTotal, 30.0);
  EXPECT_EQ(session_.runState, kRunStateAborting);
  EXPECT_EQ(runStatus_.Caption(C::kBtnAbort), 704);
}

// With a queue of 32 places the ring has entries 0 to 64.
TEST_F(RunLogicTest, RingRepeatsTheNewestAndMapsTheQueueToTheEntryReached) {
  TheFakeMachine().SetQueueCapacity(32);
  ResetDistanceRing(session_);
  ASSERT_EQ(session_.ring.last, 64);
  ASSERT_EQ(session_.ring.entries.size(), 65u);
  session_.ring.next = 63;
  // Entry 63, then entry 64, which is the last, so next wraps to 0. Entry 0 is then filled with a
  // copy of the newest distance, 640.
  InsertDistance(session_, 630, 5, 1);
  InsertDistance(session_, 640, 5, 2);
  EXPECT_EQ(session_.ring.next, 0);
  EXPECT_DOUBLE_EQ(session_.ring.entries[0].distance, 640);  // repeats the newest
  struct Case {
    std::int16_t inUse, index;
    double distance;
  };
  // The entry reached is next minus the places still in use, wrapping over the 65 entries. 0 in
  // use gives 0, 1 gives 64 and 2 gives 63.
  for (const Case c : {Case{0, 0, 640}, Case{1, 64, 640}, Case{2, 63, 630}}) {
    TheFakeMachine().SetInUse(c.inUse);
    EXPECT_EQ(ReachedEntryIndex(session_), c.index) << c.inUse;
    EXPECT_DOUBLE_EQ(ExtractDistance(session_), c.distance);
  }
  EXPECT_EQ(session_.ring.lastShownNext, 0);
  EXPECT_EQ(session_.ring.lastShownQueue, 2);
  EXPECT_TRUE(Logged("Extracting distance 630 from entry 63; idNextDistance = 0, cQueInUse = 2"));
  EXPECT_TRUE(Logged("Inserting distance 640 on layer 5 wrap 2 as entry 64"));
  // A negative count in use must still map to an index within the ring.
  TheFakeMachine().SetInUse(-3);  // a board reporting more places than at its reset
  const std::int16_t i = ReachedEntryIndex(session_);
  EXPECT_TRUE(i >= 0 && i <= session_.ring.last) << i;
}

TEST_F(RunLogicTest, TapeShownInFeetOrMetersWithOneDecimal) {
  session_.constants.InchesPerStep = 0.5;
  // With the queue empty the entry just inserted is the one reached.
  InsertDistance(session_, 2000, 3, 4);  // 1000 inches reached (empty queue)
  UpdateRunDisplay(session_);
  EXPECT_EQ(runStatus_.Text(C::kLblStepTotal), "83.3");
  EXPECT_EQ(runStatus_.Text(C::kLblLayerTotal), "3");
  EXPECT_EQ(runStatus_.Text(C::kLblWrapValue), "4");
  // Ticking the box also stores the choice in the parameters and changes the units caption.
  RunStatusShowAsMetersClick(session_, true);
  EXPECT_EQ(Params().ShowDistanceAsMeters, 1);
  EXPECT_EQ(runStatus_.Caption(C::kLblTapeUnits), 709);
  EXPECT_EQ(runStatus_.Text(C::kLblStepTotal), "25.4");
  RunStatusShowAsMetersClick(session_, false);
  EXPECT_EQ(runStatus_.Caption(C::kLblTapeUnits), 710);
  // One decimal, rounded half up (0.25 to 0.3), with groups of three. A rounding carry goes on
  // into the groups, so 999.96 becomes "1,000.0".
  for (const auto& [value, text] :
       std::vector<std::pair<double, std::string>>{{0, "0.0"},
                                                   {0.25, "0.3"},
                                                   {-2, "-2.0"},
                                                   {1234.56, "1,234.6"},
                                                   {999.96, "1,000.0"},
                                                   {1234567.8, "1,234,567.8"}}) {
    EXPECT_EQ(TapeFigureText(store_, value), text) << value;
  }
  // The operator's regional format, as the per-layer increase box shows its number.
  store_.SetRegionalDecimalPoint(',');
  // The separators come from the store, so the decimal point and group mark can be any text, even
  // a multi-byte one.
  store_.SetRegionalGroupSeparator(".");
  UpdateRunDisplay(session_);
  EXPECT_EQ(runStatus_.Text(C::kLblStepTotal), "83,3");
  EXPECT_EQ(TapeFigureText(store_, 1234567.8), "1.234.567,8");
  store_.SetRegionalGroupSeparator("\u202F");  // a narrow no-break space
  EXPECT_EQ(TapeFigureText(store_, -1234.56), "-1\u202F234,6");
  Params().AScaleAdjustPerLayer = 7.5;
  RunStatusLoadLabels(session_);
  // The edit box shows the per-layer percent in the same regional format.
  EXPECT_EQ(runStatus_.Text(C::kEdtLayerIncreasePercent2), "7,5");
}

// --- the wait loop, pause, restart, abort

TEST_F(RunLogicTest, WaitLoopResults) {
  // Each case feeds the facade's answers in order. Below 0 means keep waiting, 3 reports a pause,
  // and 4 and 7 end in an abort. Without untilIdle the first answer of 0 or more is returned; with
  // it the wait goes on to the 0.
  struct Case {
    std::vector<std::int32_t> results;
    bool untilIdle;
    std::int32_t expected;
    std::int16_t state;
  };
  const std::vector<Case> cases = {
      {{-1, -1, 1}, false, 1, kRunStateRunning}, {{-1, 2}, false, 2, kRunStateRunning},
      {{1, 2, 0}, true, 0, kRunStateRunning},    {{3}, true, -1, kRunStatePaused},
      {{4}, false, -1, kRunStateAborting},       {{7}, true, -1, kRunStateAborting},
  };
  // The run state and lamps are set afresh for each case, since a pause or abort case leaves them
  // changed.
  for (const Case& c : cases) {
    Fake().Reset();
    session_.runState = kRunStateRunning;
    session_.lampMode = kLampsRunning;
    Fake().idleWaitResults.assign(c.results.begin(), c.results.end());
    EXPECT_EQ(PollWaitForMotorIdle(session_, c.untilIdle), c.expected) << c.results.front();
    EXPECT_EQ(session_.runState, c.state) << c.results.front();
    // Every answer given is consumed, so the loop asked exactly as many times as the script
    // planned.
    EXPECT_TRUE(Fake().idleWaitResults.empty());
  }
  EXPECT_TRUE(
      Logged("PollWaitForMotorIdle wait has detected being in pause state - returning "
             "'-1' to abort higher level code"));
  EXPECT_TRUE(
      Logged("PollWaitForMotorIdle wait has detected being in abort state - IdleWait reported 7"));
  // An aborting run returns −1 at once, without asking the board.
  session_.runState = kRunStateAborting;
  Fake().Reset();
  EXPECT_EQ(PollWaitForMotorIdle(session_, false), -1);
  EXPECT_TRUE(Fake().calls.empty()) << "an aborting run does not poll";
}

// The pause and restart buttons share one click handler, which acts on the run state. The board is
// paused before the lamps change, and resumed before they change back.
TEST_F(RunLogicTest, PauseRestartAndAbortFromTheButtons) {
  // Idle: the request is only logged, and nothing is sent.
  PauseRun(session_);
  EXPECT_TRUE(Logged("Pause request ignored, since not in run state"));
  session_.runState = kRunStateRunning;
  // The pause clears only the PAUSE bit from the switch word and keeps START.
  session_.switchWord = kSwitchPause | kSwitchStart;
  RunStatusPauseOrRestartClick(session_);
  EXPECT_EQ(session_.runState, kRunStatePaused);
  EXPECT_EQ(session_.stateBeforePause, kRunStateRunning);
  EXPECT_EQ(session_.switchWord, kSwitchStart);
  EXPECT_TRUE(session_.showsRestart);
  EXPECT_EQ(runStatus_.Caption(C::kBtnPauseOrRestart), 707);
  EXPECT_EQ(session_.lampMode, kLampsPaused);
  // 21 is the lamp word of mode 4, as LampWordsByPhase shows.
  EXPECT_EQ(Fake().calls, (Calls{"PauseMotors", "SetIOPorts(21)"}));
  EXPECT_TRUE(Logged("Pause requested: old state number = 1"));

  // Clicked again while paused, the handler restarts the run. Restart clears the whole switch word
  // and sends lamp word 22, which is mode 3.
  Fake().Reset();
  RunStatusPauseOrRestartClick(session_);
  EXPECT_EQ(session_.runState, kRunStateRunning);
  EXPECT_EQ(session_.switchWord, 0);
  EXPECT_FALSE(session_.showsRestart);
  EXPECT_EQ(runStatus_.Caption(C::kBtnPauseOrRestart), 706);
  ASSERT_GE(Fake().calls.size(), 3u);
  EXPECT_EQ(Calls(Fake().calls.begin(), Fake().calls.begin() + 2),
            (Calls{"ResumeMotors", "SetIOPorts(22)"}));
  // Restart then waits in its own loop, which ends with a poll of the queue.
  EXPECT_EQ(Fake().calls.back(), "PollQueue(250)=0") << "restart waits in its own loop";
  EXPECT_TRUE(Logged("Restart requested while in pause state: recoving state to number = 1"));
  EXPECT_TRUE(Logged("... restart is now returning to run state..."));
  RestartRun(session_);
  EXPECT_TRUE(Logged("Restart ignored since state is not paused - state value is 1"));

  // A pause taken during the stop sequence returns to stopping, with the stopping lamps (word 16,
  // mode 5).
  session_.runState = kRunStatePaused;
  session_.stateBeforePause = kRunStateStopping;
  Fake().Reset();
  RestartRun(session_);
  EXPECT_EQ(session_.runState, kRunStateStopping);
  EXPECT_EQ(Fake().calls[1], "SetIOPorts(16)");
  EXPECT_TRUE(Logged("... restart is now returning to stop state..."));

  // Aborting while paused sends only PauseMotors and disables both buttons.
  session_.runState = kRunStatePaused;
  Fake().Reset();
  RunStatusAbortClick(session_);
  EXPECT_EQ(session_.runState, kRunStateAborting);
  EXPECT_EQ(Fake().calls, (Calls{"PauseMotors"}));
  EXPECT_EQ(runStatus_.Caption(C::kBtnAbort), 704);
  EXPECT_FALSE(runStatus_.Enabled(C::kBtnAbort));
  EXPECT_FALSE(runStatus_.Enabled(C::kBtnPauseOrRestart));
  Fake().Reset();
  // Neither the aborting nor the idle state sends anything on a second abort.
  AbortRun(session_);
  session_.runState = kRunStateIdle;
  AbortRun(session_);
  EXPECT_TRUE(Fake().calls.empty()) << "no abort while aborting or idle";
}

// The switch word from the facade is active low: a bit cleared from 0xF is a closed switch.
TEST_F(RunLogicTest, SwitchesInTheWaitLoopPauseRestartAndAbort) {
  session_.runState = kRunStateRunning;
  session_.lampMode = kLampsRunning;
  // STOP closed while running only pauses. This wait still returns the board's answer of 1.
  Fake().slew = 0xF & ~kSwitchStop;  // STOP closed while running: pause
  Fake().idleWaitResults = {1};
  EXPECT_EQ(PollWaitForMotorIdle(session_, false), 1);
  EXPECT_EQ(session_.runState, kRunStatePaused);

  // Paused, STOP still closed: no abort until the board has reported the pause in this wait.
  Fake().idleWaitResults = {3, 3};
  // The counter would open all but START at the third read, but only two reads happen. The abort
  // comes on the second pass, once the board's pause report has been seen.
  int reads = 0;
  Fake().onCall = [&](const std::string& call) {
    if (call == "ReportSlewSwitches" && ++reads == 3) Fake().slew = 0xF & ~kSwitchStart;
  };
  // Pass 1: STOP, not yet confirmed; board says paused. Pass 2: STOP, confirmed: abort.
  EXPECT_EQ(PollWaitForMotorIdle(session_, false), -1);
  EXPECT_EQ(session_.runState, kRunStateAborting);
  EXPECT_EQ(reads, 2);

  // Paused, START closed: restart.
  Fake().Reset();
  // Paused with START closed, the loop restarts the run and returns 0. The facade opens the
  // switches at ResumeMotors so that the press is not seen again.
  session_.runState = kRunStatePaused;
  session_.lampMode = kLampsPaused;
  session_.switchWord = 0;
  Fake().slew = 0xF & ~kSwitchStart;
  Fake().onCall = [&](const std::string& call) {
    if (call == "ResumeMotors") Fake().slew = 0xF;
  };
  EXPECT_EQ(PollWaitForMotorIdle(session_, false), 0);
  EXPECT_EQ(session_.runState, kRunStateRunning);
  EXPECT_EQ(session_.lampMode, kLampsRunning);
}

// The pumps between the board's answers run the click handler, so a pause and a restart clicked
// there take effect inside one wait.
TEST_F(RunLogicTest, ButtonClickedDuringTheWaitActsBetweenMoves) {
  session_.runState = kRunStateRunning;
  session_.lampMode = kLampsRunning;
  Fake().idleWaitResults = {-1, -1, -1, 1};
  windows_.onPump = [&] {
    if (windows_.pumps == 2) RunStatusPauseOrRestartClick(session_);
    if (windows_.pumps == 3) RunStatusPauseOrRestartClick(session_);
  };
  // The run ends running again, and the wait returns 0 rather than the board's 1.
  EXPECT_EQ(PollWaitForMotorIdle(session_, false), 0);
  EXPECT_EQ(session_.runState, kRunStateRunning);
  EXPECT_TRUE(Logged("Pause requested: old state number = 1"));
  EXPECT_TRUE(Logged("... restart is now returning to run state..."));
}

// The operator's hands over the passes of the wait loop (counted by its pumps): switches closed
// and opened, buttons clicked. A switch stays closed until the script opens it, over as many
// passes as a real press lasts (a second is hundreds of passes).
struct Hand {
  // kClose and kOpen change the held switch bits; kClickPause clicks the pause button.
  enum What { kClose, kOpen, kClickPause };
  // The pump count at which the hand acts.
  int pass;
  What what;
  // The switch bits to close or open. A click does not use them.
  std::int16_t bits = 0;
};

struct HeldSwitchCase {
  const char* name;
  std::vector<Hand> hands;
  // Each pause or resume is written as "PauseMotors@4", with the pump count at which it was sent.
  Calls expected;  // the board's pauses and resumes, with the pass that sent them
  std::int32_t result;
  std::int16_t state;
};

// Lets googletest print a case by its name.
void PrintTo(const HeldSwitchCase& c, std::ostream* os) {
  *os << c.name;
}

class HeldSwitchTest : public RunLogicTest, public ::testing::WithParamInterface<HeldSwitchCase> {};

// A switch already held when the run state changes must not act until it is let go and pressed
// again. The abort at pass 60 ends any run that a case leaves paused.
TEST_P(HeldSwitchTest, ActsOnlyOnAPressThatBeginsInTheStateItChanges) {
  const HeldSwitchCase& c = GetParam();
  session_.runState = kRunStateRunning;
  session_.lampMode = kLampsRunning;
  Fake().reportsPause = true;
  Fake().idleWaitResults.assign(12, -1);  // running passes with the queue full, then idle
  // The held switches, which stay closed across passes until a kOpen clears them.
  std::int16_t closed = 0;
  windows_.onPump = [&] {
    for (const Hand& h : c.hands) {
      if (h.pass != windows_.pumps) continue;
      if (h.what == Hand::kClose) closed = static_cast<std::int16_t>(closed | h.bits);
      if (h.what == Hand::kOpen) closed = static_cast<std::int16_t>(closed & ~h.bits);
      if (h.what == Hand::kClickPause) RunStatusPauseOrRestartClick(session_);
    }
    // Written on every pump, so the board's switch report follows the held set.
    Fake().slew = 0xF & ~closed;
    if (windows_.pumps == 60) RunStatusAbortClick(session_);  // a run stuck in a pause ends here
  };
  Calls seen;
  // Only pauses and resumes are recorded, and the pass is the pump count when each was sent.
  Fake().onCall = [&](const std::string& call) {
    if (call == "PauseMotors" || call == "ResumeMotors") {
      seen.push_back(call + "@" + std::to_string(windows_.pumps));
    }
  };
  EXPECT_EQ(PollWaitForMotorIdle(session_, false), c.result);
  EXPECT_EQ(seen, c.expected);
  EXPECT_EQ(session_.runState, c.state);
}

// In each case a START or PAUSE already held when the state changes is ignored. START held at a
// pause does not restart, and PAUSE held across a restart does not pause again. A fresh press
// after letting go acts. STOP pauses and then aborts, which pauses the board a second time.
INSTANTIATE_TEST_SUITE_P(
    Panel, HeldSwitchTest,
    ::testing::Values(
        HeldSwitchCase{"StartHeldThenPauseButton",
                       {{1, Hand::kClose, kSwitchStart},
                        {4, Hand::kClickPause},
                        {8, Hand::kOpen, kSwitchStart},
                        {12, Hand::kClose, kSwitchStart},
                        {14, Hand::kOpen, kSwitchStart}},
                       {"PauseMotors@4", "ResumeMotors@12"},
                       0,
                       kRunStateRunning},
        HeldSwitchCase{"StartHeldThenPauseSwitch",
                       {{1, Hand::kClose, kSwitchStart},
                        {4, Hand::kClose, kSwitchPause},
                        {6, Hand::kOpen, kSwitchPause},
                        {8, Hand::kOpen, kSwitchStart},
                        {12, Hand::kClose, kSwitchStart},
                        {14, Hand::kOpen, kSwitchStart}},
                       {"PauseMotors@4", "ResumeMotors@12"},
                       0,
                       kRunStateRunning},
        // STOP pauses, and once the board has reported the pause, aborts (pausing again).
        HeldSwitchCase{"StartHeldThenStop",
                       {{1, Hand::kClose, kSwitchStart},
                        {4, Hand::kClose, kSwitchStop},
                        {6, Hand::kOpen, kSwitchStop}},
                       {"PauseMotors@4", "PauseMotors@5"},
                       -1,
                       kRunStateAborting},
        HeldSwitchCase{"PauseHeldAcrossARestart",
                       {{3, Hand::kClose, kSwitchPause},
                        {8, Hand::kClose, kSwitchStart},
                        {9, Hand::kOpen, kSwitchStart},
                        {14, Hand::kOpen, kSwitchPause}},
                       {"PauseMotors@3", "ResumeMotors@8"},
                       0,
                       kRunStateRunning},
        // A START pressed and let go while running is not kept for a later pause.
        HeldSwitchCase{"StartPressedWhileRunningThenPauseButton",
                       {{2, Hand::kClose, kSwitchStart},
                        {3, Hand::kOpen, kSwitchStart},
                        {5, Hand::kClickPause},
                        {10, Hand::kClose, kSwitchStart},
                        {11, Hand::kOpen, kSwitchStart}},
                       {"PauseMotors@5", "ResumeMotors@10"},
                       0,
                       kRunStateRunning},
        // Fresh presses still act every time.
        HeldSwitchCase{"PauseAndStartPressedAnewEachTime",
                       {{3, Hand::kClose, kSwitchPause},
                        {5, Hand::kOpen, kSwitchPause},
                        {8, Hand::kClose, kSwitchStart},
                        {9, Hand::kOpen, kSwitchStart},
                        {11, Hand::kClose, kSwitchPause},
                        {12, Hand::kOpen, kSwitchPause},
                        {15, Hand::kClose, kSwitchStart},
                        {16, Hand::kOpen, kSwitchStart}},
                       {"PauseMotors@3", "ResumeMotors@8", "PauseMotors@11", "ResumeMotors@15"},
                       0,
                       kRunStateRunning}),
    [](const auto& info) { return std::string(info.param.name); });

// The wait loop's pace on a clock of its own: sleeps advance it, nothing else does.
class PacedWaitTest : public RunLogicTest {
 protected:
  // A clock that moves only when the loop sleeps, so the times recorded show how the loop paces
  // its polls, switch reads and pumps.
  void SetUp() override {
    RunLogicTest::SetUp();
    // Replaces the fixture's clock, which moved a second on every look.
    session_.SetClock({[this] { return now_; }, [this](std::int64_t ms) { now_ += ms; }});
    session_.runState = kRunStateRunning;
    session_.lampMode = kLampsRunning;
    // The queue of four places is set both on the machine and in the facade.
    TheFakeMachine().SetQueueCapacity(4);
    Fake().capacity = 4;
    // Records the clock time of each queue poll and each switch read.
    Fake().onCall = [this](const std::string& call) {
      if (call.rfind("PollQueue", 0) == 0) polls_.push_back(now_);
      if (call == "ReportSlewSwitches") reads_.push_back(now_);
    };
    windows_.onPump = [this] { pumps_.push_back(now_); };
  }
  // The longest time between two of the moments, and from the last one to `end`.
  static std::int64_t LongestGap(const std::vector<std::int64_t>& at, std::int64_t end) {
    // With no moments, the whole time up to end counts as the gap.
    std::int64_t gap = 0;
    for (std::size_t i = 1; i < at.size(); ++i) gap = std::max(gap, at[i] - at[i - 1]);
    return at.empty() ? end : std::max(gap, end - at.back());
  }
  // Feeds moves of `seconds` into a full four-place queue: each poll finds one place free, each
  // switch read takes `readMs` of line time. Returns how many polls came after the model's time.
  int FeedFullQueue(int moves, double seconds, int readMs) {
    // Here the reads are timed by ReportLatchedData, and each slew-switch read moves the clock by
    // readMs, as a slow line would.
    Fake().onCall = [this, readMs](const std::string& call) {
      if (call.rfind("PollQueue", 0) == 0) polls_.push_back(now_);
      if (call == "ReportLatchedData") reads_.push_back(now_);
      if (call == "ReportSlewSwitches") now_ += readMs;
    };
    // The model starts with the queue full: four moves of the given length, the first ending after
    // `seconds`.
    session_.pacer.Reset(now_);
    for (int i = 1; i <= 4; ++i) session_.pacer.MoveQueued(seconds, i, 4, now_);
    int late = 0;
    // Each pass records when the model says a place is free. The board's answer shows one place
    // free, and the move that takes it is queued at once.
    for (int move = 0; move < moves; ++move) {
      const std::int64_t due = session_.pacer.NextFreeMs();
      Fake().idleWaitResults = {1};
      Fake().lastQueueCount = 1;
      EXPECT_EQ(PollWaitForMotorIdle(session_, false), 1);
      // A poll after the model's time counts as late. The caller compares the count with the
      // number of reads.
      if (now_ > due) ++late;
      session_.pacer.MoveQueued(seconds, 4, 4, now_);
    }
    return late;
  }
  std::int64_t now_ = 1000;
  std::vector<std::int64_t> polls_, reads_, pumps_;
};

// Four half-second moves queued at 1000 ms: the first ends at 1500. The loop sleeps until then and
// polls once, up to 10 ms early.
TEST_F(PacedWaitTest, AFullQueueIsAskedOnceWhenItsOldestMoveShouldEnd) {
  session_.pacer.Reset(now_);
  for (int i = 1; i <= 4; ++i) session_.pacer.MoveQueued(0.5, i, 4, now_);  // full: 0.5 s to go
  Fake().idleWaitResults = {1};
  Fake().lastQueueCount = 1;
  EXPECT_EQ(PollWaitForMotorIdle(session_, false), 1);
  // Checked before the timing, since one poll is the point of the pacing.
  ASSERT_EQ(polls_.size(), 1u) << "one poll, not one per millisecond";
  EXPECT_GE(polls_[0], 1490);
  EXPECT_LE(polls_[0], 1500);
  // Meanwhile the windows were pumped and the switches read every 50 ms, on time: a read falls
  // due between two slices of sleep and is woken for.
  EXPECT_LE(LongestGap(pumps_, now_), 20);
  // Reads exactly 50 ms apart, the default read interval as these checks show.
  for (std::size_t i = 1; i < reads_.size(); ++i) EXPECT_EQ(reads_[i] - reads_[i - 1], 50);
  EXPECT_LE(LongestGap(reads_, now_), 50);
}

// SWITCHPOLLMS sets the time between switch reads; 0 reads on every pass. ResetWaitPacing is
// called after each change, and the clock and model are set afresh.
TEST_F(PacedWaitTest, SwitchPollMsSetsTheReadIntervalAndZeroReadsOnEveryPass) {
  for (const std::int16_t every : {0, 30, 50, 120}) {
    SCOPED_TRACE(every);
    Params().SwitchPollMs = every;
    ResetWaitPacing(session_);
    reads_.clear();
    pumps_.clear();
    polls_.clear();
    now_ = 1000;
    session_.pacer.Reset(now_);
    for (int i = 1; i <= 4; ++i) session_.pacer.MoveQueued(0.6, i, 4, now_);
    Fake().idleWaitResults = {1};
    Fake().lastQueueCount = 1;
    EXPECT_EQ(PollWaitForMotorIdle(session_, false), 1);
    ASSERT_EQ(polls_.size(), 1u);
    ASSERT_GE(reads_.size(), 2u);
    // With 0 there is a read for every pump, so the spacing is not checked.
    if (every == 0) {
      EXPECT_EQ(reads_.size(), pumps_.size()) << "a read on every pass";
      continue;
    }
    for (std::size_t i = 1; i < reads_.size(); ++i) EXPECT_EQ(reads_[i] - reads_[i - 1], every);
    // The last read before the poll comes less than one interval before it.
    EXPECT_LT(polls_[0] - reads_.back(), every);
  }
}

TEST_F(PacedWaitTest, MovesWithRoomAreNotEachPrecededByASwitchRead) {
  // The answers to the moves keep showing room: the loop asks nothing, and the switches are read
  // only when SWITCHPOLLMS has passed, not before every move.
  // While there is room, feeding comes first: the read waits, but never past a quarter second.
  session_.pacer.Reset(now_);
  // Each move is answered with one place in use of four, so the model always shows room. Five
  // milliseconds pass per move.
  for (int move = 0; move < 60; ++move) {
    EXPECT_EQ(PollWaitForMotorIdle(session_, false), 1);
    session_.pacer.MoveQueued(0.01, 1, 4, now_);
    now_ += 5;  // the move's own exchanges on the line
  }
  EXPECT_TRUE(polls_.empty());
  // 60 moves take 300 ms, and the reads come 250 ms apart, so only two fall in that time.
  ASSERT_EQ(reads_.size(), 2u) << "60 moves in 300 ms";
  EXPECT_EQ(reads_[1] - reads_[0], 250);
}

TEST_F(PacedWaitTest, ASwitchReadWaitsForAGapInTheFeedingButNoLongerThanAQuarterSecond) {
  // 40 ms moves, 30 ms reads: a read fits in the gap after each move, so no poll is late.
  EXPECT_EQ(FeedFullQueue(100, 0.04, 30), 0);
  // 40 ms moves leave a gap in which a 30 ms read fits: reads are at least 50 ms and at most 100
  // ms apart.
  for (std::size_t i = 1; i < reads_.size(); ++i) EXPECT_GE(reads_[i] - reads_[i - 1], 50);
  EXPECT_LE(LongestGap(reads_, now_), 100);
  // 25 ms moves, 30 ms reads: no read fits; the switches are still read every quarter second,
  // and only those reads hold up a poll.
  reads_.clear();
  // Clears the read timing left by the first feed before the second.
  ResetWaitPacing(session_);
  // 25 ms moves leave no gap for a 30 ms read, so a read is held back to 250 ms and takes up to 30
  // ms of line time.
  const int late = FeedFullQueue(100, 0.025, 30);
  ASSERT_GE(reads_.size(), 8u);
  for (std::size_t i = 1; i < reads_.size(); ++i) {
    EXPECT_GE(reads_[i] - reads_[i - 1], 250);
    EXPECT_LE(reads_[i] - reads_[i - 1], 250 + 30);
  }
  // Only the reads make a poll late, so there are at most as many late polls as reads.
  EXPECT_LE(late, static_cast<int>(reads_.size()));
}

// The model's queue was full when the pause began. After ten seconds paused, RestartRun's wait
// polls at once at 11000 rather than trusting the model.
TEST_F(PacedWaitTest, AfterARestartTheBoardIsAskedBeforeTheModelIsTrusted) {
  session_.pacer.Reset(now_);
  for (int i = 1; i <= 4; ++i) session_.pacer.MoveQueued(0.5, i, 4, now_);
  session_.runState = kRunStatePaused;
  session_.stateBeforePause = kRunStateRunning;
  session_.lampMode = kLampsPaused;
  // The clock is moved directly, standing in for the time spent paused.
  now_ += 10000;  // paused for ten seconds
  Fake().idleWaitResults = {1, 1};
  Fake().lastQueueCount = 0;
  // Its wait takes the first of the two answers.
  RestartRun(session_);  // its own wait asks at once
  ASSERT_EQ(polls_.size(), 1u);
  EXPECT_EQ(polls_[0], 11000);
  // Still full: the move at the head started over at the restart, and the next wait sleeps
  // until it should end.
  Fake().lastQueueCount = 1;
  // The head move's half second is counted from the restart, so this poll comes at 11490 to 11500.
  EXPECT_EQ(PollWaitForMotorIdle(session_, false), 1);
  ASSERT_EQ(polls_.size(), 2u);
  EXPECT_GE(polls_[1], 11490);
  EXPECT_LE(polls_[1], 11500);
}

// A single move answered with two places in use leaves room, so the first wait returns without a
// poll and without the clock moving.
TEST_F(PacedWaitTest, RoomShownByTheLastMoveSparesThePollOnce) {
  session_.pacer.Reset(now_);
  session_.pacer.MoveQueued(0.5, 2, 4, now_);
  Fake().idleWaitResults = {1};
  EXPECT_EQ(PollWaitForMotorIdle(session_, false), 1);
  EXPECT_TRUE(polls_.empty()) << "the answer to the move said there is room";
  EXPECT_EQ(now_, 1000);
  // Asked again without a move in between (the stop sequence waiting for the queue to drain):
  // the room is used up, so the loop waits for the next move to end and asks.
  Fake().lastQueueCount = 3;
  // The room shown by that answer was used up, so the second wait sleeps until the next move
  // should end and then polls.
  EXPECT_EQ(PollWaitForMotorIdle(session_, false), 1);
  EXPECT_EQ(polls_.size(), 1u);
  EXPECT_GE(now_, 1490);
}

// While paused the board answers 3 to every poll, and an abort clicked at 3000 ms ends the wait
// with −1.
TEST_F(PacedWaitTest, WhilePausedTheBoardIsAskedAFewTimesASecond) {
  session_.pacer.Reset(now_);
  session_.runState = kRunStatePaused;
  session_.stateBeforePause = kRunStateRunning;
  session_.lampMode = kLampsPaused;
  // Enough answers for the whole pause, so the facade never runs out.
  Fake().idleWaitResults.assign(100, 3);
  windows_.onPump = [this] {
    pumps_.push_back(now_);
    if (now_ >= 3000 && session_.runState == kRunStatePaused) RunStatusAbortClick(session_);
  };
  EXPECT_EQ(PollWaitForMotorIdle(session_, false), -1);
  // Every fifth switch read: three to four times a second.
  EXPECT_GE(polls_.size(), 6u);
  // Polls come every fifth read, about every 250 ms, so two seconds give six to ten.
  EXPECT_LE(polls_.size(), 10u) << "two seconds paused";
  EXPECT_LE(LongestGap(reads_, now_), 60) << "START and STOP still act within 50 ms";
}

// The run's progress counts only the motion the board reports done, not what has been queued.
TEST_F(PacedWaitTest, ProgressCountsWhatTheBoardExecutedNotWhatIsQueued) {
  // The progress plan: one layer of one wrap, with 10 seconds of motion in all.
  session_.progress.Start({{1}, 10.0}, now_);  // one layer of one wrap, 10 s of motion
  session_.pacer.Reset(now_);
  // The layer and wrap the queued moves belong to.
  session_.queuedPlace = {1, 1};
  Fake().lastQueueCount = 4;
  // lastQueueCount is the board's count of free places. Each "G" takes one, so four moves leave
  // none.
  Fake().onCall = [](const std::string& call) {
    if (call == "G") --Fake().lastQueueCount;  // each move takes a place
  };
  // 1000 steps at a rate of 2000 is half a second a move. Four make two seconds queued.
  for (int i = 0; i < 4; ++i) SendMove(session_, 1000, -1000, 2000, 1000);  // half a second each
  EXPECT_EQ(TheFakeMachine().QueueInUse(), 4);
  // Two seconds queued, nothing executed.
  EXPECT_EQ(runStatus_.permille[C::kPrgMotion], 0);
  EXPECT_EQ(runStatus_.Text(C::kLblTimeLeft), "0:00:10");
  EXPECT_EQ(runStatus_.Text(C::kLblLayerProgress), "Layer 1 of 1");
  EXPECT_EQ(runStatus_.Text(C::kLblWrapProgress), "Wrap 1 of 1");
  // The board has finished three of them.
  Fake().idleWaitResults = {1};
  // Three places free again means three moves done: 1.5 s of 10, or 150 per mille.
  Fake().lastQueueCount = 3;
  EXPECT_EQ(PollWaitForMotorIdle(session_, false), 1);
  EXPECT_EQ(runStatus_.permille[C::kPrgMotion], 150);
  // 8.5 seconds are left, shown as 9.
  EXPECT_EQ(runStatus_.Text(C::kLblTimeLeft), "0:00:09");  // 8.5 s, shown whole
}

// --- stop sequence

TEST_F(RunLogicTest, StopSequenceSlowsDownToTheStartStopRate) {
  // The slow-down distance matches (4000² − 1000²) / (2 × 5000) = 1500. It goes out at the
  // start/stop rate as two lines of 750 after a first short line of 10.
  session_.runState = kRunStateRunning;
  session_.zLastRate = 4000;
  session_.constants.lStartStopRate = 1000;
  session_.constants.lRampRate = 5000;
  StopSequence(session_);
  EXPECT_DOUBLE_EQ(session_.zTurnOffDistance, 1500);
  EXPECT_TRUE(Logged("zTurnOffDistance=1500, zLastRate=4000, lStartStopRate=1000, lRampRate=5000"));
  EXPECT_EQ(Fake().MotionCalls(), (Calls{"R-1000", "X10", "Y-10", "G", "R-1000", "X750", "Y-750",
                                         "G", "R-1000", "X750", "Y-750", "G"}));
  // The tape counts the short line of 10 and the 1500 of the slow-down.
  EXPECT_DOUBLE_EQ(session_.tapeTotal, 1510);
  EXPECT_EQ(session_.runState, kRunStateStopping);
  EXPECT_EQ(session_.lampMode, kLampsOff) << "PrepareController puts the lamps off at the end";
  const Calls& calls = Fake().calls;
  auto at = [&](const std::string& c) { return std::find(calls.begin(), calls.end(), c); };
  // The stopping lamps go on first, then the board is paused, stopped and reset, in that order.
  EXPECT_LT(at("SetIOPorts(16)"), at("PauseMotors"));
  EXPECT_LT(at("PauseMotors"), at("StopMotors"));
  EXPECT_LT(at("StopMotors"), at("ResetBoard"));
  EXPECT_FALSE(runStatus_.Enabled(C::kBtnPauseOrRestart));
}

TEST_F(RunLogicTest, StopSequenceAtTheStartStopRateQueuesNothing) {
  session_.runState = kRunStateRunning;
  session_.zLastRate = 1000;
  session_.constants.lStartStopRate = 1000;
  StopSequence(session_);
  // When the last rate is already the start/stop rate, no slow-down is needed and no motion is
  // queued.
  EXPECT_TRUE(Logged("No special stop sequence needed -- already at start/stop rate"));
  EXPECT_TRUE(Fake().MotionCalls().empty());
}

// After an abort the sequence queues no motion and only pauses, stops and resets the board.
TEST_F(RunLogicTest, StopSequenceAfterAnAbortOnlyStopsAndResets) {
  session_.runState = kRunStateAborting;
  session_.zLastRate = 4000;
  session_.constants.lStartStopRate = 1000;
  session_.constants.lRampRate = 5000;
  StopSequence(session_);
  EXPECT_TRUE(Fake().MotionCalls().empty());
  // The motor disabling step is skipped after an abort.
  EXPECT_FALSE(Logged("Disabling motors"));
  const Calls& calls = Fake().calls;
  auto at = [&](const std::string& c) { return std::find(calls.begin(), calls.end(), c); };
  // The stopping lamps still come first.
  EXPECT_EQ(calls.front(), "SetIOPorts(16)");
  EXPECT_LT(at("PauseMotors"), at("StopMotors"));
  EXPECT_LT(at("StopMotors"), at("ResetBoard"));
}

TEST_F(RunLogicTest, PausedReportInTheFinalWaitStillEndsTheRun) {
  session_.runState = kRunStateRunning;
  session_.zLastRate = 80;
  session_.constants.lStartStopRate = 80;
  Fake().onCall = [](const std::string& call) {
    // The pause makes the board report a pause in the final wait.
    if (call == "PauseMotors") Fake().idleWaitResults = {3};
  };
  StopSequence(session_);
  // That report pauses the run from the stopping state, which the log gives as state number 4.
  EXPECT_EQ(session_.runState, kRunStatePaused);
  EXPECT_EQ(session_.stateBeforePause, kRunStateStopping);
  EXPECT_TRUE(Logged("Pause requested: old state number = 4"));
  // The controller is still reset, which ends with reading the latched data.
  EXPECT_EQ(Fake().calls.back(), "ReportLatchedData") << "and the controller is reset";
}

// --- switches and lamps

TEST_F(RunLogicTest, LampWordsByPhase) {
  // The lamp word of each lamp mode. Modes outside 2 to 5, including −1 and 6, give 0.
  const std::vector<std::pair<std::int16_t, std::int32_t>> table = {
      {0, 0}, {1, 0}, {2, 9}, {3, 22}, {4, 21}, {5, 16}, {6, 0}, {-1, 0}};
  for (const auto& [mode, word] : table) EXPECT_EQ(LampWord(mode), word) << mode;
  // Setting a mode records it and writes its word to the board.
  SetLampMode(session_, 4);
  EXPECT_EQ(session_.lampMode, 4);
  EXPECT_EQ(Fake().calls, (Calls{"SetIOPorts(21)"}));
}

// Each read adds bits to the switch word. Slew switches are active low in bits 0 to 3, and a
// latched event or an active-low limit input gives bit 16. These abort a paused or running
// session.
TEST_F(RunLogicTest, ReadSwitchesLatchesBitsAndAbortsOnLatchedEventsAndLimits) {
  struct Case {
    std::int32_t latched, limits, slew;
    std::int16_t state;
    std::int16_t word;
    std::int16_t stateAfter;
  };
  // 0xE closes START (bit 1). 0x5 closes the switches of bits 2 and 8. 0x400 lies beyond the ten
  // latched bits, and limit bit 8 is not a limit. 0x7F has limit 7 active, which aborts a paused
  // run.
  const std::vector<Case> cases = {
      {0, 0xFF, 0xF, kRunStateRunning, 0, kRunStateRunning},
      {0, 0x1FF, 0xE, kRunStateRunning, 1, kRunStateRunning},  // START; bit 8 not a limit
      {0, 0xFF, 0x5, kRunStateIdle, 2 | 8, kRunStateIdle},
      {0x400, 0xFF, 0xF, kRunStateRunning, 0, kRunStateRunning},  // beyond the ten bits
      {0x001, 0xFF, 0xF, kRunStateRunning, 16, kRunStateAborting},
      {0, 0x7F, 0xF, kRunStatePaused, 16, kRunStateAborting},
      {0, 0xFE, 0xF, kRunStateIdle, 16, kRunStateIdle},  // outside a run: only the bit
      {0, 0xFF, 0xF, kRunStateAborting, 16, kRunStateAborting},
  };
  for (const Case& c : cases) {
    Fake().Reset();
    session_.switchWord = 0;
    session_.runState = c.state;
    Fake().latched = c.latched;
    Fake().limits = c.limits;
    Fake().slew = c.slew;
    EXPECT_EQ(ReadSwitches(session_), c.word) << c.latched << " " << c.limits << " " << c.slew;
    EXPECT_EQ(session_.runState, c.stateAfter);
  }
  // A STOP bit already in the word survives a read that finds every switch open.
  session_.switchWord = kSwitchStop;
  Fake().slew = 0xF;
  session_.runState = kRunStateIdle;
  EXPECT_EQ(ReadSwitches(session_), kSwitchStop) << "bits are only ever added";
}

TEST_F(RunLogicTest, IdleSwitchPollStartsRunsOrWaitsForOpenSwitches) {
  std::vector<bool> runs;
  mainWindow_.onRun = [&](bool burnish) { runs.push_back(burnish); };
  // START closed while idle starts a full run, and BURNISH a burnish run. The main window's timer
  // is stopped first.
  Fake().slew = 0xF & ~kSwitchStart;
  IdleSwitchPoll(session_);
  Fake().slew = 0xF & ~kSwitchBurnish;
  IdleSwitchPoll(session_);
  EXPECT_EQ(runs, (std::vector<bool>{false, true}));
  EXPECT_EQ(mainWindow_.events,
            (std::vector<std::string>{"StopTimer", "FullRun", "StopTimer", "Burnish"}));

  // PAUSE and START closed: the switch dialog, not a run, until they open.
  mainWindow_.events.clear();
  // PAUSE with START is not a run command. The switch dialog shows once while the main window is
  // disabled, and both are undone when the third read finds every switch open.
  Fake().slew = 0xF & ~(kSwitchPause | kSwitchStart);
  int reads = 0;
  Fake().onCall = [&](const std::string& call) {
    if (call == "ReportSlewSwitches" && ++reads == 3) Fake().slew = 0xF;
  };
  IdleSwitchPoll(session_);
  EXPECT_TRUE(runs.size() == 2u);
  EXPECT_EQ(switchStatus_.shows, 1);
  EXPECT_FALSE(switchStatus_.visible);
  EXPECT_EQ(mainWindow_.events, (std::vector<std::string>{"Disable", "Enable"}));
}

TEST_F(RunLogicTest, SwitchDialogShowsClosedSwitchesRedAndReleasedOnesGreen) {
  // Switch states for successive reads: START and STOP closed, then only STOP, then all open.
  std::vector<std::int32_t> slews = {0xF & ~(kSwitchStart | kSwitchStop), 0xF & ~kSwitchStop, 0xF};
  std::size_t next = 0;
  Fake().slew = slews[0];
  // Each slew read moves on to the next state, and the last one is held.
  Fake().onCall = [&](const std::string& call) {
    if (call == "ReportSlewSwitches" && next + 1 < slews.size()) Fake().slew = slews[++next];
  };
  // Check the labels while the dialog is up, at the last pass's pump.
  std::map<S, RgbColour> colours;
  std::map<S, int> captions;
  std::map<S, std::string> texts;
  // The copies are overwritten at each pump, so after the wait they hold the dialog as the last
  // pass showed it.
  windows_.onPump = [&] {
    colours = switchStatus_.colours;
    captions = switchStatus_.captionIds;
    texts = switchStatus_.texts;
  };
  // Aborting, so the dialog adds ABORT to the closed switches and the run ends idle.
  session_.runState = kRunStateAborting;
  WaitForSwitchesOpen(session_);
  const RgbColour red{255, 128, 128};
  const RgbColour green{128, 255, 128};
  EXPECT_EQ(colours[S::kLblStop], red);
  EXPECT_EQ(captions[S::kLblStop], 603);
  // Every box keeps its switch's name; the colour tells closed from open.
  EXPECT_EQ(colours[S::kLblStart], green);
  EXPECT_EQ(captions[S::kLblStart], 606);
  EXPECT_EQ(colours[S::kLblPause], green);
  EXPECT_EQ(captions[S::kLblPause], 604);
  EXPECT_EQ(colours[S::kLblBurnish], green);
  EXPECT_EQ(captions[S::kLblBurnish], 605);
  EXPECT_EQ(colours[S::kLblAbort], green);
  EXPECT_EQ(captions[S::kLblAbort], 607);
  EXPECT_EQ(switchStatus_.captionIds[S::kForm], 600);
  EXPECT_EQ(switchStatus_.leaders[S::kForm], "COM3: ");
  EXPECT_EQ(switchStatus_.captionIds[S::kLblSwitchesClosedLabel], 608);
  EXPECT_EQ(session_.runState, kRunStateIdle);
  EXPECT_FALSE(switchStatus_.visible);
  EXPECT_TRUE(runStatus_.Enabled(C::kForm));
  // Lamps of the closed switches blink: each pass writes their word (START, STOP and the
  // abort's ABORT first, then STOP) or 0, by the half second.
  std::vector<std::string> lampWrites;
  // Only the lamp writes are kept. The other calls to the board are not checked here.
  for (const std::string& call : Fake().calls) {
    if (call.rfind("SetIOPorts(", 0) == 0) lampWrites.push_back(call);
  }
  // Two passes, and each lamp write is either the closed switches' word or 0, depending on the
  // half second.
  ASSERT_EQ(lampWrites.size(), 2u);
  EXPECT_TRUE(lampWrites[0] == "SetIOPorts(0)" || lampWrites[0] == "SetIOPorts(21)")
      << lampWrites[0];
  EXPECT_TRUE(lampWrites[1] == "SetIOPorts(0)" || lampWrites[1] == "SetIOPorts(4)")
      << lampWrites[1];
}

TEST_F(RunLogicTest, SwitchDialogNamesTheLimitInputsThatHoldTheAbort) {
  // Limit input 2 active, then 2 and 5, then none: the words read before each pass.
  std::vector<std::int32_t> limits = {0xFF & ~0x04, 0xFF & ~0x24, 0xFF};
  // Each limit read moves on to the next word. The dialog pumps once per word before all inputs
  // are inactive.
  std::size_t next = 0;
  Fake().limits = limits[0];
  std::vector<std::string> abortTexts;
  std::vector<RgbColour> abortColours;
  // The limit word is active low, so ~0x04 is input 2 and ~0x24 is inputs 2 and 5.
  Fake().onCall = [&](const std::string& call) {
    if (call == "ReportLimitSwitches" && next + 1 < limits.size()) Fake().limits = limits[++next];
  };
  windows_.onPump = [&] {
    abortTexts.push_back(switchStatus_.texts[S::kLblAbort]);
    abortColours.push_back(switchStatus_.colours[S::kLblAbort]);
  };
  WaitForSwitchesOpen(session_);
  const RgbColour red{255, 128, 128};
  ASSERT_EQ(abortTexts.size(), 2u);
  // The ABORT box names the active inputs on a second line, using the plural for more than one.
  EXPECT_EQ(abortTexts[0], "ABORT\nLimit input 2");
  EXPECT_EQ(abortTexts[1], "ABORT\nLimit inputs 2, 5");
  EXPECT_EQ(abortColours, (std::vector<RgbColour>{red, red}));
  EXPECT_EQ(session_.limitInputsActive, 0);
  EXPECT_FALSE(switchStatus_.visible);
  // A latched event (the ABORT switch, a guard) holds ABORT without naming a limit.
  EXPECT_EQ(LimitInputsText(session_, 0), "");
  // LimitInputsText takes the active inputs as set bits: 0x81 names inputs 0 and 7, and 0 gives no
  // text.
  EXPECT_EQ(LimitInputsText(session_, 0x81), "Limit inputs 0, 7");
}

TEST_F(RunLogicTest, CheckOnReturnClearsLampsAndLatches) {
  session_.switchWord = kSwitchStart;
  CheckSwitchesOnReturn(session_);
  // Lamps off, the latched data read twice, then a read of the limit and slew switches on motor X.
  // The dialog stays hidden.
  EXPECT_EQ(Fake().calls, (Calls{"SetIOPorts(0)", "ReportLatchedData", "ReportLatchedData",
                                 "SelectMotor(X)", "ReportLimitSwitches", "ReportSlewSwitches"}));
  EXPECT_EQ(switchStatus_.shows, 0);
}

// --- run status window

TEST_F(RunLogicTest, RunStatusLabelsAndButtons) {
  // Captions are dictionary numbers, and the form's caption is led by the COM port title the
  // fixture sets.
  Params().AScaleAdjustPerLayer = 12.5;
  RunStatusLoadLabels(session_);
  EXPECT_EQ(runStatus_.Caption(C::kForm), 700);
  EXPECT_EQ(runStatus_.leaders[C::kForm], "COM3: ");
  for (const auto& [control, id] : std::vector<std::pair<C, int>>{{C::kChkShowAsMeters, 701},
                                                                  {C::kChkAutoCloseRun, 702},
                                                                  {C::kLblElapsedTimeLbl, 708},
                                                                  {C::kLblTapeUnits, 709},
                                                                  {C::kLblQueuingLayerLabel, 711},
                                                                  {C::kLblCurrentShellLabel, 712},
                                                                  {C::kLblWrapLabel, 820},
                                                                  {C::kLblTimePausedLbl, 919},
                                                                  {C::kLblTimeLeftLbl, 1102},
                                                                  {C::kBtnAbort, 703},
                                                                  {C::kBtnPauseOrRestart, 706}}) {
    EXPECT_EQ(runStatus_.Caption(control), id);
  }
  EXPECT_EQ(runStatus_.Text(C::kEdtLayerIncreasePercent2), "12.5");
  // The window's height and the frame's visibility are set along with the labels.
  EXPECT_EQ(runStatus_.height, 7510);
  EXPECT_TRUE(runStatus_.visibleControls[C::kFrame1]);
  // An empty shell name shows a dictionary caption; a given name shows as text.
  SetShellNameCaption(session_, "");
  EXPECT_EQ(runStatus_.Caption(C::kLblShellName), 713);
  SetShellNameCaption(session_, "big.cfg");
  EXPECT_EQ(runStatus_.Text(C::kLblShellName), "big.cfg");
  SetButtonAbortCaptionToLoadNewShell(session_);
  EXPECT_EQ(runStatus_.Caption(C::kBtnAbort), 705);
  EXPECT_TRUE(runStatus_.Enabled(C::kBtnAbort));
  RunStatusAutoCloseRunClick(session_, false);
  EXPECT_EQ(Params().AutoCloseRunWindow, 0);
  RunStatusAutoCloseRunClick(session_, true);
  EXPECT_EQ(Params().AutoCloseRunWindow, 1);
}

// Text that is not a number above zero, including the overflowing 1e999, is refused. The box goes
// back to the shell's own 10 and the fraction stays 0.1.
TEST_F(RunLogicTest, SetPercentIncreaseTakesOnlyNumbersAboveZero) {
  Params().AScaleAdjustPerLayer = 10;
  session_.constants.PerLayerFraction = 0.1;
  for (const char* bad : {"abc", "0", "-3", "", "1e999"}) {
    runStatus_.SetText(C::kEdtLayerIncreasePercent2, bad);
    RunStatusSetPercentIncreaseClick(session_);
    EXPECT_EQ(runStatus_.Text(C::kEdtLayerIncreasePercent2), "10") << bad;
    EXPECT_DOUBLE_EQ(session_.constants.PerLayerFraction, 0.1) << bad;
  }
  runStatus_.SetText(C::kEdtLayerIncreasePercent2, "7.5");
  RunStatusSetPercentIncreaseClick(session_);
  // 7.5 percent becomes a fraction of 0.075 in the run constants only. The shell's parameter keeps
  // 10.
  EXPECT_DOUBLE_EQ(session_.constants.PerLayerFraction, 0.075);
  EXPECT_DOUBLE_EQ(Params().AScaleAdjustPerLayer, 10) << "the shell's own value stays";
}

TEST_F(RunLogicTest, SetPercentIncreaseDuringTheRunScalesTheFollowingLayers) {
  Params().ShellDiameter = 1;
  Params().TotalLayerCount = 4;
  Params().MainRepeatCount = 1;
  // The click happens in a pump during layer 2, once, since the check on the fraction fails after
  // it changes.
  windows_.onPump = [&] {
    if (session_.currentLayer == 2 && session_.constants.PerLayerFraction == 0.1) {
      runStatus_.SetText(C::kEdtLayerIncreasePercent2, "7.5");
      RunStatusSetPercentIncreaseClick(session_);
    }
  };
  RunPlan(false);
  auto scaled = [&](int layer) {
    const int at = Find("Starting layer " + std::to_string(layer) + ", zAScaled for layer is ");
    return std::stod(log_[static_cast<std::size_t>(at)].substr(40));
  };
  // Layer 2 keeps 1.1 × zA, because the change acts only from the following layer on.
  EXPECT_DOUBLE_EQ(scaled(2), 1.1 * session_.constants.zA);
  // Layer 3 uses the new fraction, (3 − 1) × 0.075 + 1 = 1.15.
  EXPECT_DOUBLE_EQ(scaled(3), (2 * 0.075 + 1) * session_.constants.zA);
  EXPECT_DOUBLE_EQ(scaled(4), (3 * 0.075 + 1) * session_.constants.zA);
}

TEST_F(RunLogicTest, ElapsedTimeText) {
  for (const auto& [seconds, text] : std::vector<std::pair<std::int32_t, std::string>>{
           {0, "0:00:00"}, {307, "0:05:07"}, {3725, "1:02:05"}, {97200, "27:00:00"}}) {
    // Hours carry on past 24, so 97200 seconds is 27:00:00.
    EXPECT_EQ(ElapsedTimeText(seconds), text);
  }
}

}  // namespace
}  // namespace kova3::testing
