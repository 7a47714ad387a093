/*
 * Fills and updates the run status and switch status windows from the session. Load functions set
 * fixed captions from dictionary resource IDs, and the button setters keep the pause button's
 * caption in step with showsRestart, which decides what its click does. ShowRunPhase records the
 * phase in the session's progress and repaints the banner, title, elapsed time and plan progress.
 * ShowPlanProgress pulls the place reached and shows layer, wrap, motion permille and time left.
 * Clicks route to the engine's pause, restart and abort, or change the per-layer fraction and
 * display options.
 */
#include "run/run_status.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "config/dictionaries.h"
#include "config/number_text.h"
#include "config/parameter_set.h"
#include "run/motion.h"
#include "run/queue_pacer.h"
#include "run/run_control.h"
#include "run/run_state.h"
#include "run/run_windows.h"
#include "run/wrap_plan.h"

namespace kova3 {

namespace {

using C = RunStatusControl;
using S = SwitchStatusControl;

// A number as the operator's regional format writes it.
std::string RegionalNumberText(const RunSession& s, double value) {
  // Every '.' becomes the regional decimal point, so 2.5 reads 2,5 where the comma is the
  // separator.
  std::string text = FormatGeneralNumber(value);
  for (char& ch : text) {
    if (ch == '.') ch = s.Store().RegionalDecimalPoint();
  }
  return text;
}

// A dictionary text with its %1 and %2 filled in. Figures that change with every move are
// composed without the dictionary's logging of each text it gives (a line per character).
std::string TextWith(const RunSession& s, int id, const std::string& first,
                     const std::string& second = {}) {
  std::string text = s.Texts().ResourceText(id);
  // Only the first %1 and the first %2 are filled, and a missing second value empties %2.
  for (const auto& [mark, value] : {std::pair{std::string("%1"), first}, {"%2", second}}) {
    const std::size_t at = text.find(mark);
    if (at != std::string::npos) text.replace(at, mark.size(), value);
  }
  // Shows the resource ID around the text, as (1100:text).
  if (s.Params().ShowResourceIds) text = "(" + std::to_string(id) + ":" + text + ")";
  return text;
}

struct PhaseLook {
  RunPhase phase;
  int banner;  // resource ID of the banner's text
  int title;   // and of the window's title
  RgbColour colour;
};

constexpr PhaseLook kPhaseLooks[] = {
    {RunPhase::kRunning, 910, 700, {128, 224, 128}},   // green
    {RunPhase::kPaused, 911, 915, {255, 224, 96}},     // amber
    {RunPhase::kStopping, 912, 916, {160, 200, 255}},  // blue
    {RunPhase::kAborted, 913, 917, {255, 128, 128}},   // red
    {RunPhase::kFinished, 914, 918, {208, 208, 208}},  // grey
};

const PhaseLook& LookOf(RunPhase phase) {
  for (const PhaseLook& look : kPhaseLooks) {
    if (look.phase == phase) return look;
  }
  // A phase not in the table takes the running look.
  return kPhaseLooks[0];
}

std::string Seconds(double seconds) {
  // NaN, infinite and negative times show as zero, and the count is capped at the largest int32
  // before conversion.
  if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
  // Whole seconds, rounded up: the time left reads 0:00:00 only when nothing is left.
  return ElapsedTimeText(static_cast<std::int32_t>(std::min(std::ceil(seconds), 2147483647.0)));
}

}  // namespace

// --- frmRunStatus

void RunStatusLoadLabels(RunSession& s) {
  RunStatusWindow& w = s.ui.RunStatus();
  w.SetResourceCaption(C::kForm, 700, s.Params().ComPortTitle);
  w.SetResourceCaption(C::kChkShowAsMeters, 701, "");
  w.SetResourceCaption(C::kChkAutoCloseRun, 702, "");
  w.SetResourceCaption(C::kLblElapsedTimeLbl, 708, "");
  w.SetResourceCaption(C::kLblTapeUnits, 709, "");
  w.SetResourceCaption(C::kLblQueuingLayerLabel, 711, "");
  w.SetResourceCaption(C::kLblCurrentShellLabel, 712, "");
  w.SetResourceCaption(C::kLblWrapLabel, 820, "");
  w.SetResourceCaption(C::kLblTimePausedLbl, 919, "");
  w.SetResourceCaption(C::kLblTimeLeftLbl, 1102, "");
  // The window opens with Pause and Abort captions and both buttons enabled.
  SetButtonCaptionToPause(s);
  SetButtonAbortCaptionToAbort(s);
  // The edit box starts from the shell's per-layer parameter, in regional format.
  w.SetText(C::kEdtLayerIncreasePercent2, RegionalNumberText(s, s.Params().AScaleAdjustPerLayer));
  w.SetHeightTwips(7510);
  w.SetVisible(C::kFrame1, true);
}

void SetButtonAbortCaptionAborting(RunSession& s) {
  // While aborting, neither Abort nor the pause button can be pressed again.
  s.ui.RunStatus().SetEnabled(C::kBtnAbort, false);
  s.ui.RunStatus().SetResourceCaption(C::kBtnAbort, 704, "");
  s.ui.RunStatus().SetEnabled(C::kBtnPauseOrRestart, false);
}

void SetButtonAbortCaptionToAbort(RunSession& s) {
  s.ui.RunStatus().SetEnabled(C::kBtnAbort, true);
  s.ui.RunStatus().SetResourceCaption(C::kBtnAbort, 703, "");
  s.ui.RunStatus().SetEnabled(C::kBtnPauseOrRestart, true);
}

void SetButtonAbortCaptionToLoadNewShell(RunSession& s) {
  s.ui.RunStatus().SetEnabled(C::kBtnAbort, true);
  // The pause button is left as the last setter left it.
  s.ui.RunStatus().SetResourceCaption(C::kBtnAbort, 705, "");
}

void SetButtonCaptionToRestart(RunSession& s) {
  s.ui.RunStatus().SetResourceCaption(C::kBtnPauseOrRestart, 707, "");
  // RunStatusPauseOrRestartClick reads showsRestart to choose restart over pause.
  s.showsRestart = true;
}

void SetButtonCaptionToPause(RunSession& s) {
  s.ui.RunStatus().SetResourceCaption(C::kBtnPauseOrRestart, 706, "");
  s.showsRestart = false;
}

void UpdateUnitsCaption(RunSession& s) {
  s.ui.RunStatus().SetResourceCaption(C::kLblTapeUnits,
                                      s.Params().ShowDistanceAsMeters != 0 ? 709 : 710, "");
  // The tape total is redrawn in the new units.
  ShowTapeTotal(s);
}

void SetShellNameCaption(RunSession& s, const std::string& name) {
  if (!name.empty()) {
    s.ui.RunStatus().SetText(C::kLblShellName, name);
  } else {
    // An empty name shows the dictionary's caption instead.
    s.ui.RunStatus().SetResourceCaption(C::kLblShellName, 713, "");
  }
}

void RunStatusPauseOrRestartClick(RunSession& s) {
  if (s.showsRestart) {
    RestartRun(s);
  } else {
    PauseRun(s);
  }
}

void RunStatusAbortClick(RunSession& s) {
  // With no run in progress, the same button returns to the main window.
  if (s.runState != kRunStateIdle) {
    AbortRun(s, "Abort Run in the run window");
  } else {
    ReturnToMainWindow(s);
  }
}

void RunStatusSetPercentIncreaseClick(RunSession& s) {
  double value = 0;
  const std::string text = s.ui.RunStatus().Text(C::kEdtLayerIncreasePercent2);
  // Only a finite positive number is taken, so 2.5 gives a fraction of 0.025. Anything else
  // restores the box from the shell parameter.
  if (s.Store().ParseRegionalNumber(text, value) && std::isfinite(value) && value > 0) {
    // Used from the next layer on; the shell's own A_SCALE_ADJUST_PER_LAYER stays as it is.
    s.constants.PerLayerFraction = value / 100;
  } else {
    s.ui.RunStatus().SetText(C::kEdtLayerIncreasePercent2,
                             RegionalNumberText(s, s.Params().AScaleAdjustPerLayer));
  }
}

void RunStatusAutoCloseRunClick(RunSession& s, bool checked) {
  s.Params().AutoCloseRunWindow = checked ? 1 : 0;
}

void RunStatusShowAsMetersClick(RunSession& s, bool checked) {
  s.Params().ShowDistanceAsMeters = checked ? 1 : 0;
  UpdateUnitsCaption(s);
}

RgbColour RunPhaseColour(RunPhase phase) {
  return LookOf(phase).colour;
}

void ShowRunPhase(RunSession& s, RunPhase phase) {
  RunProgress& progress = s.progress;
  progress.SetPhase(phase, s.Clock().now_ms());
  // The look follows the phase progress keeps, not the one asked for, so an aborted run asked to
  // show stopping or paused still shows aborted.
  const PhaseLook& look = LookOf(progress.Phase());
  RunStatusWindow& w = s.ui.RunStatus();
  w.SetResourceCaption(C::kLblRunState, look.banner, "");
  w.SetBackColour(C::kLblRunState, look.colour);
  w.SetResourceCaption(C::kForm, look.title, s.Params().ComPortTitle);
  ShowElapsedTime(s);
  ShowPlanProgress(s);
}

void ShowPlanProgress(RunSession& s) {
  RunProgress& progress = s.progress;
  // After the end the place is frozen, so the extraction is skipped.
  if (!progress.Ended()) progress.Reached(ExtractPlace(s));
  const PlanPlace at = progress.Place();
  RunStatusWindow& w = s.ui.RunStatus();
  w.SetText(C::kLblLayerProgress,
            TextWith(s, 1100, std::to_string(at.layer), std::to_string(progress.Layers())));
  w.SetText(C::kLblWrapProgress,
            TextWith(s, 1101, std::to_string(at.wrap), std::to_string(progress.WrapsOf(at.layer))));
  // The fraction is floored to permille, so 0.4567 fills 456.
  w.SetPermille(C::kPrgMotion, static_cast<int>(std::floor(progress.Fraction() * 1000)));
  w.SetText(C::kLblTimeLeft, Seconds(progress.SecondsLeft()));
}

// --- frmSwitchStatus

void SwitchStatusLoadLabels(RunSession& s) {
  SwitchStatusWindow& w = s.ui.SwitchStatus();
  w.SetResourceCaption(S::kForm, 600, s.Params().ComPortTitle);
  w.SetResourceCaption(S::kFrmOpenSwitches, 601, "");
  w.SetResourceCaption(S::kCancelButton, 602, "");
  w.SetResourceCaption(S::kLblSwitchesClosedLabel, 608, "");
  SetStopLabel(s);
  SetPauseLabel(s);
  SetBurnishLabel(s);
  SetStartLabel(s);
  SetAbortLabel(s);
}

void SetStopLabel(RunSession& s) {
  s.ui.SwitchStatus().SetResourceCaption(S::kLblStop, 603, "");
}
void SetPauseLabel(RunSession& s) {
  s.ui.SwitchStatus().SetResourceCaption(S::kLblPause, 604, "");
}
void SetBurnishLabel(RunSession& s) {
  s.ui.SwitchStatus().SetResourceCaption(S::kLblBurnish, 605, "");
}
void SetStartLabel(RunSession& s) {
  s.ui.SwitchStatus().SetResourceCaption(S::kLblStart, 606, "");
}
void SetAbortLabel(RunSession& s) {
  s.ui.SwitchStatus().SetResourceCaption(S::kLblAbort, 607, "");
}

std::string LimitInputsText(const RunSession& s, std::int16_t activeLimits) {
  std::string list;
  int count = 0;
  // Only bits 0 to 7 are listed, as decimal input numbers, so 0b101 gives "0, 2".
  for (int bit = 0; bit < 8; ++bit) {
    if ((activeLimits & (1 << bit)) == 0) continue;
    if (count++ > 0) list += ", ";
    list += std::to_string(bit);
  }
  // No active input gives empty text, which SetAbortLabelWithLimits reads as a call for the plain
  // label.
  if (count == 0) return {};
  // One input and several inputs take different texts.
  return TextWith(s, count == 1 ? 1103 : 1104, list);
}

void SetAbortLabelWithLimits(RunSession& s, std::int16_t activeLimits) {
  const std::string limits = LimitInputsText(s, activeLimits);
  if (limits.empty()) {
    SetAbortLabel(s);
  } else {
    // The plain ABORT text gets a second line naming the inputs.
    s.ui.SwitchStatus().SetText(S::kLblAbort,
                                s.Texts().ComposeResourceText(607, "", "") + "\n" + limits);
  }
}

}  // namespace kova3
