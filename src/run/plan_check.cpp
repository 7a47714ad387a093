#include "run/plan_check.h"

#include <cmath>
#include <limits>
#include <map>

#include "app/globals.h"
#include "common/error.h"
#include "config/number_text.h"
#include "run/motion.h"

namespace kova3 {

namespace {

bool FitsInt32(double v) {
  return std::isfinite(v) && v >= std::numeric_limits<std::int32_t>::min() &&
         v <= std::numeric_limits<std::int32_t>::max();
}

std::string ValueOf(const ParameterSet& p, const std::string& key) {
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
std::string KeysWithValues(const ParameterSet& p, const std::string& keys) {
  std::string out;
  std::size_t start = 0;
  while (start < keys.size()) {
    std::size_t end = keys.find(", ", start);
    if (end == std::string::npos) end = keys.size();
    const std::string key = keys.substr(start, end - start);
    if (!out.empty()) out += ", ";
    out += key + "=" + ValueOf(p, key);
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

// The checking sink: notes the first value the board cannot take and stops the walk there.
class CheckSink : public PlanSink, public RunWalkHooks {
 public:
  CheckSink(const ParameterSet& shell, PlanSink* also)
      : own_(&shell), shell_(&shell), copy_(shell), also_(also) {}

  void Line(const PlanLine& line) override {
    if (also_ != nullptr) also_->Line(line);
    const LineFigures f = FiguresOf(line, 1.0);
    if (f.empty) return;
    const LineOrigin origin = OriginOf(line.kind);
    const std::string where = "a line of layer " + std::to_string(line.layer);
    if (!DistancesFit(f)) {
      Refuse(where + " would move " +
             Amount(!FitsInt32(f.roundX) ? line.x : line.y, "micro steps") + kBeyond + ". Check " +
             KeysWithValues(*shell_, origin.distanceKeys));
      return;
    }
    if (!RateFits(f)) {
      Refuse(
          where + " would need a motor rate of " +
          Amount(std::isfinite(f.fastExact) ? f.fastExact : line.rate, "micro steps per second") +
          kBeyond + ". Check " +
          KeysWithValues(*shell_, std::string(origin.rateKeys) + ", TARGETRATESCALE"));
      return;
    }
    lastFast_ = static_cast<std::int32_t>(f.fastRounded);
  }
  void LayerStart(std::int16_t layer, double zAScaled) override {
    if (also_ != nullptr) also_->LayerStart(layer, zAScaled);
  }
  void Constants(const RunConstants& constants) override {
    if (also_ != nullptr) also_->Constants(constants);
  }
  bool Stopped() const override {
    return !problem_.empty() || (also_ != nullptr && also_->Stopped());
  }

  const ParameterSet* LoadFollowOn(const std::string& fin) override {
    // A refusal already found (in the chain interval) belongs to the shell itself.
    if (!problem_.empty() || !ReadShellInto(fin, copy_)) return nullptr;
    followOn_ = FileNamePart(fin);
    shell_ = &copy_;
    CheckConstants(ComputeRunConstants(copy_));
    return &copy_;
  }
  void FollowOnDone() override {
    if (!problem_.empty() && !followOn_.empty()) problem_ = followOn_ + ": " + problem_;
    shell_ = own_;
    followOn_.clear();
  }

  void CheckConstants(const RunConstants& c) {
    if (!c.outOfRangeKey.empty()) {
      Refuse(c.outOfRangeKey + " gives " + Amount(c.outOfRangeValue, "micro steps per second") +
             kBeyond + ". Check " +
             KeysWithValues(*shell_, c.outOfRangeKey + ", MICROSTEPSPERSTEP"));
    }
    if (!std::isfinite(c.RateScale)) {
      Refuse("the rate scale is not a finite number. Check " +
             KeysWithValues(*shell_, "TARGETRATESCALE, WHEELDIAMETER, MICROSTEPSPERSTEP"));
    }
  }

  void CheckStopSequence(const ParameterSet& own, const RunConstants& c) {
    if (!problem_.empty() || lastFast_ <= c.lStartStopRate) return;
    // A ramp rate of 0 divides by zero. A negative one (a shell file may give one) makes the
    // turn-off distance negative, and the stop sequence then queues no slow-down moves at all.
    if (c.lRampRate == 0) {
      Refuse("the stop sequence needs a ramp rate above 0 to slow down from " +
             std::to_string(lastFast_) + " to " + std::to_string(c.lStartStopRate) +
             " micro steps per second, but the ramp rate is " + std::to_string(c.lRampRate) +
             ". Check " + KeysWithValues(own, "RAMPRATE, MICROSTEPSPERSTEP"));
      return;
    }
    const StopPlan stop = PlanStopSequence(lastFast_, c.lStartStopRate, c.lRampRate);
    if (!stop.fits) {
      Refuse("the stop sequence would move " + Amount(stop.turnOffDistance, "micro steps") +
             " to slow down" + kBeyond + ". Check " +
             KeysWithValues(own, "RAMPRATE, STARTSTOPRATE"));
    }
  }

  const std::string& problem() const { return problem_; }
  std::int32_t lastFast() const { return lastFast_; }

 private:
  void Refuse(const std::string& text) {
    if (problem_.empty()) problem_ = text;
  }

  const ParameterSet* own_;    // the run's own shell
  const ParameterSet* shell_;  // the shell whose lines are being walked
  ParameterSet copy_;          // the follow-on, read over a copy of the shell
  PlanSink* also_;
  std::string followOn_;  // file name of the follow-on while it is walked
  std::string problem_;   // first refusal, empty while all is well
  std::int32_t lastFast_ = 0;
};

}  // namespace

LineOrigin OriginOf(LineKind kind) {
  switch (kind) {
    case LineKind::kMainInterval:
      return {"SHELLDIAMETER, DISTSCALEFACTOR, A_SCALE_ADJUST_PER_LAYER, MAININTERVALSCALEPERCENT",
              "MAINRATESTANDARDINTERVAL"};
    case LineKind::kThirdAxisCleanUp:
      return {
          "SHELLDIAMETER, DISTSCALEFACTOR, A_SCALE_ADJUST_PER_LAYER, "
          "THIRDAXISSCALEINTERVALPERCENT",
          "THIRDAXISRATECLEANUP"};
    case LineKind::kMainFirst:
    case LineKind::kThirdAxisFirst:
      return {
          "SHELLDIAMETER, DISTSCALEFACTOR, A_SCALE_ADJUST_PER_LAYER, POLEADVANCEPERCENT, "
          "THIRDAXISSCALEPERCENT",
          "MAINRATEFIRSTLINE, THIRDAXISRATEFIRSTLINE"};
    case LineKind::kMainSecond:
    case LineKind::kThirdAxisSecond:
      break;
  }
  return {"POLEDIAMETER, TAPESPACING", "MAINRATESECONDLINE, THIRDAXISRATESECONDLINE"};
}

PlanCheckResult WalkAndCheckRun(const ParameterSet& shell, bool burnish, PlanSink* also) {
  CheckSink sink(shell, also);
  RunConstants constants = ComputeRunConstants(shell);
  sink.CheckConstants(constants);
  PlanCheckResult result;
  std::int16_t layer = 0;
  std::int16_t wrap = 0;
  if (!sink.Stopped()) {
    result.followOn = WalkRun(shell, constants, burnish, sink, sink, layer, wrap);
  }
  // The stop sequence runs with the shell's own rates.
  sink.CheckStopSequence(shell, constants);
  result.refusal = sink.problem();
  result.lastFast = sink.lastFast();
  result.constants = constants;
  return result;
}

std::string CheckRunPlan(bool burnish) {
  return WalkAndCheckRun(Params(), burnish).refusal;
}

void RaiseLineOutOfRange(const PlanLine& line, const std::string& what) {
  const LineOrigin origin = OriginOf(line.kind);
  const std::string text = "A line of layer " + std::to_string(line.layer) + " would send " + what +
                           kBeyond + "; nothing of it was sent. Check " +
                           KeysWithValues(Params(), origin.distanceKeys) + ", " +
                           KeysWithValues(Params(), origin.rateKeys);
  LogLine(text);
  throw KovaError(ErrorNumberForCode(40), "Kova3.LineMove", text);
}

}  // namespace kova3
