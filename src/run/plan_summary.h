// The figures of a whole run worked out before it: the motion commands it queues (every segment
// of every line and the stop sequence's slow-down moves), its layers and the wraps of each, the
// tape it lays and the time its moves take at their rates (no ramps). A sink of the wrap plan,
// filled on the walk of the check before the run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "run/wrap_plan.h"

namespace kova3 {

// The time of one move or segment: its longer axis's micro steps at its rate; infinite for a
// move that goes somewhere at rate 0.
double MoveSeconds(std::int32_t x, std::int32_t y, std::int32_t rate);

class PlanSummary : public PlanSink {
 public:
  void Line(const PlanLine& line) override;
  void LayerStart(std::int16_t layer, double zAScaled) override;
  void Constants(const RunConstants& constants) override;

  // The stop sequence after the walk, from the last move's rate with the shell's own constants.
  void AddStopSequence(std::int32_t lastFast, const RunConstants& own);

  std::int64_t moves = 0;
  std::vector<std::int64_t> wrapsPerLayer;  // one entry a layer, in the order walked
  double tapeSteps = 0;                     // micro steps of tape (the run's TapeTotal)
  double motionSeconds = 0;
  double inchesPerStep = 0;  // of the shell's own constants, as the run shows the tape

  double TapeFeet() const { return tapeSteps * inchesPerStep / 12; }

 private:
  void AddMove(std::int32_t x, std::int32_t y, std::int32_t rate, double real);
  double slopeFactor_ = 1.0;
};

}  // namespace kova3
