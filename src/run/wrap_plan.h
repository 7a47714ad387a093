// The wrap plan: the shell and machine parameters turned, layer by layer, into the ordered lines
// (pairs of axis distances in micro steps with a rate) that wrap one shell. The plan is not stored:
// a WrapPlan generates its lines one by one and hands each to a sink. The run's sink sends them to
// the board (motion.h); the check before the run, the plan summary and the preview are other sinks.
#pragma once

#include <cstdint>
#include <string>

#include "config/parameter_set.h"
#include "machine/machine.h"

namespace kova3 {

// MICROSTEPSPERSTEP in the parameter set itself becomes what the connected board can step in (the
// two-axis board: 16, 8, 4, 2 or 1, the largest of those not above it; 1 below 2). Nothing changes
// for the four-axis board, nor while no board is connected.
void RoundMicroSteps(ParameterSet& p, const Machine* machine);

// The run constants of one shell.
struct RunConstants {
  double WheelFactor = 1.0;                // 4 / WHEELDIAMETER
  std::int32_t lStartStopRate = 0;         // micro steps per second
  std::int32_t lRampRate = 0;              // micro steps per second squared
  double RateScale = 1.0;                  // multiplies every line rate (raised by a burnish pass)
  double zA = 0.0;                         // wrap distance of layer 1, micro steps
  double InchesPerStep = 0.0;              // tape inches per micro step
  double PerLayerFraction = 0.0;           // growth of the wrap distance per layer (run window)
  double MainIntervalFraction = 0.0;       //
  double ThirdAxisFraction = 0.0;          //
  double ThirdAxisIntervalFraction = 0.0;  //
  double SlopeFactor = 1.0;                // 1 / cos(wheel angle)
  double PoleAdvanceFraction = 0.0;        //
  // The first integer rate that does not fit the board's 32-bit commands (saturated above), as
  // its key and its unrounded value; empty when both fit.
  std::string outOfRangeKey;
  double outOfRangeValue = 0.0;
};

// The constants of a shell. The products are evaluated left to right as written.
RunConstants ComputeRunConstants(const ParameterSet& p);

// The run's constants (the session's, run_session.h) from the parameter set p.
void PrepareRunConstants(RunConstants& constants, const ParameterSet& p);

// What a line does, and so which parameters it comes from.
enum class LineKind : std::uint8_t {
  kMainFirst,         // first line of a main wrap: both axes alike, in opposite directions
  kMainSecond,        // second line of a main wrap: pole diameter and tape spacing
  kMainInterval,      // the interval line before a layer
  kThirdAxisFirst,    // first line of a third-axis wrap
  kThirdAxisSecond,   // second line of a third-axis wrap
  kThirdAxisCleanUp,  // the line after a third-axis group
};

// One line: axis distances in micro steps (unrounded), rate in micro steps per second along the
// line (the parameter rate times RateScale), the layer and wrap the plan is at, and how many
// layers the shell has and wraps the group has (for "Layer n of N", "Wrap m of M").
struct PlanLine {
  double x = 0;
  double y = 0;
  double rate = 0;
  std::int16_t layer = 0;
  std::int16_t wrap = 0;
  LineKind kind = LineKind::kMainFirst;
  std::int16_t layers = 0;
  std::int16_t wraps = 0;
};

class PlanSink {
 public:
  virtual ~PlanSink() = default;
  virtual void Line(const PlanLine& line) = 0;
  // A layer begins (before its interval), with its wrap distance.
  virtual void LayerStart(std::int16_t /*layer*/, double /*zAScaled*/) {}
  // The plan's own log lines ("Starting layer ...").
  virtual void Note(const std::string& /*text*/) {}
  // The constants of the shell whose lines follow (a whole run's walk: the shell's, the
  // follow-on's, the shell's again).
  virtual void Constants(const RunConstants& /*constants*/) {}
  // True when the rest of the plan is not wanted (a refusal found, a preview replaced): the plan
  // then returns without generating more.
  virtual bool Stopped() const { return false; }
};

// The generator. It reads the shell's parameters and constants where the plan reads them (the
// per-layer fraction at every layer), keeps the plan's variables, and hands every line to the sink.
class WrapPlan {
 public:
  WrapPlan(const ParameterSet& shell, RunConstants& constants, PlanSink& sink);

