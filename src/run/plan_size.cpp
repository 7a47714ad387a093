#include "run/plan_size.h"

#include <cmath>
#include <limits>

#include "run/motion.h"

namespace kova3 {

namespace {

bool FitsInt32(double v) {
  return std::isfinite(v) && v >= std::numeric_limits<std::int32_t>::min() &&
         v <= std::numeric_limits<std::int32_t>::max();
}

std::int64_t Positive(std::int64_t count) {
  return count > 0 ? count : 0;
}

// One line of a kind, count times.
void AddLines(PlanSize& size, std::int64_t count, double x, double y) {
  if (count <= 0) return;
  size.lines += count;
  size.moves += count * SegmentsOfLine(x, y);
}

// RunWraps: count wraps of a first line (a, -a), the first of them multiplied by firstMultiplier,
// and a second line (b, -c) or (c, -b), whose longer side is the same either way.
void AddWraps(PlanSize& size, const ParameterSet& p, double a, std::int64_t count,
              double firstMultiplier) {
  if (count <= 0) return;
  const double b = a / p.PoleDiameter;
  const double c = p.TapeSpacing * b;
  const double firstA = a * firstMultiplier;
  AddLines(size, 1, firstA, -firstA);
  AddLines(size, count - 1, a, -a);
  AddLines(size, count, b, -c);
}

// LayerInterval: the main interval line, or for every third layer the third-axis group (its first
// line multiplied by the pole advance still pending, 1 within a layer) and its clean-up line.
void AddLayerInterval(PlanSize& size, const ParameterSet& p, const RunConstants& c,
                      std::int64_t layerNumber, double zAScaled, double pending = 1.0) {
  if (layerNumber % 3 != 0) {
    const double d = c.MainIntervalFraction * zAScaled;
    AddLines(size, 1, d, -d);
    return;
  }
  AddWraps(size, p, zAScaled * c.ThirdAxisFraction, Positive(p.ThirdAxisRepeatCount), pending);
  const double e = c.ThirdAxisIntervalFraction * zAScaled;
  AddLines(size, 1, e, -e);
}

}  // namespace

std::int64_t SegmentsOfLine(double x, double y) {
  if (x == 0 && y == 0) return 0;
  const double roundX = std::nearbyint(x);
  const double roundY = std::nearbyint(y);
  if (!FitsInt32(roundX) || !FitsInt32(roundY)) return 1;
  const double longest = std::fmax(std::fabs(roundX), std::fabs(roundY));
  if (longest <= kLongestSingleMove) return 1;
  return static_cast<std::int64_t>(longest) / kSegmentSteps + 1;
}

PlanSize ShellLayersSize(const ParameterSet& p, const RunConstants& c, bool burnish) {
  PlanSize size;
  int count = p.TotalLayerCount;
  if (p.TotalLayerCount > 2 && burnish) count = p.BurnishLayerCount;
  const std::int64_t wraps = Positive(p.MainRepeatCount);
  for (int layer = 1; layer <= count; ++layer) {
    // The same expressions as the plan, in the same order, so that the distances are the same.
    const auto layerNumber = static_cast<std::int16_t>(layer);
    const double zAScaled = ((layerNumber - 1) * c.PerLayerFraction + 1) * c.zA;
    double multiplier = 1.0;
    if (layer > 1) {
      AddLayerInterval(size, p, c, layer, zAScaled);
      // The third-axis group advances the pole for the layer's first main wrap.
      if (layer % 3 == 0) multiplier = layerNumber * c.PoleAdvanceFraction + 1;
    }
    AddWraps(size, p, zAScaled, wraps, multiplier);
    size.lastZAScaled = zAScaled;
  }
  return size;
}

PlanSize ChainIntervalSize(const ParameterSet& finished, const RunConstants& finishedConstants,
                           const ParameterSet* followOn, const RunConstants& followOnConstants,
                           double finishedZAScaled) {
  PlanSize size;
  // A third-axis group here leaves the pole advance of the finished shell's last layer pending,
  // and a third-axis group of the follow-on's chain interval takes it.
  double pending = 1.0;
  if (finished.ChainIntervalTechnique == 0) {
    const auto layerNumber = static_cast<std::int16_t>(finished.TotalLayerCount + 1);
    AddLayerInterval(size, finished, finishedConstants, layerNumber, finishedZAScaled);
    if (layerNumber % 3 == 0 && finished.TotalLayerCount >= 1) {
      pending = finished.TotalLayerCount * finishedConstants.PoleAdvanceFraction + 1;
    }
  }
  if (followOn == nullptr) return size;
  if (followOn->ChainIntervalTechnique == 1) {
    AddLayerInterval(size, *followOn, followOnConstants, 1, finishedZAScaled);
  }
  if (followOn->ChainIntervalTechnique == 2) {
    AddLayerInterval(size, *followOn, followOnConstants, 0, finishedZAScaled, pending);
  }
  return size;
}

}  // namespace kova3
