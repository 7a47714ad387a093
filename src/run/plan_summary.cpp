#include "run/plan_summary.h"

#include <cmath>
#include <limits>

#include "run/motion.h"

namespace kova3 {

double MoveSeconds(std::int32_t x, std::int32_t y, std::int32_t rate) {
  const double ax = std::fabs(static_cast<double>(x));
  const double ay = std::fabs(static_cast<double>(y));
  const double longest = ax < ay ? ay : ax;
  if (longest == 0) return 0;
  if (rate == 0) return std::numeric_limits<double>::infinity();
  return longest / std::fabs(static_cast<double>(rate));
}

void PlanSummary::Constants(const RunConstants& constants) {
  slopeFactor_ = constants.SlopeFactor;
  // The walk ends with the shell's own constants: the run status window shows the tape with them.
  inchesPerStep = constants.InchesPerStep;
}

void PlanSummary::LayerStart(std::int16_t /*layer*/, double /*zAScaled*/) {
  wrapsPerLayer.push_back(0);
}

void PlanSummary::Line(const PlanLine& line) {
  if ((line.kind == LineKind::kMainFirst || line.kind == LineKind::kThirdAxisFirst) &&
      !wrapsPerLayer.empty()) {
    ++wrapsPerLayer.back();
  }
  const LineFigures f = FiguresOf(line, slopeFactor_);
  // A line beyond the board's range is refused by the check; it is not counted here.
  if (f.empty || !DistancesFit(f) || !RateFits(f)) return;
  AddMove(static_cast<std::int32_t>(f.roundX), static_cast<std::int32_t>(f.roundY),
          static_cast<std::int32_t>(f.fastRounded), f.real);
}

void PlanSummary::AddStopSequence(std::int32_t lastFast, const RunConstants& own) {
  const StopPlan stop = PlanStopSequence(lastFast, own.lStartStopRate, own.lRampRate);
  for (int i = 0; i < stop.count; ++i) {
    AddMove(stop.moves[i].x, stop.moves[i].y, stop.moves[i].rate, stop.moves[i].real);
  }
  inchesPerStep = own.InchesPerStep;
}

void PlanSummary::AddMove(std::int32_t x, std::int32_t y, std::int32_t rate, double real) {
  tapeSteps += real;
  SplitMove(x, y, [&](std::int32_t sx, std::int32_t sy) {
    ++moves;
    motionSeconds += MoveSeconds(sx, sy, rate);
    return true;
  });
}

}  // namespace kova3
