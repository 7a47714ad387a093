#include "run/plan_check.h"

#include <cmath>
#include <limits>
#include <map>

#include "app/globals.h"
#include "common/error.h"
#include "config/number_text.h"
#include "config/parameter_set.h"
#include "run/follow_on.h"
#include "run/motion.h"
#include "run/wrap_plan.h"

namespace kova3 {

namespace {

struct CheckState {
  bool active = false;
  std::string problem;        // first refusal, empty while all is well
  std::int32_t lastFast = 0;  // fastest-motor rate of the last move the run would send
  std::string shellName;      // the file whose plan is being walked
};

CheckState g_check;
LineOrigin g_origin{"", ""};

bool FitsInt32(double v) {
  return std::isfinite(v) && v >= std::numeric_limits<std::int32_t>::min() &&
         v <= std::numeric_limits<std::int32_t>::max();
}

std::string ValueOf(const std::string& key) {
  const ParameterSet& p = Params();
  static const std::map<std::string, double ParameterSet::*> reals = {
      {"SHELLDIAMETER", &ParameterSet::ShellDiameter},
      {"POLEDIAMETER", &ParameterSet::PoleDiameter},
      {"TAPESPACING", &ParameterSet::TapeSpacing},
      {"TARGETRATESCALE", &ParameterSet::TargetRateScale},
      {"DISTSCALEFACTOR", &ParameterSet::DistScaleFactor},
      {"A_SCALE_ADJUST_PER_LAYER", &ParameterSet::AScaleAdjustPerLayer},
      {"MAININTERVALSCALEPERCENT", &ParameterSet::MainIntervalScalePercent},
      {"THIRDAXISSCALEPERCENT", &ParameterSet::ThirdAxisScalePercent},
      {"THIRDAXISSCALEINTERVALPERCENT", &ParameterSet::ThirdAxisScaleIntervalPercent},
      {"MAINRATEFIRSTLINE", &ParameterSet::MainRateFirstLine},
      {"MAINRATESECONDLINE", &ParameterSet::MainRateSecondLine},
      {"MAINRATESTANDARDINTERVAL", &ParameterSet::MainRateStandardInterval},
      {"THIRDAXISRATEFIRSTLINE", &ParameterSet::ThirdAxisRateFirstLine},
      {"THIRDAXISRATESECONDLINE", &ParameterSet::ThirdAxisRateSecondLine},
      {"THIRDAXISRATECLEANUP", &ParameterSet::ThirdAxisRateCleanup},
      {"BURNISHRATEINCREASEPERCENT", &ParameterSet::BurnishRateIncreasePercent},
      {"STARTSTOPRATE", &ParameterSet::StartStopRate},
      {"RAMPRATE", &ParameterSet::RampRate},
      {"WHEELDIAMETER", &ParameterSet::WheelDiameter},
  };
  if (auto it = reals.find(key); it != reals.end()) return FormatGeneralNumber(p.*(it->second));
  if (key == "POLEADVANCEPERCENT") return std::to_string(p.PoleAdvancePercent);
  if (key == "MICROSTEPSPERSTEP") return std::to_string(p.MicroStepsPerStep);
  return "?";
}

// "POLEDIAMETER=0, TAPESPACING=2.4" for "POLEDIAMETER, TAPESPACING".
std::string KeysWithValues(const std::string& keys) {
  std::string out;
  std::size_t start = 0;
  while (start < keys.size()) {
    std::size_t end = keys.find(", ", start);
    if (end == std::string::npos) end = keys.size();
    const std::string key = keys.substr(start, end - start);
    if (!out.empty()) out += ", ";
    out += key + "=" + ValueOf(key);
    start = end + 2;
  }
  return out;
}

// "3.2E+12 micro steps", or the words for a value that is not a finite number.
std::string Amount(double v, const std::string& unit) {
  return std::isfinite(v) ? FormatGeneralNumber(v) + " " + unit
                          : "an unbounded or undefined number of " + unit;
}

constexpr const char* kBeyond = ", beyond the 32-bit range of the board's commands";

void Refuse(const std::string& text) {
  if (g_check.problem.empty()) g_check.problem = text;
}

// Everything the walk changes, put back afterwards.
struct PlanSnapshot {
  ParameterSet params = Params();
  bool shellModified = ShellModified;
  std::int16_t alternate = AlternateWrapCount;
  std::int16_t layer = CurrentLayer;
  std::int16_t wrap = CurrentWrap;
  double aScaled = zAScaled;
  double layerAdvance = zLayerPoleAdvance;
  double thisAdvance = zThisPoleAdvanceMultiplier;
  void Restore() const {
    Params() = params;
    ShellModified = shellModified;
    AlternateWrapCount = alternate;
    CurrentLayer = layer;
    CurrentWrap = wrap;
    zAScaled = aScaled;
    zLayerPoleAdvance = layerAdvance;
    zThisPoleAdvanceMultiplier = thisAdvance;
  }
};

void CheckConstants() {
  if (!std::isfinite(RateScale)) {
    Refuse("the rate scale is not a finite number. Check " +
           KeysWithValues("TARGETRATESCALE, WHEELDIAMETER, MICROSTEPSPERSTEP"));
  }
}

void CheckStopSequence() {
  if (g_check.lastFast <= lStartStopRate) return;
  if (lRampRate <= 0) {
    Refuse("the stop sequence needs a ramp rate above 0 to slow down from " +
           std::to_string(g_check.lastFast) + " to " + std::to_string(lStartStopRate) +
           " micro steps per second, but the ramp rate is " + std::to_string(lRampRate) +
           ". Check " + KeysWithValues("RAMPRATE, MICROSTEPSPERSTEP"));
    return;
  }
  const double turnOff = (static_cast<double>(g_check.lastFast) - lStartStopRate) *
                         (static_cast<double>(lStartStopRate) + g_check.lastFast) /
                         (static_cast<double>(lRampRate) * 2);
  if (!FitsInt32(std::nearbyint(turnOff / 2))) {
    Refuse("the stop sequence would move " + Amount(turnOff, "micro steps") + " to slow down" +
           kBeyond + ". Check " + KeysWithValues("RAMPRATE, STARTSTOPRATE"));
  }
}

}  // namespace

void SetLineOrigin(const LineOrigin& origin) {
  g_origin = origin;
}

bool PlanCheckActive() {
  return g_check.active;
}

void PlanLog(const std::string& text) {
  if (!g_check.active) LogLine(text);
}

std::int32_t CheckedFloor(double v, const char* key) {
  const double floored = std::floor(v);
  if (FitsInt32(floored)) return static_cast<std::int32_t>(floored);
  if (g_check.active) {
    Refuse(std::string(key) + " gives " + Amount(v, "micro steps per second") + kBeyond +
           ". Check " + KeysWithValues(std::string(key) + ", MICROSTEPSPERSTEP"));
  }
  if (std::isnan(v)) return 0;
  return v < 0 ? std::numeric_limits<std::int32_t>::min()
               : std::numeric_limits<std::int32_t>::max();
}

bool CheckLineValues(double x, double y, double lineRate, double fastRate) {
  const std::string where = "a line of layer " + std::to_string(CurrentLayer);
  if (!FitsInt32(std::nearbyint(x)) || !FitsInt32(std::nearbyint(y))) {
    Refuse(where + " would move " + Amount(!FitsInt32(std::nearbyint(x)) ? x : y, "micro steps") +
           kBeyond + ". Check " + KeysWithValues(g_origin.distanceKeys));
    return false;
  }
  const double fast = std::nearbyint(fastRate);
  if (!FitsInt32(fast) || fast == std::numeric_limits<std::int32_t>::min()) {
    Refuse(where + " would need a motor rate of " +
           Amount(std::isfinite(fastRate) ? fastRate : lineRate, "micro steps per second") +
           kBeyond + ". Check " +
           KeysWithValues(std::string(g_origin.rateKeys) + ", TARGETRATESCALE"));
    return false;
  }
  g_check.lastFast = static_cast<std::int32_t>(fast);
  return true;
}

std::string CheckRunPlan(bool burnish) {
  const PlanSnapshot snapshot;
  const LogLineMute mute;  // the run logs its plan and follow-on loading itself
  g_check = CheckState{};
  g_check.active = true;
  struct Deactivate {
    const PlanSnapshot& s;
    ~Deactivate() {
      g_check.active = false;
      s.Restore();
      PrepareRunConstants();
      s.Restore();  // PrepareRunConstants resets the alternation; the run does that itself
    }
  } deactivate{snapshot};

  const std::string own = Params().LastFileLoaded;
  PrepareRunConstants();
  CheckConstants();
  RunLayers(burnish);
  std::string refusal;
  if (g_check.problem.empty() && !burnish) {
    if (const std::string fin = FindFollowOnShell(own); !fin.empty()) {
      if (Params().ChainIntervalTechnique == 0) LayerInterval(Params().TotalLayerCount + 1);
      if (g_check.problem.empty()) {
        LoadParameterFile(fin);
        if (!Params().LastFileLoaded.empty()) {
          PrepareRunConstants();
          CheckConstants();
          if (Params().ChainIntervalTechnique == 1) LayerInterval(1);
          if (Params().ChainIntervalTechnique == 2) LayerInterval(0);
          RunLayers(false);
          if (!g_check.problem.empty())
            g_check.problem = FileNamePart(fin) + ": " + g_check.problem;
        }
        // The run puts its own parameters back after the follow-on; the stop sequence uses them.
        snapshot.Restore();
      }
    }
  }
  if (g_check.problem.empty()) {
    PrepareRunConstants();
    CheckStopSequence();
  }
  refusal = g_check.problem;
  return refusal;
}

void RaiseLineOutOfRange(const std::string& what) {
  const std::string text = "A line of layer " + std::to_string(CurrentLayer) + " would send " +
                           what + kBeyond + "; nothing of it was sent. Check " +
                           KeysWithValues(g_origin.distanceKeys) + ", " +
                           KeysWithValues(g_origin.rateKeys);
  LogLine(text);
  throw KovaError(ErrorNumberForCode(40), "Kova3.LineMove", text);
}

}  // namespace kova3
