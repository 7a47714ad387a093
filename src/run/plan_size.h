// The size of a run's plan worked out from its counts and the length of its lines, without walking
// it: the lines the wrap plan generates and the moves they are sent as (a line longer than one
// command's reach goes as several segments). It follows the wrap plan layer by layer, so it costs
// a few operations a layer however many wraps a layer has; the check before the run uses it to
// refuse a plan no shell could need before walking it, and to tell how far a long walk has come.
#pragma once

#include <cstdint>

#include "config/parameter_set.h"
#include "run/wrap_plan.h"

namespace kova3 {

struct PlanSize {
  std::int64_t lines = 0;   // lines the plan generates, empty ones included
  std::int64_t moves = 0;   // segments sent for them (a line of no length sends none)
  double lastZAScaled = 0;  // wrap distance of the last layer (a chain interval runs with it)

  PlanSize& operator+=(const PlanSize& other) {
    lines += other.lines;
    moves += other.moves;
    return *this;
  }
};

// The layers of one shell as WrapPlan::RunLayers generates them (burnish: the burnish pass's
// layer count), with the shell's constants c.
PlanSize ShellLayersSize(const ParameterSet& shell, const RunConstants& c, bool burnish);

// The chain interval between a finished shell and its follow-on shell, as WalkRun generates it
// (finishedZAScaled: the wrap distance of the finished shell's last layer; followOn nullptr when
// the follow-on file cannot be read, so that only the finished shell's part is generated).
PlanSize ChainIntervalSize(const ParameterSet& finished, const RunConstants& finishedConstants,
                           const ParameterSet* followOn, const RunConstants& followOnConstants,
                           double finishedZAScaled);

// The segments a line (x, y) is sent as: 0 for a line of no length, 1 for a line beyond the
// board's 32-bit commands (the check refuses it on its own), else as SplitMove cuts it.
std::int64_t SegmentsOfLine(double x, double y);

}  // namespace kova3
