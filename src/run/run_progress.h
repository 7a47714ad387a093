// How far a run has come, as the run status window shows it: the run's state (its banner and the
// window's title), its time split into running and paused, the layer and wrap of the plan the
// machine is at, and the share of the plan's motion time the board has executed with the time
// that is left.
//
// Executed means finished by the board: a move the program has queued but the board still holds
// counts for nothing, so the figures follow the machine, not the feeding, and they stand still
// while the board is paused. The figures never pass the plan: a run that finishes shows the plan
// complete; one that is aborted keeps what the board had executed.
//
// Time is passed in (milliseconds of a monotonic clock), so the figures can be worked out for any
// moment; the run engine passes its wait clock.
#pragma once

#include <cstdint>
#include <vector>

namespace kova3 {

// The states an operator sees. Once aborted a run stays aborted, whatever the engine's state
// passes through while it unwinds.
enum class RunPhase : std::uint8_t { kRunning, kPaused, kStopping, kAborted, kFinished };

// The whole plan of a run, worked out before it (plan_summary.h): the wraps of each layer in the
// order walked (the follow-on shell's layers after the shell's own) and the motion time of every
// move the run queues.
struct PlanFigures {
  std::vector<std::int64_t> wrapsPerLayer;
  double motionSeconds = 0;
};

// A place in the plan: the layer, counted from 1 over the whole run (the follow-on's layers after
// the shell's own), and the wrap within it, counted from 1 over all the layer's wraps, third-axis
// wraps included as the plan counts them; 0 before the layer's first wrap (its interval line) and
// before the first layer.
struct PlanPlace {
  std::int16_t layer = 0;
  std::int16_t wrap = 0;
  friend bool operator==(const PlanPlace&, const PlanPlace&) = default;
};

class RunProgress {
 public:
  // A run begins, running, at now_ms.
  void Start(PlanFigures plan, std::int64_t now_ms);
  // The run's state changes. An aborted run stays aborted; finishing makes the plan complete.
  void SetPhase(RunPhase phase, std::int64_t now_ms);
  RunPhase Phase() const { return phase_; }
  // The run has finished or, aborted, come to its end: the figures no longer change.
  bool Ended() const { return ended_; }

  // The machine has reached this place of the plan (ignored once the run has ended).
  void Reached(PlanPlace place);
  // Where the machine is: the last place reached, within the plan; the plan's last wrap once the
  // run has finished.
  PlanPlace Place() const;

  // The board has finished moves taking this many seconds at their rates.
  void Executed(double seconds);

  // Time spent running (everything but paused) and paused, up to now_ms or to the end of the run.
  std::int64_t RunningMs(std::int64_t now_ms) const;
  std::int64_t PausedMs(std::int64_t now_ms) const;

  double PlanSeconds() const { return plan_.motionSeconds; }
  // Executed motion time, never more than the plan's.
  double ExecutedSeconds() const;
  // Executed share of the plan's motion time, 0 to 1 (1 for a plan with no motion that finished).
  double Fraction() const;
  // The plan's motion time not yet executed.
  double SecondsLeft() const;

  std::int16_t Layers() const;
  // Wraps of layer n (1-based) of the plan; 0 outside it.
  std::int16_t WrapsOf(std::int16_t layer) const;
  // A place brought within the plan: a layer from 1 to Layers() (0 only for a plan without
  // layers), a wrap from 0 to that layer's wraps.
  PlanPlace Within(PlanPlace place) const;

 private:
  PlanFigures plan_;
  RunPhase phase_ = RunPhase::kFinished;
  double executed_ = 0;
  PlanPlace reached_;
  std::int64_t runningMs_ = 0;  // before the current stretch
  std::int64_t pausedMs_ = 0;
  std::int64_t since_ = 0;  // start of the current stretch
  bool ended_ = true;
};

}  // namespace kova3
