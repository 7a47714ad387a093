// The preview of a run before it: the tape's path, layer by layer, and the run's totals (tape,
// motion time, moves, layers), worked out on the same walk as the check before the run and as
// kova3 --plan, so the preview and the run cannot disagree.
//
// The picture is the two axes' own path, turned by 45 degrees and nothing more: the first line of
// a wrap moves both axes alike in opposite directions, so their difference is the distance along
// the wrap ("along"); their sum changes only with the second line (pole diameter and tape
// spacing), which sets the next wrap off from the last ("across"). Each layer's path starts at
// its own origin, so that the layers can be drawn one under the other and compared.
#pragma once

#include <string>
#include <vector>

#include "config/parameter_set.h"
#include "run/plan_summary.h"

namespace kova3 {

struct PreviewPoint {
  double along = 0;   // micro steps, (X - Y) / 2 from the layer's start
  double across = 0;  // micro steps, (X + Y) / 2 from the layer's start
  friend bool operator==(const PreviewPoint&, const PreviewPoint&) = default;
};

struct PlanPreview {
  std::string refusal;  // why the run would be refused; empty when it may start
  PlanSummary totals;   // moves, wraps per layer, tape, motion time (stop sequence included)
  // One path a layer (the follow-on shell's layers after the shell's), each from (0, 0).
  std::vector<std::vector<PreviewPoint>> layers;
};

// The preview of a full run of shell (its follow-on included), as kova3 --plan works it out.
// Reads the follow-on shell file when there is one; changes nothing and logs nothing.
// A refusal names the fields by their labels in texts (plan_check.h).
PlanPreview PreviewRun(const ParameterSet& shell, const Dictionaries* texts = nullptr);

}  // namespace kova3
