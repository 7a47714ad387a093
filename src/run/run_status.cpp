#include "run/run_status.h"

#include <cmath>

#include "config/number_text.h"
#include "config/parameter_set.h"
#include "run/motion.h"
#include "run/run_control.h"
#include "run/run_state.h"
#include "run/run_windows.h"
#include "run/wrap_plan.h"

namespace kova3 {

bool ShowsRestart = false;

namespace {

using C = RunStatusControl;
using S = SwitchStatusControl;

// A number as the operator's regional format writes it.
std::string RegionalNumberText(double value) {
  std::string text = FormatGeneralNumber(value);
  for (char& ch : text) {
    if (ch == '.') ch = RegionalDecimalPoint();
  }
  return text;
}

}  // namespace

// --- frmRunStatus

void RunStatusLoadLabels() {
  RunStatusWindow& w = RunStatusUi();
  w.SetResourceCaption(C::kForm, 700, Params().ComPortTitle);
  w.SetResourceCaption(C::kChkShowAsMeters, 701, "");
  w.SetResourceCaption(C::kChkAutoCloseRun, 702, "");
  w.SetResourceCaption(C::kLblElapsedTimeLbl, 708, "");
  w.SetResourceCaption(C::kLblTapeUnits, 709, "");
  w.SetResourceCaption(C::kLblQueuingLayerLabel, 711, "");
  w.SetResourceCaption(C::kLblCurrentShellLabel, 712, "");
  w.SetResourceCaption(C::kLblWrapLabel, 820, "");
  SetButtonCaptionToPause();
  SetButtonAbortCaptionToAbort();
  w.SetText(C::kEdtLayerIncreasePercent2, RegionalNumberText(Params().AScaleAdjustPerLayer));
  w.SetHeightTwips(7510);
  w.SetVisible(C::kFrame1, true);
}

void SetButtonAbortCaptionAborting() {
  RunStatusUi().SetEnabled(C::kBtnAbort, false);
  RunStatusUi().SetResourceCaption(C::kBtnAbort, 704, "");
  RunStatusUi().SetEnabled(C::kBtnPauseOrRestart, false);
}

void SetButtonAbortCaptionToAbort() {
  RunStatusUi().SetEnabled(C::kBtnAbort, true);
  RunStatusUi().SetResourceCaption(C::kBtnAbort, 703, "");
  RunStatusUi().SetEnabled(C::kBtnPauseOrRestart, true);
}

void SetButtonAbortCaptionToLoadNewShell() {
  RunStatusUi().SetEnabled(C::kBtnAbort, true);
  RunStatusUi().SetResourceCaption(C::kBtnAbort, 705, "");
}

void SetButtonCaptionToRestart() {
  RunStatusUi().SetResourceCaption(C::kBtnPauseOrRestart, 707, "");
  ShowsRestart = true;
}

void SetButtonCaptionToPause() {
  RunStatusUi().SetResourceCaption(C::kBtnPauseOrRestart, 706, "");
  ShowsRestart = false;
}

void UpdateUnitsCaption() {
  RunStatusUi().SetResourceCaption(C::kLblTapeUnits, Params().ShowDistanceAsMeters != 0 ? 709 : 710,
                                   "");
  ShowTapeTotal();
}

void SetShellNameCaption(const std::string& name) {
  if (!name.empty()) {
    RunStatusUi().SetText(C::kLblShellName, name);
  } else {
    RunStatusUi().SetResourceCaption(C::kLblShellName, 713, "");
  }
}

void RunStatusPauseOrRestartClick() {
  if (ShowsRestart) {
    RestartRun();
  } else {
    PauseRun();
  }
}

void RunStatusAbortClick() {
  if (RunState != kRunStateIdle) {
    AbortRun("Abort Run in the run window");
  } else {
    ReturnToMainWindow();
  }
}

void RunStatusSetPercentIncreaseClick() {
  double value = 0;
  const std::string text = RunStatusUi().Text(C::kEdtLayerIncreasePercent2);
  if (ParseRegionalNumber(text, value) && std::isfinite(value) && value > 0) {
    // Used from the next layer on; the shell's own A_SCALE_ADJUST_PER_LAYER stays as it is.
    PerLayerFraction = value / 100;
  } else {
    RunStatusUi().SetText(C::kEdtLayerIncreasePercent2,
                          RegionalNumberText(Params().AScaleAdjustPerLayer));
  }
}

void RunStatusAutoCloseRunClick(bool checked) {
  Params().AutoCloseRunWindow = checked ? 1 : 0;
}

void RunStatusShowAsMetersClick(bool checked) {
  Params().ShowDistanceAsMeters = checked ? 1 : 0;
  UpdateUnitsCaption();
}

// --- frmSwitchStatus

void SwitchStatusLoadLabels() {
  SwitchStatusWindow& w = SwitchStatusUi();
  w.SetResourceCaption(S::kForm, 600, Params().ComPortTitle);
  w.SetResourceCaption(S::kFrmOpenSwitches, 601, "");
  w.SetResourceCaption(S::kCancelButton, 602, "");
  w.SetResourceCaption(S::kLblSwitchesClosedLabel, 608, "");
  SetStopLabel();
  SetPauseLabel();
  SetBurnishLabel();
  SetStartLabel();
  SetAbortLabel();
}

void SetStopLabel() {
  SwitchStatusUi().SetResourceCaption(S::kLblStop, 603, "");
}
void SetPauseLabel() {
  SwitchStatusUi().SetResourceCaption(S::kLblPause, 604, "");
}
void SetBurnishLabel() {
  SwitchStatusUi().SetResourceCaption(S::kLblBurnish, 605, "");
}
void SetStartLabel() {
  SwitchStatusUi().SetResourceCaption(S::kLblStart, 606, "");
}
void SetAbortLabel() {
  SwitchStatusUi().SetResourceCaption(S::kLblAbort, 607, "");
}

}  // namespace kova3
