// The check that a run's plan only sends what the board can take, made before the run touches the
// controller. The plan is walked once without motion (the same code as the run, so the check
// cannot drift from what is sent); every line's distances and rates, the start/stop and ramp rates
// and the stop sequence's distance must be finite and within the 32-bit range of the board's
// commands. A POLEDIAMETER of 0 in a shell file, or a RAMPRATE so small that the ramp rate is 0
// while the stop sequence must slow down, would otherwise send nonsense or divide by zero.
#pragma once

#include <cstdint>
#include <string>

namespace kova3 {

// The parameters a line of the plan comes from, named in the refusal.
struct LineOrigin {
  const char* distanceKeys;
  const char* rateKeys;
};
void SetLineOrigin(const LineOrigin& origin);

// True while the plan is being walked for the check (nothing is sent or logged).
bool PlanCheckActive();
// LogLine, except while checking.
void PlanLog(const std::string& text);

// Int(v) for a 32-bit run constant: the largest integer not above v. A value outside the 32-bit
// range (or not a number) is noted as a problem with key while checking, and saturated otherwise.
std::int32_t CheckedFloor(double v, const char* key);

// Called by LineMove while checking: notes the first value that the board cannot take.
// Returns false when the line must not be sent.
bool CheckLineValues(double x, double y, double lineRate, double fastRate);

// Walks the whole run (the follow-on shell of a full run on a .cfg file included, and the stop
// sequence) without motion. Returns an empty text when the run may start, else the refusal
// message. The parameter set, the plan's variables and AlternateWrapCount are left as they were.
std::string CheckRunPlan(bool burnish);

// The run-time guard of the same rule: raises a KovaError naming the origin of the line when a
// value would be out of range (only reachable when the plan changed after the check, for example
// through "Set % Increase").
void RaiseLineOutOfRange(const std::string& what);

}  // namespace kova3
