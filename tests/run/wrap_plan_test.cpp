// The wrap plan as a generator: the lines it hands to a sink, in order, with their kind, layer and
// wrap, without a board or a run; the follow-on walk that the check before the run, the plan
// summary and the run itself share.
#include "run/wrap_plan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/follow_on.h"
#include "run_fixture.h"

namespace kova3::testing {
namespace {

using K = LineKind;

struct Recorder : PlanSink {
  std::vector<PlanLine> lines;
  std::vector<std::string> notes;
  std::size_t stopAfter = 0;  // 0: never
  void Line(const PlanLine& line) override { lines.push_back(line); }
  void Note(const std::string& text) override { notes.push_back(text); }
  bool Stopped() const override { return stopAfter != 0 && lines.size() >= stopAfter; }
};

struct Step {
  K kind;
  std::int16_t layer;
  std::int16_t wrap;
  std::int16_t wraps;
  friend bool operator==(const Step&, const Step&) = default;
};
std::vector<Step> Steps(const std::vector<PlanLine>& lines) {
  std::vector<Step> out;
  for (const PlanLine& l : lines) out.push_back({l.kind, l.layer, l.wrap, l.wraps});
  return out;
}

class WrapPlanTest : public RunFixture {};

TEST_F(WrapPlanTest, LinesOfAFourLayerShellInOrderWithKindLayerAndWrap) {
  // TOTALLAYERCOUNT 4, MAINREPEATCOUNT 2, THIRDAXISREPEATCOUNT 1: layer 1 two main wraps; layer 2
  // the main interval and two main wraps; layer 3 one third-axis wrap, its clean-up line and two
  // main wraps; layer 4 like layer 2. An interval line carries the wrap the plan was left at.
  ParameterSet p;
  p.TotalLayerCount = 4;
  p.MainRepeatCount = 2;
  p.ThirdAxisRepeatCount = 1;
  RunConstants c = ComputeRunConstants(p);
  Recorder sink;
  WrapPlan plan(p, c, sink);
  plan.RunLayers(false);
  EXPECT_EQ(Steps(sink.lines), (std::vector<Step>{
                                   {K::kMainFirst, 1, 1, 2},       {K::kMainSecond, 1, 1, 2},
                                   {K::kMainFirst, 1, 2, 2},       {K::kMainSecond, 1, 2, 2},
                                   {K::kMainInterval, 2, 3, 0},    {K::kMainFirst, 2, 1, 2},
                                   {K::kMainSecond, 2, 1, 2},      {K::kMainFirst, 2, 2, 2},
                                   {K::kMainSecond, 2, 2, 2},      {K::kThirdAxisFirst, 3, 1, 1},
                                   {K::kThirdAxisSecond, 3, 1, 1}, {K::kThirdAxisCleanUp, 3, 2, 0},
                                   {K::kMainFirst, 3, 1, 2},       {K::kMainSecond, 3, 1, 2},
                                   {K::kMainFirst, 3, 2, 2},       {K::kMainSecond, 3, 2, 2},
                                   {K::kMainInterval, 4, 3, 0},    {K::kMainFirst, 4, 1, 2},
                                   {K::kMainSecond, 4, 1, 2},      {K::kMainFirst, 4, 2, 2},
                                   {K::kMainSecond, 4, 2, 2},
                               }));
  for (const PlanLine& l : sink.lines) EXPECT_EQ(l.layers, 4);
  // Rates are handed on already scaled: the default shell's RateScale is 10.
  EXPECT_DOUBLE_EQ(sink.lines[0].rate, 3870);
  EXPECT_EQ(plan.layer(), 5);
  EXPECT_EQ(plan.wrap(), 3);
  EXPECT_EQ(sink.notes.front().rfind("Starting layer 1, zAScaled for layer is ", 0), 0u);
  EXPECT_EQ(sink.notes.size(), 4u + 1u) << "four layers and one pole-advance note";
  // Nothing of the program's own state is touched by a plan over a value.
  EXPECT_EQ(session_.currentLayer, 0);
  EXPECT_EQ(session_.constants.zA, 0);
}

TEST_F(WrapPlanTest, AnotherShellRestartsTheAlternationAndAStoppedSinkEndsThePlan) {
  ParameterSet p;
  p.TotalLayerCount = 1;
  p.MainRepeatCount = 3;
  p.LayerPattern = 1;
  RunConstants c = ComputeRunConstants(p);
  Recorder sink;
  WrapPlan plan(p, c, sink);
  plan.RunLayers(false);
  EXPECT_EQ(plan.alternateWrapCount(), 3);
  plan.RunLayers(false);
  EXPECT_EQ(plan.alternateWrapCount(), 6) << "runs on within one shell";
  // Second lines: (B, -C) for odd, (C, -B) for even alternate wraps.
  EXPECT_LT(sink.lines[1].x, sink.lines[3].x);
  plan.ChangeShell(p, c);
  EXPECT_EQ(plan.alternateWrapCount(), 0);

  Recorder few;
  few.stopAfter = 3;
  WrapPlan stopped(p, c, few);
  p.TotalLayerCount = 1000;
  stopped.RunLayers(false);
  EXPECT_EQ(few.lines.size(), 4u) << "the plan stops between wraps, after the wrap under way";
}

TEST_F(WrapPlanTest, WalkOfAFullRunTakesTheFollowOnAndLeavesTheProgramAsItWas) {
  // ball.cfg: 1 layer of 1 wrap (2 lines). ball.fin: CHAININTERVALTECHNIQUE 1, so the main
  // interval (1 line) with the fin's fraction, then the fin's 2 layers of 1 wrap (2 + 1 + 2).
  ParameterSet p;
  p.LastFileLoaded = WriteShell("ball.cfg", "TOTALLAYERCOUNT=1\r\n");
  p.TotalLayerCount = 1;
  p.MainRepeatCount = 1;
  WriteShell("ball.fin",
             "TOTALLAYERCOUNT=2\r\nMAININTERVALSCALEPERCENT=50\r\nRESOURCEFILE=/nowhere.lng\r\n");
  const ParameterSet before = Params();
  RunConstants c = ComputeRunConstants(p);
  const double zA = c.zA;
  Recorder sink;
  QuietWalkHooks hooks(p);
  std::int16_t layer = 0;
  std::int16_t wrap = 0;
  EXPECT_EQ(WalkRun(p, c, false, sink, hooks, layer, wrap), dir_ + "/ball.fin");
  ASSERT_EQ(sink.lines.size(), 2u + 1u + 5u);
  EXPECT_EQ(sink.lines[2].kind, K::kMainInterval);
  EXPECT_DOUBLE_EQ(sink.lines[2].x, 0.5 * zA) << "the fin's fraction, the cfg's last zAScaled";
  EXPECT_EQ(sink.lines[3].layers, 2);
  EXPECT_EQ(layer, 3);
  EXPECT_DOUBLE_EQ(c.zA, zA) << "the shell's own constants are back";
  EXPECT_TRUE(log_.empty());
  EXPECT_EQ(Params().LastFileLoaded, before.LastFileLoaded);

  // A burnish pass never chains; a shell that is not .cfg has no follow-on.
  Recorder burnish;
  EXPECT_EQ(WalkRun(p, c, true, burnish, hooks, layer, wrap), "");
  EXPECT_EQ(burnish.lines.size(), 2u);
  p.LastFileLoaded = WriteShell("ball.txt", "");
  EXPECT_EQ(FindFollowOnShell(p.LastFileLoaded), "");
}

TEST_F(WrapPlanTest, StopSequenceMovesFromTheLastRate) {
  // 4000 down to 1000 at a ramp of 5000: (4000-1000)(1000+4000)/(2*5000) = 1500, halves of 750.
  const StopPlan s = PlanStopSequence(4000, 1000, 5000);
  EXPECT_TRUE(s.slowDown);
  EXPECT_DOUBLE_EQ(s.turnOffDistance, 1500);
  ASSERT_EQ(s.count, 3);
  EXPECT_EQ(s.moves[0].x, 10);
  EXPECT_EQ(s.moves[1].x, 750);
  EXPECT_EQ(s.moves[2].y, -750);
  EXPECT_EQ(s.moves[2].rate, 1000);
  EXPECT_FALSE(PlanStopSequence(1000, 1000, 5000).slowDown);
  EXPECT_FALSE(PlanStopSequence(4000, 1000, 0).fits) << "a ramp rate of 0: no distance";
}

}  // namespace
}  // namespace kova3::testing
