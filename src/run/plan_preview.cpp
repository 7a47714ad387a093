#include "run/plan_preview.h"

#include "run/plan_check.h"

namespace kova3 {

namespace {

// The summary's sink, drawing the path on the way.
class PreviewSink : public PlanSummary {
 public:
  explicit PreviewSink(PlanPreview& preview) : preview_(preview) {}

  void LayerStart(std::int16_t layer, double zAScaled) override {
    PlanSummary::LayerStart(layer, zAScaled);
    preview_.layers.push_back({PreviewPoint{}});
  }
  void Line(const PlanLine& line) override {
    PlanSummary::Line(line);
    // Lines before the first layer starts (none in today's plans) have nowhere to go.
    if (preview_.layers.empty()) return;
    std::vector<PreviewPoint>& path = preview_.layers.back();
    const PreviewPoint& last = path.back();
    path.push_back({last.along + (line.x - line.y) / 2, last.across + (line.x + line.y) / 2});
  }

 private:
  PlanPreview& preview_;
};

}  // namespace

PlanPreview PreviewRun(const ParameterSet& shell, const Dictionaries* texts) {
  PlanPreview preview;
  PreviewSink sink(preview);
  const PlanCheckResult check = WalkAndCheckRun(shell, false, &sink, nullptr, {}, texts);
  preview.refusal = check.refusal;
  if (check.refusal.empty()) sink.AddStopSequence(check.lastFast, check.constants);
  preview.totals = sink;
  return preview;
}

}  // namespace kova3