  // Another shell continues the plan (the follow-on): its parameters and constants, the
  // alternation started again, the wrap distance and layer of the finished shell kept.
  void ChangeShell(const ParameterSet& shell, RunConstants& constants);

  // Every layer of a full run (false) or of a burnish pass (true).
  void RunLayers(bool burnish);
  // The interval before layer n: the main interval, or the third-axis group when n is a multiple
  // of 3.
  void LayerInterval(std::int16_t layerNumber);
  void MainInterval();
  void ThirdAxisLayer();
  void MainLayer();
  void RunWraps(double a, double rateFirst, double rateSecond, std::int16_t count, bool alternate,
                bool thirdAxis);

  std::int16_t layer() const { return layer_; }
  std::int16_t wrap() const { return wrap_; }
  std::int16_t alternateWrapCount() const { return alternateWrapCount_; }

 private:
  void Emit(double x, double y, double parameterRate, LineKind kind, std::int16_t wraps);

  const ParameterSet* shell_;
  RunConstants* constants_;
  PlanSink& sink_;
  std::int16_t layer_ = 0;
  std::int16_t wrap_ = 0;
  std::int16_t layers_ = 0;
  double zAScaled_ = 0.0;
  double zLayerPoleAdvance_ = 1.0;
  double zThisPoleAdvanceMultiplier_ = 1.0;
  std::int16_t alternateWrapCount_ = 0;
};

// The whole queued part of a run: the layers of shell, then, for a full run on a .cfg shell with a
// follow-on file, the chain interval and the follow-on's layers. constants are the shell's (they
// hold the follow-on's while it is walked and the shell's again at the end). The hooks let the
// run log, load and show the follow-on as it goes.
class RunWalkHooks {
 public:
  virtual ~RunWalkHooks() = default;
  virtual void FollowOnFound(const std::string& /*fin*/) {}
  // The follow-on's parameters, or nullptr when it cannot be loaded (then it is skipped).
  virtual const ParameterSet* LoadFollowOn(const std::string& fin) = 0;
  // After the follow-on's layers (or its failed load): the shell's own parameters are back.
  virtual void FollowOnDone() {}
};
// Returns the follow-on file walked (empty when none).
std::string WalkRun(const ParameterSet& shell, RunConstants& constants, bool burnish,
                    PlanSink& sink, RunWalkHooks& hooks, std::int16_t& endLayer,
                    std::int16_t& endWrap);

// The hooks of a walk ahead of the run: the follow-on is read into a copy, nothing else changes.
class QuietWalkHooks : public RunWalkHooks {
 public:
  explicit QuietWalkHooks(const ParameterSet& shell) : followOn_(shell) {}
  const ParameterSet* LoadFollowOn(const std::string& fin) override {
    return ReadShellInto(fin, followOn_) ? &followOn_ : nullptr;
  }

 private:
  ParameterSet followOn_;
};

// The stop sequence's slow-down moves after a last move at lastRate: none when already at the
// start/stop rate (or when the ramp gives no distance), else a short move and two halves of the
// turn-off distance at the start/stop rate.
struct SlowDownMove {
  std::int32_t x;
  std::int32_t y;
  std::int32_t rate;
  double real;
};
struct StopPlan {
  bool slowDown = false;       // lastRate above the start/stop rate
  double turnOffDistance = 0;  // micro steps over which the board ramps down
  bool fits = true;            // the halves fit the board's 32-bit commands
  SlowDownMove moves[3] = {};  // when slowDown, turnOffDistance > 0 and fits
  int count = 0;
};
StopPlan PlanStopSequence(std::int32_t lastRate, std::int32_t startStopRate, std::int32_t rampRate);

}  // namespace kova3
