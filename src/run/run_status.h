// The operations of the run status window (frmRunStatus) and of the switch dialog
// (frmSwitchStatus): what their captions, buttons and labels show, and what the operator's clicks
// do. The windows themselves (run_windows.h) carry the result out on their controls and call the
// click procedures here.
#pragma once

#include <string>

namespace kova3 {

// frmRunStatus.
extern bool ShowsRestart;  // the pause button reads "Restart"
void RunStatusLoadLabels();
void SetButtonAbortCaptionAborting();
void SetButtonAbortCaptionToAbort();
void SetButtonAbortCaptionToLoadNewShell();
void SetButtonCaptionToRestart();
void SetButtonCaptionToPause();
void UpdateUnitsCaption();
void SetShellNameCaption(const std::string& name);
void RunStatusPauseOrRestartClick();
void RunStatusAbortClick();
void RunStatusSetPercentIncreaseClick();
void RunStatusAutoCloseRunClick(bool checked);
void RunStatusShowAsMetersClick(bool checked);

// frmSwitchStatus.
void SwitchStatusLoadLabels();
void SetStopLabel();
void SetPauseLabel();
void SetBurnishLabel();
void SetStartLabel();
void SetAbortLabel();

}  // namespace kova3
