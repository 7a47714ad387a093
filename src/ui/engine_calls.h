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

class QtProgram;

// How deep window actions are nested now, and the error a nested one kept for the outermost to
// report.
struct ActionState {
  int depth = 0;
  std::optional<KovaError> pending;
};

// Runs action as the handler of a window event of program. Returns false when an error escaped it
// (after the report and the recovery).
bool RunWindowAction(QtProgram& program, const std::function<void()>& action);

// Each acts for program: its instance, its run session and its windows.
void EnginePrepareController(QtProgram& program);
// Reopens the lost port and identifies the board again; "" when the controller is back, else why
// not.
std::string EngineReconnect(QtProgram& program);
// The click of a button or check box of the run status window, handled by the engine.
void EngineRunStatusClick(QtProgram& program, RunStatusControl control);
// The switch dialog's Exit button: PrepareController, then ExitProgram; a failed reset is
// reported and the program ends all the same.
void EngineSwitchStatusCancelClick(QtProgram& program);
// A run, recorded in journal.
void EngineStartRun(QtProgram& program, bool burnish, RunJournal& journal);
void EngineIdleSwitchPoll(QtProgram& program);
void EngineShowMainWindow(QtProgram& program);
void EnginePrepareRunConstants(QtProgram& program);
// Lamp mode 0: every switch lamp off (the main window's StopTimer).
void EngineSetLampModeOff(QtProgram& program);

}  // namespace kova3::ui
