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

namespace kova3::ui {
namespace {

// After an error escaped a window action the motors are told to stop at once, before the report
// waits for the operator: the board would otherwise go on working through its queue while the box
// is up, with nobody at the screen. Returns whether the line answered.
bool StopTheMachine(QtProgram& program) {
  if (program.TheInstance().TheMachine() == nullptr ||
      ControllerContactLost(program.TheInstance())) {
    return false;
  }
  try {
    PrepareController(program.TheInstance().Run());
    return true;
  } catch (const std::exception& e) {
    program.TheInstance().LogLine(std::string("The controller did not answer the stop: ") +
                                  e.what());
    return false;
  }
}

// Then the run and switch windows go and the main window is usable again. With a line that does
// not answer, the switch poll stays off until the operator acts (a dead line would otherwise raise
// a new report every 250 ms).
void RestoreWindows(QtProgram& program, bool lineAnswers) {
  program.TheInstance().Run().runState = kRunStateIdle;
  program.SwitchStatus().hide();
  program.RunStatus().setEnabled(true);
  program.RunStatus().hide();
  if (!program.MainWindowExists()) return;
  FrmMain& main = program.MainWindow();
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

bool RunWindowAction(QtProgram& program, const std::function<void()>& action) {
  // Actions nest: a click is handled inside the pumping of a run that another click started. An
  // error must not travel through the window system's event dispatch, so a nested action keeps
  // its error, asks a running run to stop, and the outermost action reports it once the run has
  // ended.
  ActionState& state = program.Actions();
  int& depth = state.depth;
  std::optional<KovaError>& pending = state.pending;
  ++depth;
  std::optional<KovaError> error;
  try {
    action();
  } catch (const KovaError& e) {
    error = e;
  } catch (const std::exception& e) {
    error = KovaError(ErrorNumberForCode(0), program.TheInstance().ExeNameUpper(), e.what());
  }
  --depth;
  if (error && depth > 0) {
    if (!pending) pending = error;
    if (program.TheInstance().Run().runState != kRunStateIdle) {
      program.TheInstance().Run().records.NoteError(error->description());
      program.TheInstance().Run().runState = kRunStateAborting;
    }
    return false;
  }
  if (depth == 0 && pending) {
    if (!error) error = pending;
    pending.reset();
  }
  if (!error) {
    if (depth == 0) {
      program.TheInstance().Run().records.Settle();
      program.TheInstance().ReportGivenUpLog();
    }
    return true;
  }
  program.TheInstance().LogLine("Error " + std::to_string(error->number()) + " from " +
                                error->source() + ": " + error->description());
  const bool lineAnswers = StopTheMachine(program);
  if (depth == 0) {
    // A run this action started and an error ended is recorded as lost when the controller does
    // not answer even the stop.
    if (!lineAnswers && program.TheInstance().TheMachine() != nullptr)
      program.TheInstance().Run().records.MarkLost();
    program.TheInstance().Run().records.Settle();
  }
  const std::string title =
      program.TheInstance().Params().ComPortTitle + program.TheInstance().ExeNameUpper();
  if (!lineAnswers && program.TheInstance().TheMachine() != nullptr) {
    // The board does not answer even the stop: the operator is told in plain words which port
    // and device went quiet and what to check; the numbered report follows for the record.
    // The windows then stay away from the line until the operator reconnects.
    MarkControllerContactLost(program.TheInstance());
    program.TheInstance().WindowSys().ShowMessageBox(
        title,
        LostContactText(program.TheInstance()) + "\r\n\r\n" +
            ErrorReportText(program.TheInstance().Texts(), title, *error),
        MessageBoxButtons::kOk);
  } else {
    program.TheInstance().ErrorReport(title, *error);
  }
  RestoreWindows(program, lineAnswers);
  program.TheInstance().ReportGivenUpLog();
  return false;
}

void EnginePrepareController(QtProgram& program) {
  // A line known to be dead is not tried again: Exit must not bring the same report back.
  if (ControllerContactLost(program.TheInstance())) return;
  PrepareController(program.TheInstance().Run());
}

std::string EngineReconnect(QtProgram& program) {
  return ReconnectController(program.TheInstance());
}

void EngineRunStatusClick(QtProgram& program, RunStatusControl control) {
  switch (control) {
    case RunStatusControl::kBtnAbort:
      RunStatusAbortClick(program.TheInstance().Run());
      break;
    case RunStatusControl::kBtnPauseOrRestart:
      RunStatusPauseOrRestartClick(program.TheInstance().Run());
      break;
    case RunStatusControl::kBtnSetPercentIncrease:
      RunStatusSetPercentIncreaseClick(program.TheInstance().Run());
      break;
    case RunStatusControl::kChkAutoCloseRun:
      RunStatusAutoCloseRunClick(
          program.TheInstance().Run(),
          qobject_cast<QAbstractButton*>(program.RunStatus().Control(control))->isChecked());
      break;
    case RunStatusControl::kChkShowAsMeters:
      RunStatusShowAsMetersClick(
          program.TheInstance().Run(),
          qobject_cast<QAbstractButton*>(program.RunStatus().Control(control))->isChecked());
      break;
    default:
      break;
  }
}

void EngineSwitchStatusCancelClick(QtProgram& program) {
  // The controller is reset first (motors stopped, lamps off), then the program ends. As with the
  // main window's Exit, a line that no longer answers is reported and the program still ends: the
  // operator asked to leave, and the report must come before the end, not after a wait that
  // cannot finish on a dead line.
  try {
    if (!ControllerContactLost(program.TheInstance()))
      PrepareController(program.TheInstance().Run());
  } catch (const KovaError& e) {
    program.TheInstance().LogLine("Error " + std::to_string(e.number()) + " from " + e.source() +
                                  ": " + e.description());
    program.TheInstance().ErrorReport(
        program.TheInstance().Params().ComPortTitle + program.TheInstance().ExeNameUpper(), e);
  } catch (const std::exception& e) {
    program.TheInstance().LogLine(std::string("The controller did not answer the reset: ") +
                                  e.what());
    program.TheInstance().ErrorReport(
        program.TheInstance().Params().ComPortTitle + program.TheInstance().ExeNameUpper(),
        KovaError(ErrorNumberForCode(0), program.TheInstance().ExeNameUpper(), e.what()));
  }
  program.TheInstance().ExitProgram();
}
void EngineStartRun(QtProgram& program, bool burnish, RunJournal& journal) {
  // Without contact nothing can run; the buttons are disabled then and the switch poll is off,
  // so this only guards against a click already on its way.
  if (ControllerContactLost(program.TheInstance())) return;
  StartRun(program.TheInstance().Run(), burnish, journal);
}
void EngineIdleSwitchPoll(QtProgram& program) {
  if (ControllerContactLost(program.TheInstance())) return;
  IdleSwitchPoll(program.TheInstance().Run());
}
void EngineShowMainWindow(QtProgram& program) {
  if (ControllerContactLost(program.TheInstance())) {
    // Without a line there are no switches to check and no poll to run: the window comes back
    // as it is, showing the lost contact.
    FrmMain& main = program.MainWindow();
    main.tmrTimer()->stop();
    main.show();
    main.raise();
    main.activateWindow();
    main.ShowConnectionState();
    return;
  }
  ShowMainWindow(program.TheInstance().Run());
}
void EnginePrepareRunConstants(QtProgram& program) {
  PrepareRunConstants(program.TheInstance().Run().constants, program.TheInstance().Run().Params());
}
void EngineSetLampModeOff(QtProgram& program) {
  // Before a controller is connected, or with the line lost, there are no lamps to put out.
  if (program.TheInstance().TheMachine() != nullptr &&
      !ControllerContactLost(program.TheInstance()))
    SetLampMode(program.TheInstance().Run(), kLampsOff);
}

}  // namespace kova3::ui
