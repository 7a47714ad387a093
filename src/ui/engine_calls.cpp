#include "ui/engine_calls.h"

#include <QAbstractButton>
#include <QTimer>
#include <exception>
#include <optional>

#include "app/controller_contact.h"
#include "app/error_report.h"
#include "app/instance.h"
#include "common/window_system.h"
#include "config/dictionaries.h"
#include "config/parameter_set.h"
#include "run/run_control.h"
#include "run/run_record.h"
#include "run/run_state.h"
#include "run/run_status.h"
#include "run/run_windows.h"
#include "run/switch_lamps.h"
#include "run/wrap_plan.h"
#include "ui/main_window.h"
#include "ui/qt_program.h"
#include "ui/run_status_window.h"
#include "ui/switch_status_window.h"
#include "ui/windows.h"

namespace kova3::ui {
namespace {

// After an error escaped a window action the motors are told to stop at once, before the report
// waits for the operator: the board would otherwise go on working through its queue while the box
// is up, with nobody at the screen. Returns whether the line answered.
bool StopTheMachine() {
  if (ProgramInstance().TheMachine() == nullptr || ControllerContactLost(ProgramInstance())) {
    return false;
  }
  try {
    PrepareController(ProgramInstance().Run());
    return true;
  } catch (const std::exception& e) {
    ProgramInstance().LogLine(std::string("The controller did not answer the stop: ") + e.what());
    return false;
  }
}

// Then the run and switch windows go and the main window is usable again. With a line that does
// not answer, the switch poll stays off until the operator acts (a dead line would otherwise raise
// a new report every 250 ms).
void RestoreWindows(bool lineAnswers) {
  ProgramInstance().Run().runState = kRunStateIdle;
  SwitchStatus().hide();
  RunStatus().setEnabled(true);
  RunStatus().hide();
  if (!MainWindowExists()) return;
  FrmMain& main = MainWindow();
  main.setEnabled(true);
  main.show();
  main.raise();
  main.activateWindow();
  if (lineAnswers) {
    main.StartTimer();
  } else {
    main.tmrTimer()->stop();
  }
  main.ShowConnectionState();
}

}  // namespace

bool RunWindowAction(const std::function<void()>& action) {
  // Actions nest: a click is handled inside the pumping of a run that another click started. An
  // error must not travel through the window system's event dispatch, so a nested action keeps
  // its error, asks a running run to stop, and the outermost action reports it once the run has
  // ended.
  ActionState& state = CurrentProgram().Actions();
  int& depth = state.depth;
  std::optional<KovaError>& pending = state.pending;
  ++depth;
  std::optional<KovaError> error;
  try {
    action();
  } catch (const KovaError& e) {
    error = e;
  } catch (const std::exception& e) {
    error = KovaError(ErrorNumberForCode(0), ProgramInstance().ExeNameUpper(), e.what());
  }
  --depth;
  if (error && depth > 0) {
    if (!pending) pending = error;
    if (ProgramInstance().Run().runState != kRunStateIdle) {
      ProgramInstance().Run().records.NoteError(error->description());
      ProgramInstance().Run().runState = kRunStateAborting;
    }
    return false;
  }
  if (depth == 0 && pending) {
    if (!error) error = pending;
    pending.reset();
  }
  if (!error) {
    if (depth == 0) {
      ProgramInstance().Run().records.Settle();
      ProgramInstance().ReportGivenUpLog();
    }
    return true;
  }
  ProgramInstance().LogLine("Error " + std::to_string(error->number()) + " from " +
                            error->source() + ": " + error->description());
  const bool lineAnswers = StopTheMachine();
  if (depth == 0) {
    // A run this action started and an error ended is recorded as lost when the controller does
    // not answer even the stop.
    if (!lineAnswers && ProgramInstance().TheMachine() != nullptr)
      ProgramInstance().Run().records.MarkLost();
    ProgramInstance().Run().records.Settle();
  }
  const std::string title = Params().ComPortTitle + ProgramInstance().ExeNameUpper();
  if (!lineAnswers && ProgramInstance().TheMachine() != nullptr) {
    // The board does not answer even the stop: the operator is told in plain words which port
    // and device went quiet and what to check; the numbered report follows for the record.
    // The windows then stay away from the line until the operator reconnects.
    MarkControllerContactLost(ProgramInstance());
    Windows().ShowMessageBox(
        title, LostContactText(ProgramInstance()) + "\r\n\r\n" + ErrorReportText(title, *error),
        MessageBoxButtons::kOk);
  } else {
    ProgramInstance().ErrorReport(title, *error);
  }
  RestoreWindows(lineAnswers);
  ProgramInstance().ReportGivenUpLog();
  return false;
}

void EnginePrepareController() {
  // A line known to be dead is not tried again: Exit must not bring the same report back.
  if (ControllerContactLost(ProgramInstance())) return;
  PrepareController(ProgramInstance().Run());
}

std::string EngineReconnect() {
  return ReconnectController(ProgramInstance());
}

void EngineRunStatusClick(RunStatusControl control) {
  switch (control) {
    case RunStatusControl::kBtnAbort:
      RunStatusAbortClick(ProgramInstance().Run());
      break;
    case RunStatusControl::kBtnPauseOrRestart:
      RunStatusPauseOrRestartClick(ProgramInstance().Run());
      break;
    case RunStatusControl::kBtnSetPercentIncrease:
      RunStatusSetPercentIncreaseClick(ProgramInstance().Run());
      break;
    case RunStatusControl::kChkAutoCloseRun:
      RunStatusAutoCloseRunClick(
          ProgramInstance().Run(),
          qobject_cast<QAbstractButton*>(RunStatus().Control(control))->isChecked());
      break;
    case RunStatusControl::kChkShowAsMeters:
      RunStatusShowAsMetersClick(
          ProgramInstance().Run(),
          qobject_cast<QAbstractButton*>(RunStatus().Control(control))->isChecked());
      break;
    default:
      break;
  }
}

void EngineSwitchStatusCancelClick() {
  // The controller is reset first (motors stopped, lamps off), then the program ends. As with the
  // main window's Exit, a line that no longer answers is reported and the program still ends: the
  // operator asked to leave, and the report must come before the end, not after a wait that
  // cannot finish on a dead line.
  try {
    if (!ControllerContactLost(ProgramInstance())) PrepareController(ProgramInstance().Run());
  } catch (const KovaError& e) {
    ProgramInstance().LogLine("Error " + std::to_string(e.number()) + " from " + e.source() + ": " +
                              e.description());
    ProgramInstance().ErrorReport(Params().ComPortTitle + ProgramInstance().ExeNameUpper(), e);
  } catch (const std::exception& e) {
    ProgramInstance().LogLine(std::string("The controller did not answer the reset: ") + e.what());
    ProgramInstance().ErrorReport(
        Params().ComPortTitle + ProgramInstance().ExeNameUpper(),
        KovaError(ErrorNumberForCode(0), ProgramInstance().ExeNameUpper(), e.what()));
  }
  ProgramInstance().ExitProgram();
}
void EngineStartRun(bool burnish, RunJournal& journal) {
  // Without contact nothing can run; the buttons are disabled then and the switch poll is off,
  // so this only guards against a click already on its way.
  if (ControllerContactLost(ProgramInstance())) return;
  StartRun(ProgramInstance().Run(), burnish, journal);
}
void EngineIdleSwitchPoll() {
  if (ControllerContactLost(ProgramInstance())) return;
  IdleSwitchPoll(ProgramInstance().Run());
}
void EngineShowMainWindow() {
  if (ControllerContactLost(ProgramInstance())) {
    // Without a line there are no switches to check and no poll to run: the window comes back
    // as it is, showing the lost contact.
    FrmMain& main = MainWindow();
    main.tmrTimer()->stop();
    main.show();
    main.raise();
    main.activateWindow();
    main.ShowConnectionState();
    return;
  }
  ShowMainWindow(ProgramInstance().Run());
}
void EnginePrepareRunConstants() {
  PrepareRunConstants(ProgramInstance().Run().constants, ProgramInstance().Run().Params());
}
void EngineSetLampModeOff() {
  // Before a controller is connected, or with the line lost, there are no lamps to put out.
  if (ProgramInstance().TheMachine() != nullptr && !ControllerContactLost(ProgramInstance()))
    SetLampMode(ProgramInstance().Run(), kLampsOff);
}

}  // namespace kova3::ui
