// What the windows call in the run engine and the program, in one place, and the boundary of every
// window action: an error escaping an action is reported, the motors are told to stop when the line
// still answers, and the main window is usable again; the program carries on.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "common/error.h"
#include "run/run_record.h"
#include "run/run_windows.h"

namespace kova3::ui {

// How deep window actions are nested now, and the error a nested one kept for the outermost to
// report.
struct ActionState {
  int depth = 0;
  std::optional<KovaError> pending;
};

// Runs action as the handler of a window event. Returns false when an error escaped it (after
// the report and the recovery).
bool RunWindowAction(const std::function<void()>& action);

void EnginePrepareController();
// Reopens the lost port and identifies the board again; "" when the controller is back, else why
// not.
std::string EngineReconnect();
// The click of a button or check box of the run status window, handled by the engine.
void EngineRunStatusClick(RunStatusControl control);
// The switch dialog's Exit button: PrepareController, then ExitProgram; a failed reset is
// reported and the program ends all the same.
void EngineSwitchStatusCancelClick();
// A run, recorded in journal.
void EngineStartRun(bool burnish, RunJournal& journal);
void EngineIdleSwitchPoll();
void EngineShowMainWindow();
void EnginePrepareRunConstants();
// Lamp mode 0: every switch lamp off (the main window's StopTimer).
void EngineSetLampModeOff();

}  // namespace kova3::ui
