/*
 * Tracks one run's figures for the status window. Start resets them, and SetPhase splits elapsed
 * time into running and paused stretches as the phase changes. Reached and Executed feed in the
 * place reached and the motion time the board has finished, and the getters keep every figure
 * within the plan. Once SetPhase receives finished, the ended flag freezes all figures. Before the
 * first Start that flag is already set, so phase changes and reports are ignored.
 */
#include "run/run_progress.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace kova3 {

namespace {

// Clamps to 0..32767 for the short counters, so 40000 gives 32767 and -5 gives 0.
std::int16_t Short(std::int64_t v) {
  return static_cast<std::int16_t>(
      std::clamp<std::int64_t>(v, 0, std::numeric_limits<std::int16_t>::max()));
}

}  // namespace

void RunProgress::Start(PlanFigures plan, std::int64_t now_ms) {
  plan_ = std::move(plan);
  // A NaN, infinite or negative plan time becomes 0, so Fraction takes its no-motion branch.
  if (!std::isfinite(plan_.motionSeconds) || plan_.motionSeconds < 0) plan_.motionSeconds = 0;
  phase_ = RunPhase::kRunning;
  executed_ = 0;
  reached_ = {};
  runningMs_ = 0;
  pausedMs_ = 0;
  since_ = now_ms;
  ended_ = false;
}

void RunProgress::SetPhase(RunPhase phase, std::int64_t now_ms) {
  if (ended_) return;
  // While it unwinds an aborted run passes through stopping and the paused state of its final
  // wait; it stays aborted for the operator.
  if (phase_ == RunPhase::kAborted && phase != RunPhase::kFinished) return;
  // The stretch since the last change goes to the old phase's total, and a clock running backwards
  // adds nothing.
  const std::int64_t stretch = std::max<std::int64_t>(now_ms - since_, 0);
  (phase_ == RunPhase::kPaused ? pausedMs_ : runningMs_) += stretch;
  since_ = now_ms;
  if (phase == RunPhase::kFinished) {
    ended_ = true;
    if (phase_ == RunPhase::kAborted) return;  // the end of an aborted run
    executed_ = plan_.motionSeconds;           // the board ran the plan to its end
  }
  phase_ = phase;
}

void RunProgress::Reached(PlanPlace place) {
  if (!ended_) reached_ = place;
}

PlanPlace RunProgress::Place() const {
  // A finished run shows the last layer with all its wraps, whatever place was last reached.
  if (ended_ && phase_ == RunPhase::kFinished) return Within({Layers(), WrapsOf(Layers())});
  return Within(reached_);
}

void RunProgress::Executed(double seconds) {
  if (ended_ || !(seconds > 0) || !std::isfinite(seconds)) return;
  executed_ += seconds;
}

std::int64_t RunProgress::RunningMs(std::int64_t now_ms) const {
  if (ended_ || phase_ == RunPhase::kPaused) return runningMs_;
  return runningMs_ + std::max<std::int64_t>(now_ms - since_, 0);
}

std::int64_t RunProgress::PausedMs(std::int64_t now_ms) const {
  if (ended_ || phase_ != RunPhase::kPaused) return pausedMs_;
  return pausedMs_ + std::max<std::int64_t>(now_ms - since_, 0);
}

double RunProgress::ExecutedSeconds() const {
  return std::min(executed_, plan_.motionSeconds);
}

double RunProgress::Fraction() const {
  if (plan_.motionSeconds <= 0) return ended_ && phase_ == RunPhase::kFinished ? 1.0 : 0.0;
  // Executed time is capped at the plan's, so 250 s reported against a 200 s plan reads 1.0.
  return ExecutedSeconds() / plan_.motionSeconds;
}

double RunProgress::SecondsLeft() const {
  return plan_.motionSeconds - ExecutedSeconds();
}

std::int16_t RunProgress::Layers() const {
  return Short(static_cast<std::int64_t>(plan_.wrapsPerLayer.size()));
}

std::int16_t RunProgress::WrapsOf(std::int16_t layer) const {
  if (layer < 1 || static_cast<std::size_t>(layer) > plan_.wrapsPerLayer.size()) return 0;
  return Short(plan_.wrapsPerLayer[static_cast<std::size_t>(layer) - 1]);
}

PlanPlace RunProgress::Within(PlanPlace place) const {
  const std::int16_t layers = Layers();
  if (layers == 0) return {};
  PlanPlace p;
  // A place before the first layer, {0, 0}, becomes layer 1 wrap 0, and a layer past the end
  // becomes the last layer.
  p.layer = std::clamp<std::int16_t>(place.layer, 1, layers);
  p.wrap = std::clamp<std::int16_t>(place.wrap, 0, WrapsOf(p.layer));
  return p;
}

}  // namespace kova3
