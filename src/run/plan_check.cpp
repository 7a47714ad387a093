#include "run/plan_check.h"

#include <cmath>
#include <limits>

#include "common/error.h"
#include "common/paths.h"
#include "config/dictionaries.h"
#include "config/number_text.h"
#include "config/parameter_keys.h"
#include "run/follow_on.h"
#include "run/motion.h"
#include "run/plan_size.h"

namespace kova3 {

namespace {

bool FitsInt32(double v) {
  return std::isfinite(v) && v >= std::numeric_limits<std::int32_t>::min() &&
         v <= std::numeric_limits<std::int32_t>::max();
}

// "POLEDIAMETER=0, TAPESPACING=2.4" for "POLEDIAMETER, TAPESPACING" (or as namer names them).
std::string KeysWithValues(const ParameterSet& p, const std::string& keys,
                           const ParameterNamer* namer = nullptr) {
  std::string out;
  std::size_t start = 0;
  while (start < keys.size()) {
    std::size_t end = keys.find(", ", start);
    if (end == std::string::npos) end = keys.size();
    const std::string key = keys.substr(start, end - start);
    if (!out.empty()) out += ", ";
    out += namer != nullptr && *namer ? (*namer)(key, ParameterValueText(p, key))
                                      : key + "=" + ParameterValueText(p, key);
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

// A field as the shell options dialog labels it ("Number of layers:"), in the operator's language;
// the English label without texts or when no dictionary holds it (kova3 --plan loads none).
std::string FieldLabel(const Dictionaries* texts, int resourceId, const char* english) {
  if (texts == nullptr) return english;
  const std::string text = texts->ResourceText(resourceId);
  return text.rfind('?', 0) == 0 ? std::string(english) : text;
}

// The fields whose values make the plan as large as it is, labelled and valued as the options
// dialog shows them: the counts and, when it is the segments of long lines that make too many
// moves, the lengths.
std::string SizeFields(const ParameterSet& p, bool burnish, bool segmented,
                       const Dictionaries* texts) {
  std::string out;
  if (burnish && p.TotalLayerCount > 2) {
    out =
        FieldLabel(texts, 405, "Burnish Layer Count:") + " " + std::to_string(p.BurnishLayerCount);
  } else {
    out = FieldLabel(texts, 411, "Number of layers:") + " " + std::to_string(p.TotalLayerCount);
  }
  out +=
      ", " + FieldLabel(texts, 412, "Wraps per layer:") + " " + std::to_string(p.MainRepeatCount);
  // A protected field: the dialog's fixed label.
  out += ", Third axis wraps: " + std::to_string(p.ThirdAxisRepeatCount);
  if (segmented) {
    out += ", " + FieldLabel(texts, 407, "Shell diameter (inches):") + " " +
           FormatGeneralNumber(p.ShellDiameter) + ", " +
           FieldLabel(texts, 413, "% increase per layer:") + " " +
           FormatGeneralNumber(p.AScaleAdjustPerLayer);
  }
  return out;
}

// The size of the whole run worked out before the walk, and the follow-on read for it.
struct RunSize {
  PlanSize own;       // the shell's layers
  PlanSize followOn;  // the chain interval and the follow-on's layers
  PlanSize Total() const {
    PlanSize t = own;
    t += followOn;
    return t;
  }
};

bool Absurd(const PlanSize& size) {
  return size.lines > kMostMovesOfARun || size.moves > kMostMovesOfARun;
}

// The checking sink: notes the first value the board cannot take and stops the walk there.
class CheckSink : public PlanSink, public RunWalkHooks {
 public:
  CheckSink(const ParameterSet& shell, bool burnish, PlanSink* also, PlanCheckProgress* progress,
            const ParameterNamer* namer)
      : own_(&shell),
        shell_(&shell),
        copy_(shell),
        also_(also),
        progress_(progress),
        namer_(namer),
        burnish_(burnish) {}

  void Line(const PlanLine& line) override {
    if (progress_ != nullptr && ++walked_ % kLinesBetweenReports == 0 &&
        !progress_->Continue(walked_, linesInPlan_)) {
      cancelled_ = true;
      return;
    }
    if (also_ != nullptr) also_->Line(line);
    const LineFigures f = FiguresOf(line, 1.0);
    if (f.empty) return;
    const LineOrigin origin = OriginOf(line.kind);
    const std::string where = "a line of layer " + std::to_string(line.layer);
    if (!DistancesFit(f)) {
      Refuse(where + " would move " +
             Amount(!FitsInt32(f.roundX) ? line.x : line.y, "micro steps") + kBeyond + ". Check " +
             KeysWithValues(*shell_, origin.distanceKeys, namer_));
      return;
    }
    if (!RateFits(f)) {
      Refuse(
          where + " would need a motor rate of " +
          Amount(std::isfinite(f.fastExact) ? f.fastExact : line.rate, "micro steps per second") +
          kBeyond + ". Check " +
          KeysWithValues(*shell_,
                         std::string(origin.rateKeys) + ", TARGETRATESCALE" +
                             (burnish_ ? ", BURNISHRATEINCREASEPERCENT" : ""),
                         namer_));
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
    return cancelled_ || !problem_.empty() || (also_ != nullptr && also_->Stopped());
  }

  // The size of the run before it is walked; the follow-on of a full run is read here, once.
  RunSize Size(const RunConstants& constants, bool burnish) {
    RunSize size;
    size.own = ShellLayersSize(*own_, constants, burnish);
    if (!burnish) {
      if (const std::string fin = FindFollowOnShell(own_->LastFileLoaded); !fin.empty()) {
        followOnRead_ = ReadShellInto(fin, copy_);
        const RunConstants followOn = ComputeRunConstants(copy_);
        size.followOn = ChainIntervalSize(*own_, constants, followOnRead_ ? &copy_ : nullptr,
                                          followOn, size.own.lastZAScaled);
        if (followOnRead_) size.followOn += ShellLayersSize(copy_, followOn, false);
        followOnName_ = FileNamePart(fin);
      }
    }
    linesInPlan_ = size.Total().lines;
    return size;
  }

  // A plan no shell could need is refused before it is walked, naming the fields of the shell
  // (or follow-on) with the larger part of it.
  void CheckSize(const RunSize& size, bool burnish, const Dictionaries* texts) {
    const PlanSize total = size.Total();
    if (!problem_.empty() || !Absurd(total)) return;
    const bool followOnLarger =
        size.followOn.lines + size.followOn.moves > size.own.lines + size.own.moves;
    const std::string text = "the plan has " + std::to_string(total.lines) + " lines and " +
                             std::to_string(total.moves) + " moves, more than the " +
                             std::to_string(kMostMovesOfARun) +
                             " that a whole day of feeding the board could take. Check " +
                             SizeFields(followOnLarger ? copy_ : *own_, burnish && !followOnLarger,
                                        total.lines <= kMostMovesOfARun, texts);
    Refuse(followOnLarger ? followOnName_ + ": " + text : text);
  }

  const ParameterSet* LoadFollowOn(const std::string& fin) override {
    // A refusal already found (in the chain interval) belongs to the shell itself. The follow-on
    // was read before the walk (Size).
    if (!problem_.empty() || !followOnRead_) return nullptr;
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
             KeysWithValues(*shell_, c.outOfRangeKey + ", MICROSTEPSPERSTEP", namer_));
    }
    if (!std::isfinite(c.RateScale)) {
      Refuse("the rate scale is not a finite number. Check " +
             KeysWithValues(*shell_, "TARGETRATESCALE, WHEELDIAMETER, MICROSTEPSPERSTEP", namer_));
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
             ". Check " + KeysWithValues(own, "RAMPRATE, MICROSTEPSPERSTEP", namer_));
      return;
    }
    const StopPlan stop = PlanStopSequence(lastFast_, c.lStartStopRate, c.lRampRate);
    if (!stop.fits) {
      Refuse("the stop sequence would move " + Amount(stop.turnOffDistance, "micro steps") +
             " to slow down" + kBeyond + ". Check " +
             KeysWithValues(own, "RAMPRATE, STARTSTOPRATE", namer_));
    }
  }

  const std::string& problem() const { return problem_; }
  bool cancelled() const { return cancelled_; }
  std::int32_t lastFast() const { return lastFast_; }

 private:
  void Refuse(const std::string& text) {
    if (problem_.empty()) problem_ = text;
  }

  const ParameterSet* own_;    // the run's own shell
  const ParameterSet* shell_;  // the shell whose lines are being walked
  ParameterSet copy_;          // the follow-on, read over a copy of the shell
  PlanSink* also_;
  PlanCheckProgress* progress_;
  const ParameterNamer* namer_;
  bool burnish_;               // the burnish pass raises every rate by BURNISHRATEINCREASEPERCENT
  bool followOnRead_ = false;  // the follow-on file was found and read into copy_
  std::string followOnName_;   // its file name
  std::string followOn_;       // file name of the follow-on while it is walked
  std::string problem_;        // first refusal, empty while all is well
  bool cancelled_ = false;     // the progress stopped the walk
  std::int64_t walked_ = 0;    // lines walked
  std::int64_t linesInPlan_ = 0;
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

PlanCheckResult WalkAndCheckRun(const ParameterSet& shell, bool burnish, PlanSink* also,
                                PlanCheckProgress* progress, const ParameterNamer& namer,
                                const Dictionaries* texts) {
  CheckSink sink(shell, burnish, also, progress, &namer);
  RunConstants constants = ComputeRunConstants(shell);
  sink.CheckConstants(constants);
  sink.CheckSize(sink.Size(constants, burnish), burnish, texts);
  PlanCheckResult result;
  std::int16_t layer = 0;
  std::int16_t wrap = 0;
  if (!sink.Stopped()) {
    result.followOn = WalkRun(shell, constants, burnish, sink, sink, layer, wrap);
  }
  if (sink.cancelled()) {
    result.cancelled = true;
    return result;
  }
  // The stop sequence runs with the shell's own rates.
  sink.CheckStopSequence(shell, constants);
  result.refusal = sink.problem();
  result.lastFast = sink.lastFast();
  result.constants = constants;
  return result;
}

std::string CheckRunPlan(const ParameterSet& p, bool burnish, const Dictionaries* texts) {
  return WalkAndCheckRun(p, burnish, nullptr, nullptr, {}, texts).refusal;
}

std::string LineOutOfRangeText(const ParameterSet& p, const PlanLine& line,
                               const std::string& what) {
  const LineOrigin origin = OriginOf(line.kind);
  return "A line of layer " + std::to_string(line.layer) + " would send " + what + kBeyond +
         "; nothing of it was sent. Check " + KeysWithValues(p, origin.distanceKeys) + ", " +
         KeysWithValues(p, origin.rateKeys);
}

}  // namespace kova3
