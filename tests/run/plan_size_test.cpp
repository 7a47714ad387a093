// The size of a run worked out from its counts, against the walk of the same run: every line
// counted as the plan generates it, every move as the plan summary splits it. Shells with long
// lines (several segments), growing and shrinking layers, pole advance, alternation, burnish and
// follow-on shells with every chain interval.
#include "run/plan_size.h"

#include <gtest/gtest.h>

#include <string>

#include "run/plan_check.h"
#include "run/plan_summary.h"
#include "run_fixture.h"

namespace kova3::testing {
namespace {

// Counts the lines and hands them on to a plan summary, which splits them into moves.
class CountingSummary : public PlanSink {
 public:
  void Line(const PlanLine& line) override {
    ++lines;
    summary.Line(line);
  }
  void LayerStart(std::int16_t layer, double zAScaled) override {
    summary.LayerStart(layer, zAScaled);
  }
  void Constants(const RunConstants& constants) override { summary.Constants(constants); }

  std::int64_t lines = 0;
  PlanSummary summary;
};

struct SizeCase {
  const char* name;
  const char* shell;     // KEY=value lines of ball.cfg
  const char* followOn;  // of ball.fin; nullptr for none
  bool burnish;
};

class PlanSizeTest : public RunFixture, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(PlanSizeTest, MatchesTheWalkOfThePlan) {
  const SizeCase& c = GetParam();
  const std::string cfg = WriteShell("ball.cfg", c.shell);
  if (c.followOn != nullptr) WriteShell("ball.fin", c.followOn);
  store_.LoadParameterFile(cfg);
  const ParameterSet& p = Params();

  const RunConstants constants = ComputeRunConstants(p);
  PlanSize size = ShellLayersSize(p, constants, c.burnish);
  if (c.followOn != nullptr && !c.burnish) {
    ParameterSet followOn = p;
    ASSERT_TRUE(ReadShellInto(dir_ + "/ball.fin", followOn));
    const RunConstants followOnConstants = ComputeRunConstants(followOn);
    size += ChainIntervalSize(p, constants, &followOn, followOnConstants, size.lastZAScaled);
    size += ShellLayersSize(followOn, followOnConstants, false);
  }

  CountingSummary walk;
  const PlanCheckResult check = WalkAndCheckRun(p, c.burnish, &walk);
  ASSERT_EQ(check.refusal, "");
  EXPECT_EQ(check.followOn.empty(), c.followOn == nullptr || c.burnish);
  EXPECT_EQ(size.lines, walk.lines);
  EXPECT_EQ(size.moves, walk.summary.moves);
}

INSTANTIATE_TEST_SUITE_P(
    Shells, PlanSizeTest,
    ::testing::Values(
        SizeCase{"DefaultShell", "", nullptr, false},
        // 20 inches: lines of several segments; the pole advance lengthens the first main line
        // after each third-axis group by a segment or more.
        SizeCase{"LongLinesAndPoleAdvance",
                 "SHELLDIAMETER=20\r\nTOTALLAYERCOUNT=14\r\nPOLEADVANCEPERCENT=30\r\n", nullptr,
                 false},
        // Layers shrink through zero to negative wrap distances; second lines alternate.
        SizeCase{"ShrinkingLayersAlternating",
                 "SHELLDIAMETER=12\r\nA_SCALE_ADJUST_PER_LAYER=-30\r\nLAYERPATTERN=1\r\n"
                 "TOTALLAYERCOUNT=9\r\n",
                 nullptr, false},
        SizeCase{"BurnishPass", "SHELLDIAMETER=9\r\nTOTALLAYERCOUNT=5\r\nBURNISHLAYERCOUNT=7\r\n",
                 "TOTALLAYERCOUNT=3\r\n", true},
        SizeCase{"NoWrapsNoThirdAxisWraps",
                 "MAINREPEATCOUNT=0\r\nTHIRDAXISREPEATCOUNT=0\r\nTOTALLAYERCOUNT=7\r\n", nullptr,
                 false},
        SizeCase{"NoLayers", "TOTALLAYERCOUNT=0\r\n", nullptr, false},
        // Every line of no length: lines, but no moves.
        SizeCase{"LinesOfNoLength", "SHELLDIAMETER=0\r\n", nullptr, false},
        // The finished shell's chain interval is a third-axis group (layer 3); the follow-on's own
        // third-axis group takes the pole advance it left pending.
        SizeCase{"ChainBothWaysWithPendingPoleAdvance",
                 "SHELLDIAMETER=20\r\nTOTALLAYERCOUNT=2\r\nPOLEADVANCEPERCENT=50\r\n"
                 "CHAININTERVALTECHNIQUE=0\r\n",
                 "CHAININTERVALTECHNIQUE=2\r\nTOTALLAYERCOUNT=4\r\nSHELLDIAMETER=21\r\n", false},
        SizeCase{"ChainByTheFollowOnsMainInterval",
                 "SHELLDIAMETER=15\r\nTOTALLAYERCOUNT=4\r\nCHAININTERVALTECHNIQUE=1\r\n",
                 "CHAININTERVALTECHNIQUE=1\r\nTOTALLAYERCOUNT=3\r\nMAINREPEATCOUNT=5\r\n", false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kova3::testing
