// The check before the run on plans no shell could need (refused from their counts, before a line
// is walked, with the fields named as the options dialog labels them) and on a large plan that may
// run (walked with reports of its progress, which may stop it).
#include "run/plan_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/dictionaries.h"
#include "run_fixture.h"

namespace kova3::testing {
namespace {

// Counts the lines it is handed. Stops the walk after the first line, so that a check that walks
// an absurd plan instead of refusing it ends at once (and is seen to have walked).
class FirstLineSink : public PlanSink {
 public:
  void Line(const PlanLine&) override { ++lines; }
  bool Stopped() const override { return lines > 0; }
  std::int64_t lines = 0;
};

class PlanCheckTest : public RunFixture {
 protected:
  void SetUp() override {
    RunFixture::SetUp();
    Params().ShellDiameter = 1;
  }
  bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
  }
};

struct Absurd {
  const char* name;
  const char* shell;     // ball.cfg
  const char* followOn;  // ball.fin, or nullptr
  bool burnish;
  const char* begins;  // the refusal's beginning
  const char* fields;  // the fields it names, as labelled, with their values
};

class AbsurdPlanTest : public PlanCheckTest, public ::testing::WithParamInterface<Absurd> {};

TEST_P(AbsurdPlanTest, IsRefusedFromItsCountsBeforeALineIsWalked) {
  const Absurd& c = GetParam();
  store_.LoadParameterFile(WriteShell("ball.cfg", c.shell));
  if (c.followOn != nullptr) WriteShell("ball.fin", c.followOn);
  FirstLineSink sink;
  const PlanCheckResult result = WalkAndCheckRun(Params(), c.burnish, &sink, nullptr, {}, &texts_);
  EXPECT_EQ(sink.lines, 0) << "refused before the walk";
  EXPECT_FALSE(result.cancelled);
  EXPECT_EQ(result.refusal.rfind(c.begins, 0), 0u) << result.refusal;
  EXPECT_TRUE(Has(result.refusal,
                  "more than the 100000000 that a whole day of feeding the board "
                  "could take. Check " +
                      std::string(c.fields)))
      << result.refusal;
}

INSTANTIATE_TEST_SUITE_P(
    Plans, AbsurdPlanTest,
    ::testing::Values(
        // 2 x 32766 x 32766 main lines, the intervals and third-axis groups of 32765 layers. The
        // lines alone are too many: only the counts are named.
        Absurd{"CountsNearTheirLimit", "TLC=32766\r\nMRC=32766\r\nSHELLDIAMETER=1\r\n", nullptr,
               false, "the plan has 2147319809 lines and 575202112666 moves,",
               "Number of layers: 32766, Wraps per layer: 32766, Third axis wraps: 3"},
        Absurd{"BurnishLayerCount", "TLC=6\r\nBLC=32766\r\nMRC=32766\r\nSHELLDIAMETER=1\r\n",
               nullptr, true, "the plan has ",
               "Burnish Layer Count: 32766, Wraps per layer: 32766, Third axis wraps: 3"},
        // Fewer lines than the bound, but cut into a hundred segments each on average as the
        // layers grow: the lengths are named too.
        Absurd{"LongLinesOfGrowingLayers", "TLC=3000\r\nMRC=3000\r\nSHELLDIAMETER=4\r\n", nullptr,
               false, "the plan has 18008999 lines and 1807155750 moves,",
               "Number of layers: 3000, Wraps per layer: 3000, Third axis wraps: 3, Shell diameter "
               "(inches): 4, % increase per layer: 10"},
        // The follow-on shell's counts: named with its file, refused before the shell's own lines
        // are walked.
        Absurd{"FollowOnCounts", "TLC=2\r\nMRC=1\r\nSHELLDIAMETER=1\r\n",
               "TLC=32766\r\nMRC=32766\r\nTARC=7\r\n", false, "ball.fin: the plan has ",
               "Number of layers: 32766, Wraps per layer: 32766, Third axis wraps: 7"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlanCheckTest, AbsurdPlanNamesTheFieldsInTheOperatorsLanguage) {
  SetDictionaryEntry(texts_.Selected(), "411", "Nombre de couches:");
  SetDictionaryEntry(texts_.Selected(), "412", "Tours par couche:");
  Params().TotalLayerCount = 32766;
  Params().MainRepeatCount = 32766;
  FirstLineSink sink;
  const PlanCheckResult result = WalkAndCheckRun(Params(), false, &sink, nullptr, {}, &texts_);
  ClearDictionary(texts_.Selected());
  EXPECT_EQ(sink.lines, 0);
  EXPECT_TRUE(Has(result.refusal, "Check Nombre de couches: 32766, Tours par couche: 32766, "))
      << result.refusal;
}

// Records every report and stops the walk at the report given.
class RecordingProgress : public PlanCheckProgress {
 public:
  explicit RecordingProgress(int stopAt) : stopAt_(stopAt) {}
  bool Continue(std::int64_t walked, std::int64_t inPlan) override {
    reports.push_back({walked, inPlan});
    return static_cast<int>(reports.size()) != stopAt_;
  }
  std::vector<std::pair<std::int64_t, std::int64_t>> reports;

 private:
  int stopAt_;
};

class CountingSink : public PlanSink {
 public:
  void Line(const PlanLine&) override { ++lines; }
  std::int64_t lines = 0;
};

TEST_F(PlanCheckTest, LargePlanIsWalkedWithReportsOfItsProgress) {
  // 2 x 300 x 300 main lines and the intervals: 180,000 and some, nearly three reports' worth.
  Params().TotalLayerCount = 300;
  Params().MainRepeatCount = 300;
  CountingSink sink;
  RecordingProgress progress(0);
  const PlanCheckResult result = WalkAndCheckRun(Params(), false, &sink, &progress);
  EXPECT_EQ(result.refusal, "");
  EXPECT_FALSE(result.cancelled);
  ASSERT_EQ(progress.reports.size(), static_cast<std::size_t>(sink.lines / kLinesBetweenReports));
  ASSERT_EQ(progress.reports.size(), 2u);
  for (std::size_t i = 0; i < progress.reports.size(); ++i) {
    EXPECT_EQ(progress.reports[i].first, static_cast<std::int64_t>(i + 1) * kLinesBetweenReports);
    EXPECT_EQ(progress.reports[i].second, sink.lines) << "the whole plan, known before the walk";
  }
}

TEST_F(PlanCheckTest, ProgressThatSaysStopEndsTheWalkThereNeitherPassedNorRefused) {
  Params().TotalLayerCount = 300;
  Params().MainRepeatCount = 300;
  // A plan that would be refused at its end (the stop sequence cannot slow down) is not refused
  // when the walk was stopped: it was not checked.
  Params().RampRate = 0.01;
  CountingSink sink;
  RecordingProgress progress(1);
  const PlanCheckResult result = WalkAndCheckRun(Params(), false, &sink, &progress);
  EXPECT_TRUE(result.cancelled);
  EXPECT_EQ(result.refusal, "");
  EXPECT_EQ(progress.reports.size(), 1u);
  EXPECT_EQ(sink.lines, kLinesBetweenReports - 1) << "no line after the report";
}

}  // namespace
}  // namespace kova3::testing
