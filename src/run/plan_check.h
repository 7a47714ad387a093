// The check that a run's plan only sends what the board can take, made before the run touches the
// controller. The plan is walked once into a checking sink (the same generator as the run, so the
// check cannot drift from what is sent); every line's distances and rates, the start/stop and ramp
// rates and the stop sequence's distance must be finite and within the 32-bit range of the board's
// commands. A POLEDIAMETER of 0 in a shell file, or a RAMPRATE so small that the ramp rate is 0
// while the stop sequence must slow down, would otherwise send nonsense or divide by zero.
// Before the walk, the plan's size is worked out from its counts (plan_size.h): a plan far beyond
// any shell (layer and wrap counts near the 16-bit limit give billions of lines) is refused at once
// instead of being walked for minutes. A large plan that may run is walked with a progress that
// keeps the windows alive and may stop the walk.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "config/dictionaries.h"
#include "config/parameter_set.h"
#include "run/wrap_plan.h"

namespace kova3 {

// The parameters a line of the plan comes from, named in the refusal.
struct LineOrigin {
  const char* distanceKeys;
  const char* rateKeys;
};
LineOrigin OriginOf(LineKind kind);

// The most moves a run may queue. The board is fed one move at a time over a serial line: at the
// fastest line the program uses (115200 baud, 11520 bytes a second) a move needs at least its two
// axis deltas and the go command with their answers, so the line carries fewer than about 1700
// moves a second, some 1.4E+08 in 24 hours of feeding without a pause, and the moves themselves
// take longer still. The shipped shells take a few hundred moves, a large shell a few thousand. A
// plan with more than 1E+08 moves (or lines) is no shell: its counts are mistyped.
inline constexpr std::int64_t kMostMovesOfARun = 100000000;

// Told how far a long walk has come, every kLinesBetweenReports lines of the plan. Returns false
// to stop the walk (the operator cancelled it).
inline constexpr std::int64_t kLinesBetweenReports = 65536;
class PlanCheckProgress {
 public:
  virtual ~PlanCheckProgress() = default;
  virtual bool Continue(std::int64_t linesWalked, std::int64_t linesInPlan) = 0;
};

// Walks the whole run of shell (the follow-on shell of a full run on a .cfg file included, and the
// stop sequence) without motion. also, when given, sees every line of the walk too (a plan summary
// made on the way). Nothing of the program changes: the follow-on is read into a copy, nothing is
// logged.
struct PlanCheckResult {
  std::string refusal;     // empty when the run may start, else the refusal message
  bool cancelled = false;  // the progress stopped the walk: the plan was neither passed nor refused
  std::string followOn;    // the follow-on file walked, empty when none
  std::int32_t lastFast =
      0;                   // fastest-motor rate of the last move (the stop sequence starts there)
  RunConstants constants;  // the shell's own, as the stop sequence uses them
};
//
// A refusal names the parameters to check as "TARGETRATESCALE=1E+300"; namer, when given, names
// them its own way (the options dialog uses its field labels), from the key and the value's text.
using ParameterNamer =
    std::function<std::string(const std::string& key, const std::string& valueText)>;
//
// The refusal of a plan too large to run names the counts by the labels of the shell options
// dialog, from texts when given (the English labels without them, or where texts hold none).
PlanCheckResult WalkAndCheckRun(const ParameterSet& shell, bool burnish, PlanSink* also = nullptr,
                                PlanCheckProgress* progress = nullptr,
                                const ParameterNamer& namer = {},
                                const Dictionaries* texts = nullptr);
// The refusal for a run of the parameter set p; empty when it may start (walked without a
// progress).
std::string CheckRunPlan(const ParameterSet& p, bool burnish, const Dictionaries* texts = nullptr);

// The run-time guard of the same rule (only reachable when the plan changed after the check, for
// example through "Set % Increase"): the text that names the origin of a line that would send what,
// out of the board's range. The run logs it and raises it (RaiseLineOutOfRange, run/motion.h).
// p: the run's parameter set.
std::string LineOutOfRangeText(const ParameterSet& p, const PlanLine& line,
                               const std::string& what);

}  // namespace kova3
