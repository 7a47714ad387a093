#include "run/wrap_plan.h"

#include <cmath>

#include "config/number_text.h"
#include "config/parameter_set.h"
#include "controller/controller_driver.h"
#include "controller/millrun_2d.h"
#include "run/motion.h"
#include "run/plan_check.h"

namespace kova3 {

namespace {
// The value of pi the machine's figures were calibrated with; a full-precision pi would shift
// every distance slightly.
constexpr double kPi = 3.14159265358979;
}  // namespace

double WheelFactor = 1.0;
std::int32_t lStartStopRate = 0;
std::int32_t lRampRate = 0;
double RateScale = 1.0;
double zA = 0.0;
double InchesPerStep = 0.0;
double PerLayerFraction = 0.0;
double MainIntervalFraction = 0.0;
double ThirdAxisFraction = 0.0;
double ThirdAxisIntervalFraction = 0.0;
double SlopeFactor = 1.0;
double PoleAdvanceFraction = 0.0;

std::int16_t CurrentLayer = 0;
std::int16_t CurrentWrap = 0;
double zAScaled = 0.0;
double zLayerPoleAdvance = 1.0;
double zThisPoleAdvanceMultiplier = 1.0;

void RoundMicroSteps() {
  if (BoardKind == 1) return;
  Params().MicroStepsPerStep = TwoAxisMicroSteps(Params().MicroStepsPerStep);
}

void PrepareRunConstants() {
  const ParameterSet& p = Params();
  const double msps = p.MicroStepsPerStep;
  // The products are evaluated left to right as written: the calibration of the machine was
  // made with exactly these roundings.
  WheelFactor = 4.0 / p.WheelDiameter;
  lStartStopRate = CheckedFloor(msps * p.StartStopRate, "STARTSTOPRATE");
  lRampRate = CheckedFloor(msps * p.RampRate, "RAMPRATE");
  RateScale = msps / 16 * p.TargetRateScale * WheelFactor;
  zA = p.ShellDiameter * kPi * p.DistScaleFactor * msps * WheelFactor;
  InchesPerStep = 12.56 / (msps * 200 * WheelFactor);
  PerLayerFraction = p.AScaleAdjustPerLayer / 100;
  MainIntervalFraction = p.MainIntervalScalePercent / 100;
  ThirdAxisFraction = p.ThirdAxisScalePercent / 100;
  ThirdAxisIntervalFraction = p.ThirdAxisScaleIntervalPercent / 100;
  SlopeFactor = 1 / std::cos(p.WheelAngle * kPi / 180);
  PoleAdvanceFraction = p.PoleAdvancePercent / 100.0;
  AlternateWrapCount = 0;
}

void RunLayers(bool burnish) {
  const ParameterSet& p = Params();
  int count = p.TotalLayerCount;
  if (p.TotalLayerCount > 2 && burnish) {
    count = p.BurnishLayerCount;
    RateScale = (p.BurnishRateIncreasePercent / 100 + 1) * RateScale;
  }
  int layer = 1;
  for (; layer <= count; ++layer) {
    CurrentLayer = static_cast<std::int16_t>(layer);
    zThisPoleAdvanceMultiplier = 1.0;
    zLayerPoleAdvance = CurrentLayer * PoleAdvanceFraction + 1;
    // Read for every layer: "Set % Increase" may change it while the run goes on.
    zAScaled = ((CurrentLayer - 1) * PerLayerFraction + 1) * zA;
    PlanLog("Starting layer " + std::to_string(CurrentLayer) + ", zAScaled for layer is " +
            FormatGeneralNumber(zAScaled));
    if (CurrentLayer > 1) LayerInterval(CurrentLayer);
    MainLayer();
  }
  // As a counted loop leaves it: one past the last layer.
  CurrentLayer = static_cast<std::int16_t>(layer);
}

void LayerInterval(std::int16_t layerNumber) {
  if (layerNumber % 3 != 0) {
    MainInterval();
  } else {
    ThirdAxisLayer();
  }
}

void MainInterval() {
  const double d = MainIntervalFraction * zAScaled;
  SetLineOrigin(
      {"SHELLDIAMETER, DISTSCALEFACTOR, A_SCALE_ADJUST_PER_LAYER, MAININTERVALSCALEPERCENT",
       "MAINRATESTANDARDINTERVAL"});
  LineMove(d, -d, Params().MainRateStandardInterval);
}

void ThirdAxisLayer() {
  const ParameterSet& p = Params();
  RunWraps(zAScaled * ThirdAxisFraction, p.ThirdAxisRateFirstLine, p.ThirdAxisRateSecondLine,
           p.ThirdAxisRepeatCount, false);
  const double e = ThirdAxisIntervalFraction * zAScaled;
  SetLineOrigin(
      {"SHELLDIAMETER, DISTSCALEFACTOR, A_SCALE_ADJUST_PER_LAYER, THIRDAXISSCALEINTERVALPERCENT",
       "THIRDAXISRATECLEANUP"});
  LineMove(e, -e, p.ThirdAxisRateCleanup);
  zThisPoleAdvanceMultiplier = zLayerPoleAdvance;
  PlanLog("   zThisPoleAdvanceMultiplier set to " +
          FormatGeneralNumber(zThisPoleAdvanceMultiplier));
}

void MainLayer() {
  const ParameterSet& p = Params();
  RunWraps(zAScaled, p.MainRateFirstLine, p.MainRateSecondLine, p.MainRepeatCount,
           p.LayerPattern != 0);
}

void RunWraps(double a, double rateFirst, double rateSecond, std::int16_t count, bool alternate) {
  const ParameterSet& p = Params();
  const double b = a / p.PoleDiameter;
  const double c = p.TapeSpacing * b;
  double firstA = a * zThisPoleAdvanceMultiplier;
  // Consumed by this group even when it has no wraps.
  zThisPoleAdvanceMultiplier = 1.0;
  int wrap = 1;
  for (; wrap <= count; ++wrap) {
    CurrentWrap = static_cast<std::int16_t>(wrap);
    bool swapped = false;
    if (alternate) {
      AlternateWrapCount = static_cast<std::int16_t>(AlternateWrapCount + 1);
      swapped = AlternateWrapCount % 2 == 0;
    }
    SetLineOrigin(
        {"SHELLDIAMETER, DISTSCALEFACTOR, A_SCALE_ADJUST_PER_LAYER, POLEADVANCEPERCENT, "
         "THIRDAXISSCALEPERCENT",
         "MAINRATEFIRSTLINE, THIRDAXISRATEFIRSTLINE"});
    LineMove(firstA, -firstA, rateFirst);
    SetLineOrigin({"POLEDIAMETER, TAPESPACING", "MAINRATESECONDLINE, THIRDAXISRATESECONDLINE"});
    if (!swapped) {
      LineMove(b, -c, rateSecond);
    } else {
      LineMove(c, -b, rateSecond);
    }
    firstA = a;
  }
  CurrentWrap = static_cast<std::int16_t>(wrap);
}

}  // namespace kova3
