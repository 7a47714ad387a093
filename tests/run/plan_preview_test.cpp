// The preview of a run: each layer's path of the two axes turned by 45 degrees, from the layer's
// own start, and the totals of the same walk as the check before the run.
#include "run/plan_preview.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/plan_check.h"
#include "run_fixture.h"

namespace kova3::testing {
namespace {

class PlanPreviewTest : public RunFixture {};

// The path of lines (x, y) from (0, 0): along (x - y) / 2, across (x + y) / 2.
std::vector<PreviewPoint> PathOf(const std::vector<std::pair<double, double>>& lines) {
  std::vector<PreviewPoint> path{{}};
  for (const auto& [x, y] : lines) {
    path.push_back({path.back().along + (x - y) / 2, path.back().across + (x + y) / 2});
  }
  return path;
}

TEST_F(PlanPreviewTest, EachLayerIsTheAxesPathFromItsOwnStart) {
  // Two layers of two main wraps; the second layer begins with its main interval.
  ParameterSet p;
  p.TotalLayerCount = 2;
  p.MainRepeatCount = 2;
  p.AScaleAdjustPerLayer = 50;
  const RunConstants c = ComputeRunConstants(p);
  const PlanPreview preview = PreviewRun(p);
  ASSERT_EQ(preview.refusal, "");
  ASSERT_EQ(preview.layers.size(), 2u);
  const double a1 = c.zA;
  const double a2 = 1.5 * c.zA;
  auto second = [&](double a) {
    const double b = a / p.PoleDiameter;
    return std::pair{b, -p.TapeSpacing * b};
  };
  const std::vector<PreviewPoint> layer1 = PathOf({{a1, -a1}, second(a1), {a1, -a1}, second(a1)});
  const double d = c.MainIntervalFraction * a2;
  const std::vector<PreviewPoint> layer2 =
      PathOf({{d, -d}, {a2, -a2}, second(a2), {a2, -a2}, second(a2)});
  ASSERT_EQ(preview.layers[0].size(), layer1.size());
  ASSERT_EQ(preview.layers[1].size(), layer2.size());
  for (std::size_t i = 0; i < layer1.size(); ++i) {
    EXPECT_DOUBLE_EQ(preview.layers[0][i].along, layer1[i].along) << i;
    EXPECT_DOUBLE_EQ(preview.layers[0][i].across, layer1[i].across) << i;
  }
  for (std::size_t i = 0; i < layer2.size(); ++i) {
    EXPECT_DOUBLE_EQ(preview.layers[1][i].along, layer2[i].along) << i;
    EXPECT_DOUBLE_EQ(preview.layers[1][i].across, layer2[i].across) << i;
  }
  // The first line of a wrap goes along it only.
  EXPECT_DOUBLE_EQ(preview.layers[0][1].across, 0);
  EXPECT_DOUBLE_EQ(preview.layers[0][1].along, a1);
}

TEST_F(PlanPreviewTest, TotalsAreThoseOfTheRunsOwnWalkWithItsFollowOn) {
  const std::string cfg =
      WriteShell("ball.cfg", "SHELLDIAMETER=1\r\nTOTALLAYERCOUNT=2\r\nMAINREPEATCOUNT=1\r\n");
  WriteShell("ball.fin", "SHELLDIAMETER=2\r\nTOTALLAYERCOUNT=3\r\nMAINREPEATCOUNT=2\r\n");
  ParameterSet p;
  ASSERT_TRUE(ReadShellInto(cfg, p));
  const PlanPreview preview = PreviewRun(p);
  PlanSummary expected;
  const PlanCheckResult check = WalkAndCheckRun(p, false, &expected);
  expected.AddStopSequence(check.lastFast, check.constants);
  EXPECT_EQ(preview.totals.moves, expected.moves);
  // The follow-on's third layer holds its third-axis group (three wraps) too.
  EXPECT_EQ(preview.totals.wrapsPerLayer, (std::vector<std::int64_t>{1, 1, 2, 2, 5}));
  EXPECT_DOUBLE_EQ(preview.totals.TapeFeet(), expected.TapeFeet());
  EXPECT_DOUBLE_EQ(preview.totals.motionSeconds, expected.motionSeconds);
  EXPECT_EQ(preview.layers.size(), 5u) << "the follow-on's layers after the shell's";
  EXPECT_TRUE(log_.empty()) << "a preview logs nothing";
}

TEST_F(PlanPreviewTest, RefusedPlanSaysWhy) {
  ParameterSet p;
  p.PoleDiameter = 0;
  const PlanPreview preview = PreviewRun(p);
  EXPECT_NE(preview.refusal.find("POLEDIAMETER"), std::string::npos) << preview.refusal;
}

}  // namespace
}  // namespace kova3::testing
