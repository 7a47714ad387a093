// The operations of the run status window (frmRunStatus) and of the switch dialog
// (frmSwitchStatus): what their captions, buttons and labels show, and what the operator's clicks
// do. The windows themselves (run_windows.h) carry the result out on their controls and call the
// click procedures here.
#pragma once

#include <cstdint>
#include <string>

#include "run/run_progress.h"
#include "run/run_session.h"
#include "run/run_windows.h"

namespace kova3 {

// frmRunStatus.
// The pause button reads "Restart" while the session's showsRestart is set.
void RunStatusLoadLabels(RunSession& s);
void SetButtonAbortCaptionAborting(RunSession& s);
void SetButtonAbortCaptionToAbort(RunSession& s);
void SetButtonAbortCaptionToLoadNewShell(RunSession& s);
void SetButtonCaptionToRestart(RunSession& s);
void SetButtonCaptionToPause(RunSession& s);
void UpdateUnitsCaption(RunSession& s);
void SetShellNameCaption(RunSession& s, const std::string& name);
void RunStatusPauseOrRestartClick(RunSession& s);
void RunStatusAbortClick(RunSession& s);
void RunStatusSetPercentIncreaseClick(RunSession& s);
void RunStatusAutoCloseRunClick(RunSession& s, bool checked);
void RunStatusShowAsMetersClick(RunSession& s, bool checked);

// The run's state: recorded in the run's progress (run_progress.h), shown in the banner in its
// colour, and in the window's title. An aborted run stays aborted to the end.
void ShowRunPhase(RunSession& s, RunPhase phase);
// The run's progress: "Layer n of N", "Wrap m of M" of the place the machine has reached, the
// share of the plan's motion time the board has executed and the time left.
void ShowPlanProgress(RunSession& s);
// The banner's colour for a state.
RgbColour RunPhaseColour(RunPhase phase);

// frmSwitchStatus.
void SwitchStatusLoadLabels(RunSession& s);
void SetStopLabel(RunSession& s);
void SetPauseLabel(RunSession& s);
void SetBurnishLabel(RunSession& s);
void SetStartLabel(RunSession& s);
void SetAbortLabel(RunSession& s);
// The ABORT label with the active limit inputs named (bit n of the board's limit word is input
// n); the plain ABORT caption when none is active.
void SetAbortLabelWithLimits(RunSession& s, std::int16_t activeLimits);
// "Limit input 2", "Limit inputs 2, 5"; empty when none is active.
std::string LimitInputsText(const RunSession& s, std::int16_t activeLimits);

}  // namespace kova3
