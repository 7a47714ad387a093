#include "run/wrap_plan.h"

#include <cmath>
#include <limits>

#include "config/number_text.h"
#include "machine/machine.h"
#include "run/follow_on.h"

namespace kova3 {

namespace {
// The value of pi the machine's figures were calibrated with; a full-precision pi would shift
// every distance slightly.
constexpr double kPi = 3.14159265358979;

bool FitsInt32(double v) {
  return std::isfinite(v) && v >= std::numeric_limits<std::int32_t>::min() &&
         v <= std::numeric_limits<std::int32_t>::max();
}

// Int(v) for a 32-bit constant: the largest integer not above v, saturated (0 for not a number)
// when it does not fit; the first such key is noted for the check before the run.
std::int32_t Floor32(double v, const char* key, RunConstants& c) {
  const double floored = std::floor(v);
  if (FitsInt32(floored)) return static_cast<std::int32_t>(floored);
  if (c.outOfRangeKey.empty()) {
    c.outOfRangeKey = key;
    c.outOfRangeValue = v;
  }
  if (std::isnan(v)) return 0;
  return v < 0 ? std::numeric_limits<std::int32_t>::min()
               : std::numeric_limits<std::int32_t>::max();
}
}  // namespace

void RoundMicroSteps(ParameterSet& p, const Machine* machine) {
  if (machine == nullptr) return;
  p.MicroStepsPerStep = machine->SupportedMicroSteps(p.MicroStepsPerStep);
}

RunConstants ComputeRunConstants(const ParameterSet& p) {
  RunConstants c;
  const double msps = p.MicroStepsPerStep;
  // The products are evaluated left to right as written: the calibration of the machine was
  // made with exactly these roundings.
  c.WheelFactor = 4.0 / p.WheelDiameter;
  c.lStartStopRate = Floor32(msps * p.StartStopRate, "STARTSTOPRATE", c);
  c.lRampRate = Floor32(msps * p.RampRate, "RAMPRATE", c);
  c.RateScale = msps / 16 * p.TargetRateScale * c.WheelFactor;
  c.zA = p.ShellDiameter * kPi * p.DistScaleFactor * msps * c.WheelFactor;
  c.InchesPerStep = 12.56 / (msps * 200 * c.WheelFactor);
  c.PerLayerFraction = p.AScaleAdjustPerLayer / 100;
  c.MainIntervalFraction = p.MainIntervalScalePercent / 100;
  c.ThirdAxisFraction = p.ThirdAxisScalePercent / 100;
  c.ThirdAxisIntervalFraction = p.ThirdAxisScaleIntervalPercent / 100;
  c.SlopeFactor = 1 / std::cos(p.WheelAngle * kPi / 180);
  c.PoleAdvanceFraction = p.PoleAdvancePercent / 100.0;
  return c;
}

void PrepareRunConstants(RunConstants& constants, const ParameterSet& p) {
  constants = ComputeRunConstants(p);
}

WrapPlan::WrapPlan(const ParameterSet& shell, RunConstants& constants, PlanSink& sink)
    : shell_(&shell), constants_(&constants), sink_(sink) {}

void WrapPlan::ChangeShell(const ParameterSet& shell, RunConstants& constants) {
  shell_ = &shell;
  constants_ = &constants;
  // The alternation runs on from layer to layer of one shell and starts again with the next.
  alternateWrapCount_ = 0;
}

void WrapPlan::Emit(double x, double y, double parameterRate, LineKind kind, std::int16_t wraps) {
  PlanLine line;
  line.x = x;
  line.y = y;
  line.rate = parameterRate * constants_->RateScale;
  line.layer = layer_;
  line.wrap = wrap_;
  line.kind = kind;
  line.layers = layers_;
  line.wraps = wraps;
  sink_.Line(line);
}

void WrapPlan::RunLayers(bool burnish) {
  const ParameterSet& p = *shell_;
  RunConstants& c = *constants_;
  int count = p.TotalLayerCount;
  if (p.TotalLayerCount > 2 && burnish) {
    count = p.BurnishLayerCount;
    c.RateScale = (p.BurnishRateIncreasePercent / 100 + 1) * c.RateScale;
  }
  layers_ = static_cast<std::int16_t>(count);
  int layer = 1;
  for (; layer <= count && !sink_.Stopped(); ++layer) {
    layer_ = static_cast<std::int16_t>(layer);
    zThisPoleAdvanceMultiplier_ = 1.0;
    zLayerPoleAdvance_ = layer_ * c.PoleAdvanceFraction + 1;
    // Read for every layer: "Set % Increase" may change it while the run goes on.
    zAScaled_ = ((layer_ - 1) * c.PerLayerFraction + 1) * c.zA;
    sink_.LayerStart(layer_, zAScaled_);
    sink_.Note("Starting layer " + std::to_string(layer_) + ", zAScaled for layer is " +
               FormatGeneralNumber(zAScaled_));
    if (layer_ > 1) LayerInterval(layer_);
    MainLayer();
  }
  // As a counted loop leaves it: one past the last layer.
  layer_ = static_cast<std::int16_t>(layer);
}

void WrapPlan::LayerInterval(std::int16_t layerNumber) {
  if (layerNumber % 3 != 0) {
    MainInterval();
  } else {
    ThirdAxisLayer();
  }
}

void WrapPlan::MainInterval() {
  const double d = constants_->MainIntervalFraction * zAScaled_;
  Emit(d, -d, shell_->MainRateStandardInterval, LineKind::kMainInterval, 0);
}

void WrapPlan::ThirdAxisLayer() {
  const ParameterSet& p = *shell_;
  RunWraps(zAScaled_ * constants_->ThirdAxisFraction, p.ThirdAxisRateFirstLine,
           p.ThirdAxisRateSecondLine, p.ThirdAxisRepeatCount, false, true);
  const double e = constants_->ThirdAxisIntervalFraction * zAScaled_;
  Emit(e, -e, p.ThirdAxisRateCleanup, LineKind::kThirdAxisCleanUp, 0);
  zThisPoleAdvanceMultiplier_ = zLayerPoleAdvance_;
  sink_.Note("   zThisPoleAdvanceMultiplier set to " +
             FormatGeneralNumber(zThisPoleAdvanceMultiplier_));
}

void WrapPlan::MainLayer() {
  const ParameterSet& p = *shell_;
  RunWraps(zAScaled_, p.MainRateFirstLine, p.MainRateSecondLine, p.MainRepeatCount,
           p.LayerPattern != 0, false);
}

void WrapPlan::RunWraps(double a, double rateFirst, double rateSecond, std::int16_t count,
                        bool alternate, bool thirdAxis) {
  const ParameterSet& p = *shell_;
  const double b = a / p.PoleDiameter;
  const double c = p.TapeSpacing * b;
  double firstA = a * zThisPoleAdvanceMultiplier_;
  // Consumed by this group even when it has no wraps.
  zThisPoleAdvanceMultiplier_ = 1.0;
  const LineKind first = thirdAxis ? LineKind::kThirdAxisFirst : LineKind::kMainFirst;
  const LineKind second = thirdAxis ? LineKind::kThirdAxisSecond : LineKind::kMainSecond;
  int wrap = 1;
  for (; wrap <= count && !sink_.Stopped(); ++wrap) {
    wrap_ = static_cast<std::int16_t>(wrap);
    bool swapped = false;
    if (alternate) {
      alternateWrapCount_ = static_cast<std::int16_t>(alternateWrapCount_ + 1);
      swapped = alternateWrapCount_ % 2 == 0;
    }
    Emit(firstA, -firstA, rateFirst, first, count);
    if (!swapped) {
      Emit(b, -c, rateSecond, second, count);
    } else {
      Emit(c, -b, rateSecond, second, count);
    }
    firstA = a;
  }
  wrap_ = static_cast<std::int16_t>(wrap);
}

std::string WalkRun(const ParameterSet& shell, RunConstants& constants, bool burnish,
                    PlanSink& sink, RunWalkHooks& hooks, std::int16_t& endLayer,
                    std::int16_t& endWrap) {
  WrapPlan plan(shell, constants, sink);
  const std::string own = shell.LastFileLoaded;
  sink.Constants(constants);
  plan.RunLayers(burnish);
  // A full run on a .cfg shell continues with the .fin shell of the same name, when there is
  // one; only one follow-on is run, and then the run's own shell is back.
  std::string fin;
  if (!burnish && !sink.Stopped()) fin = FindFollowOnShell(own);
  if (!fin.empty()) {
    hooks.FollowOnFound(fin);
    if (shell.ChainIntervalTechnique == 0) {
      plan.LayerInterval(static_cast<std::int16_t>(shell.TotalLayerCount + 1));
    }
    if (const ParameterSet* followOn = hooks.LoadFollowOn(fin); followOn != nullptr) {
      constants = ComputeRunConstants(*followOn);
      sink.Constants(constants);
      plan.ChangeShell(*followOn, constants);
      if (followOn->ChainIntervalTechnique == 1) plan.LayerInterval(1);
      if (followOn->ChainIntervalTechnique == 2) plan.LayerInterval(0);
      plan.RunLayers(false);
    }
    hooks.FollowOnDone();
    constants = ComputeRunConstants(shell);
    sink.Constants(constants);
  }
  endLayer = plan.layer();
  endWrap = plan.wrap();
  return fin;
}

StopPlan PlanStopSequence(std::int32_t lastRate, std::int32_t startStopRate,
                          std::int32_t rampRate) {
  StopPlan s;
  if (lastRate <= startStopRate) return s;
  s.slowDown = true;
  s.turnOffDistance = (static_cast<double>(lastRate) - startStopRate) *
                      (static_cast<double>(startStopRate) + lastRate) /
                      (static_cast<double>(rampRate) * 2);
  if (!(s.turnOffDistance > 0)) return s;
  const double h = s.turnOffDistance / 2;
  const double rounded = std::nearbyint(h);
  s.fits = std::isfinite(rounded) && std::fabs(rounded) <= 2147483647.0;
  if (!s.fits) return s;
  const auto k = static_cast<std::int32_t>(rounded);
  s.moves[0] = {10, -10, startStopRate, 10.0};
  s.moves[1] = {k, -k, startStopRate, h};
  s.moves[2] = {k, -k, startStopRate, h};
  s.count = 3;
  return s;
}

}  // namespace kova3
