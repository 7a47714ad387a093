// Run control: a run from the operator's start to the return to the main window, the stop
// sequence, pause, restart and abort, and the wait loop between moves (the one place where window
// messages are pumped during a run, so the one place where buttons and switches act).
#pragma once

#include <cstdint>
#include <string>

#include "run/run_record.h"
#include "run/run_session.h"

namespace kova3 {

// A full run (false) or a burnish pass (true). Returns when the run has ended (and, with Auto
// Return, the main window is back). A plan that would send values the board cannot take (a
// POLEDIAMETER of 0, a RAMPRATE too small for the stop sequence, distances or rates beyond 32
// bits, in the shell or in its follow-on shell), or a plan far larger than any shell (counts near
// their 16-bit limit, named as the options dialog labels them), is refused before anything moves:
// a message names the parameter, and the main window comes back (ShowMainWindow) without the
// controller having been reset or sent a move.
// The walk of a large plan keeps the windows alive: every so many lines it pumps the window
// messages, with the main window disabled, its switch poll stopped and the check's indicator up
// (run_windows.h). The indicator's Cancel (CancelRunCheck) or a request to quit stops the check:
// the run is not started, nothing is sent, and the main window comes back.
// An error raised by the facade, a driver or the transport during the run leaves the engine idle
// (the session's run state Idle, the run's own parameters put back when the follow-on was loaded,
// the run status window showing "Load New Shell", the switch dialog closed and every window
// enabled) and is then passed on to the caller, whose window action reports it and returns to the
// main window (ReturnToMainWindow). Every run that gets past that check is recorded in journal
// (run_record.h): its row is written as the run begins, and completed when it ends, however it ends
// (finished, aborted, or by an error on its way to the caller). The one-argument form records
// nothing.
void StartRun(RunSession& s, bool burnish, RunJournal& journal);
void StartRun(RunSession& s, bool burnish);
// Asks the check before a run, while it walks the plan, to stop.
void CancelRunCheck(RunSession& s);

void PauseRun(RunSession& s);
void RestartRun(RunSession& s);
// reason (the run window's button, a switch, a guard input) goes to the run's record as the first
// reason it was stopped for.
void AbortRun(RunSession& s, const std::string& reason);
void AbortRun(RunSession& s);

// The program ends in the middle of a run (a signal): the run's record is completed now, as
// aborted for reason, with what the machine has done so far.
void EndRunRecordAtExit(RunSession& s, const std::string& reason);

// Waits until the controller can take a move (untilIdle false) or is idle (true); pumps window
// messages, reads the switches, refreshes the run status window. 0, 1, 2: go on; -1: aborted (or,
// with untilIdle true, paused).
std::int32_t PollWaitForMotorIdle(RunSession& s, bool untilIdle);

// Forgets what the wait loop learned of the line and the board (when it last read the switches
// and polled, the queued moves): the board has been reset.
void ResetWaitPacing(RunSession& s);

void EnableMotors(RunSession& s);
// Resets the controller, records QueueCapacity, re-creates the distance ring, reads the pulse
// polarities, switches the outputs off and clears the latched events. Run at program start, at
// the start and end of every run and before the program exits.
void PrepareController(RunSession& s);
void StopSequence(RunSession& s);

void ShowElapsedTime(RunSession& s);
// "h:mm:ss" of a number of seconds (3725 gives "1:02:05").
std::string ElapsedTimeText(std::int32_t seconds);

void ReturnToMainWindow(RunSession& s);
void ShowMainWindow(RunSession& s);

}  // namespace kova3
