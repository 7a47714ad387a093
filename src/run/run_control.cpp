#include "run/run_control.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <exception>
#include <limits>
#include <optional>

#include "common/paths.h"
#include "common/window_system.h"
#include "config/config_host.h"
#include "config/number_text.h"
#include "config/parameter_set.h"
#include "machine/machine.h"
#include "run/follow_on.h"
#include "run/motion.h"
#include "run/plan_check.h"
#include "run/plan_summary.h"
#include "run/queue_pacer.h"
#include "run/run_progress.h"
#include "run/run_record.h"
#include "run/run_state.h"
#include "run/run_status.h"
#include "run/run_windows.h"
#include "run/switch_lamps.h"
#include "run/wrap_plan.h"

namespace kova3 {

namespace {

using C = RunStatusControl;

// The wait loop's rhythm. A pass sleeps at most this long, so a click waits no longer.
constexpr std::int64_t kSliceMs = 20;
// While paused the board is asked this often whether it still is.
constexpr std::int64_t kPausedPollMs = 250;
// Switches are read at most every SWITCHPOLLMS; a read that would hold up the next move (the line
// is needed before the read would end) waits for a gap, but never longer than this.
constexpr std::int64_t kSwitchReadLatestMs = 250;

// Whether the switches are to be read now, from when they were last read and how long a read takes
// on this line.
bool SwitchReadDue(const RunSession& s, std::int64_t now) {
  const WaitPacing& w = s.waitPacing;
  const std::int64_t every = s.Params().SwitchPollMs;
  if (every <= 0) return true;  // every pass, as the machine's older programs did
  if (now - w.switchReadAt < every) return false;
  if (now - w.switchReadAt >= kSwitchReadLatestMs) return true;
  // Feeding the machine comes first: read only when the read ends before a place frees.
  const bool running = s.runState == kRunStateRunning || s.runState == kRunStateStopping;
  if (!running) return true;
  if (s.pacer.HasRoom()) return false;
  return s.pacer.NextFreeMs() - now > w.switchReadMs;
}

// How long the wait loop may sleep from now so that the next read is not late: a read due later
// is woken for on time, not on the next slice after it.
std::int64_t SleepBeforeSwitchRead(const RunSession& s, std::int64_t now, std::int64_t longest) {
  const std::int64_t every = s.Params().SwitchPollMs;
  if (every <= 0) return longest;
  const std::int64_t dueIn = s.waitPacing.switchReadAt + every - now;
  return dueIn > 0 ? std::min(longest, dueIn) : longest;
}

// The run's own parameter set, kept in memory while a follow-on shell is loaded over it and put
// back afterwards, exactly as it was: edits the operator has not saved are part of it, and
// reading the shell file again would replace them by the file's values (which the return to the
// main window would then save over the edits). Auto Return and Show Distance As Meters are the
// operator's to change from the run status window during the follow-on; such a change stays.
struct RunShell {
  explicit RunShell(ParameterStore& owner) : store(owner) {}

  ParameterStore& store;
  ParameterSet params = store.values;
  bool modified = store.shellModified;
  // The two settings as the follow-on file left them.
  std::int16_t autoClose = params.AutoCloseRunWindow;
  std::int16_t asMeters = params.ShowDistanceAsMeters;

  void NoteFollowOnLoaded() {
    autoClose = store.values.AutoCloseRunWindow;
    asMeters = store.values.ShowDistanceAsMeters;
  }
  void Restore() const {
    const std::int16_t nowAutoClose = store.values.AutoCloseRunWindow;
    const std::int16_t nowAsMeters = store.values.ShowDistanceAsMeters;
    store.values = params;
    store.shellModified = modified;
    if (nowAutoClose != autoClose) store.values.AutoCloseRunWindow = nowAutoClose;
    if (nowAsMeters != asMeters) store.values.ShowDistanceAsMeters = nowAsMeters;
  }
};

// When an error from the board or the line ends a run midway, the engine is put back where the
// program can carry on: no run in progress, the run's own shell back in place, the run status
// window showing "Load New Shell" and every window usable. The error itself goes on to the window
// event that started the run, which reports it.
void RecoverFromRunError(RunSession& s, const std::optional<RunShell>& beforeFollowOn) {
  s.runState = kRunStateIdle;
  s.stateBeforePause = kRunStateRunning;
  s.switchWord = 0;
  try {
    ShowRunPhase(s, RunPhase::kAborted);
    ShowRunPhase(s, RunPhase::kFinished);
  } catch (...) {
    // The first error is the one to report.
  }
  try {
    if (beforeFollowOn) {
      beforeFollowOn->Restore();
      PrepareRunConstants(s.constants, s.Params());
    }
    s.ui.SwitchStatus().Hide();
    s.ui.RunStatus().SetEnabled(C::kForm, true);
    s.ui.MainWindow().SetEnabled(true);
    SetButtonAbortCaptionToLoadNewShell(s);
    s.ui.RunStatus().SetEnabled(C::kBtnPauseOrRestart, false);
    SetButtonCaptionToPause(s);
  } catch (...) {
    // The first error is the one to report.
  }
  s.log.Line("Run ended by an error; run state is now idle");
}

// The run's side of the follow-on shell: logged, loaded into the program's parameter set over the
// run's own (kept in memory) and named in the run status window; afterwards the run's own
// parameters are put back.
class RunHooks : public RunWalkHooks {
 public:
  RunHooks(RunSession& session, std::optional<RunShell>& beforeFollowOn)
      : s(session), beforeFollowOn_(beforeFollowOn) {}
  void FollowOnFound(const std::string& fin) override {
    s.log.Line("Found a FIN file (" + fin + ") -- attempting load");
  }
  const ParameterSet* LoadFollowOn(const std::string& fin) override {
    beforeFollowOn_.emplace(s.Store());
    s.Store().LoadParameterFile(fin);
    beforeFollowOn_->NoteFollowOnLoaded();
    if (s.Params().LastFileLoaded.empty()) return nullptr;
    SetShellNameCaption(s, FileNamePart(s.Params().LastFileLoaded));
    return &s.Params();
  }
  void FollowOnDone() override {
    if (!beforeFollowOn_) return;
    beforeFollowOn_->Restore();
    beforeFollowOn_.reset();
  }

 private:
  RunSession& s;
  std::optional<RunShell>& beforeFollowOn_;
};

// The record's figures for a run that ends now: a finished run did all it queued; one that ended
// early did what the run status window last showed as reached (the moves still queued on the
// board are dropped by its reset).
void EndRecord(RunSession& s, RunOutcome outcome, const std::string& message) {
  RunRecordKeeper& keeper = s.records;
  if (keeper.InProgress() == nullptr) return;
  const bool finished = outcome == RunOutcome::kFinished;
  const double steps = finished ? s.tapeTotal : s.ring.lastShownReached.distance;
  const std::int32_t layers = finished ? keeper.layersBegun : s.ring.lastShownReached.layersDone;
  keeper.End(outcome, message, layers, steps * s.constants.InchesPerStep / 12);
}

// The record of a run about to start: when, where and what.
RunRecord NewRecord(const RunSession& s) {
  RunRecord r;
  r.startedAt = IsoUtcText(std::time(nullptr));
  r.port = s.Params().ComPort;
  r.shell = FileNamePart(s.Params().LastFileLoaded);
  r.model = s.Params().Model;
  return r;
}

// The check before a run, while it walks a large plan: the one other place where messages are
// pumped with a run on its way. From its first report on, the main window is disabled and its
// switch poll stopped (no second run can start, no switch acts on a plan not yet passed) and the
// indicator shows how far the walk has come; the indicator's Cancel, or a request to quit, stops
// the walk.
class CheckPump final : public PlanCheckProgress {
 public:
  explicit CheckPump(RunSession& session) : s(session) {
    s.checking = true;
    s.checkCancelRequested = false;
  }
  ~CheckPump() override {
    s.checking = false;
    if (!shown_) return;
    try {
      s.ui.PlanCheck().Hide();
      s.ui.MainWindow().SetEnabled(true);
    } catch (...) {
      // A window that fails here leaves the main window's return to report it.
    }
  }
  CheckPump(const CheckPump&) = delete;
  CheckPump& operator=(const CheckPump&) = delete;

  bool Continue(std::int64_t linesWalked, std::int64_t linesInPlan) override {
    if (!shown_) {
      shown_ = true;
      s.ui.MainWindow().SetEnabled(false);
      s.ui.MainWindow().StopTimer();
      s.ui.PlanCheck().Show();
    }
    const std::int64_t percent = linesInPlan > 0 ? linesWalked * 100 / linesInPlan : 0;
    s.ui.PlanCheck().SetPercent(static_cast<int>(std::clamp<std::int64_t>(percent, 0, 100)));
    if (s.PumpWindows()) s.checkCancelRequested = true;
    return !s.checkCancelRequested;
  }

 private:
  RunSession& s;
  bool shown_ = false;
};

}  // namespace

void CancelRunCheck(RunSession& s) {
  if (s.checking) s.checkCancelRequested = true;
}

void EndRunRecordAtExit(RunSession& s, const std::string& reason) {
  EndRecord(s, RunOutcome::kAborted, reason);
}

std::string ElapsedTimeText(std::int32_t seconds) {
  auto two = [](std::int32_t v) {
    const std::string s = "00" + std::to_string(v);
    return s.substr(s.size() - 2);
  };
  return std::to_string(seconds / 3600) + ":" + two(seconds / 60 % 60) + ":" + two(seconds % 60);
}

void ShowElapsedTime(RunSession& s) {
  // The time running and the time paused, each in whole seconds: a pause stops the first.
  const std::int64_t now = s.Clock().now_ms();
  const std::int64_t running = s.progress.RunningMs(now) / 1000;
  const std::int64_t paused = s.progress.PausedMs(now) / 1000;
  if (running == s.lastShownSeconds && paused == s.lastShownPausedSeconds) return;
  s.lastShownSeconds = running;
  s.lastShownPausedSeconds = paused;
  constexpr std::int64_t kMost = std::numeric_limits<std::int32_t>::max();
  s.ui.RunStatus().SetText(C::kLblElapsedTime,
                           ElapsedTimeText(static_cast<std::int32_t>(std::min(running, kMost))));
  s.ui.RunStatus().SetText(C::kLblTimePaused,
                           ElapsedTimeText(static_cast<std::int32_t>(std::min(paused, kMost))));
  s.ui.RunStatus().Refresh();
}

void StartRun(RunSession& s, bool burnish) {
  NoRunJournal none;
  StartRun(s, burnish, none);
}

void StartRun(RunSession& s, bool burnish, RunJournal& journal) {
  // Only the check's pumped messages could ask for a run while a check walks its plan (its
  // indicator holds the windows' input, the switch poll is stopped): that is not a second run.
  if (s.checking) {
    s.log.Line("Run start ignored: the plan of a run is being checked");
    return;
  }
  RoundMicroSteps(s.Params(), s.MachineInUseOrNull());
  s.Store().SaveParameterFile("", 0);

  // Nothing the board cannot take is ever sent: the whole plan is walked first, and a plan that
  // would send a distance or rate that is not a finite 32-bit number, or that is far larger than
  // any shell, is refused before the controller is touched. The same walk gives the plan's
  // figures the run window shows progress against.
  PlanSummary summary;
  PlanCheckResult check;
  {
    CheckPump pump(s);
    check = WalkAndCheckRun(s.Params(), burnish, &summary, &pump, {}, &s.Texts());
  }
  if (check.cancelled) {
    s.log.Line("The run was not started: the check of its plan was cancelled.");
    ShowMainWindow(s);
    return;
  }
  if (!check.refusal.empty()) {
    const std::string text = "The run was not started: " + check.refusal + ".";
    s.log.Line(text);
    s.ShowMessageBox(s.Params().ComPortTitle + s.Store().Host().ProgramName(), text,
                     MessageBoxButtons::kOk);
    ShowMainWindow(s);
    return;
  }

  const std::string ownShell = s.Params().LastFileLoaded;
  std::optional<RunShell> beforeFollowOn;
  s.records.Begin(journal, NewRecord(s));
  try {
    s.ui.MainWindow().Hide();
    s.ui.MainWindow().StopTimer();

    s.zLastRate = 0;
    s.switchWord = 0;
    summary.AddStopSequence(check.lastFast, check.constants);
    s.progress.Start({summary.wrapsPerLayer, summary.motionSeconds}, s.Clock().now_ms());
    s.queuedPlace = {};
    s.lastShownSeconds = -1;
    s.lastShownPausedSeconds = -1;
    s.stopPauseIssued = false;

    RunStatusLoadLabels(s);
    SetButtonAbortCaptionToAbort(s);
    s.ui.RunStatus().SetEnabled(C::kBtnPauseOrRestart, true);
    SetButtonCaptionToPause(s);
    s.ui.RunStatus().SetChecked(C::kChkAutoCloseRun, s.Params().AutoCloseRunWindow != 0);
    s.ui.RunStatus().SetChecked(C::kChkShowAsMeters, s.Params().ShowDistanceAsMeters != 0);
    UpdateUnitsCaption(s);
    ShowRunPhase(s, RunPhase::kRunning);
    s.ui.RunStatus().Show();

    if (s.Store().shellModified) {
      SetShellNameCaption(s, "");
      s.log.Line("Starting run on UNSAVED, EDITED version of shell file " + ownShell);
    } else {
      SetShellNameCaption(s, FileNamePart(ownShell));
      s.log.Line("Starting run using shell file " + ownShell);
    }

    ShowElapsedTime(s);
    s.tapeTotal = 0;
    s.currentLayer = 1;
    InsertDistance(s, 0, s.currentLayer, s.currentWrap);
    UpdateRunDisplay(s);
    s.ui.RunStatus().SetFocus();
    s.ui.RunStatus().Refresh();

    s.runState = kRunStateRunning;
    PrepareRunConstants(s.constants, s.Params());
    EnableMotors(s);
    SetLampMode(s, kLampsRunning);

    RunHooks hooks(s, beforeFollowOn);
    MotionSink motion(s);
    // The plan's counters end one past the last layer and wrap, and the stop sequence's moves are
    // logged with them; the window keeps showing the last wrap line (DistanceEntry).
    WalkRun(s.Params(), s.constants, burnish, motion, hooks, s.currentLayer, s.currentWrap);

    StopSequence(s);
    // Once the machine has stopped the run's record is complete, before the switch dialog that
    // may wait for the operator.
    const std::string& abortReason = s.records.AbortReason();
    EndRecord(s, abortReason.empty() ? RunOutcome::kFinished : RunOutcome::kAborted, abortReason);

    s.runState = kRunStateIdle;
    ShowRunPhase(s, RunPhase::kFinished);
    SetButtonAbortCaptionToLoadNewShell(s);
    s.ui.RunStatus().SetEnabled(C::kBtnPauseOrRestart, false);
    SetButtonCaptionToPause(s);

    s.switchWord = 0;
    WaitForSwitchesOpen(s);
  } catch (const std::exception& e) {
    EndRecord(s, RunOutcome::kError, e.what());
    RecoverFromRunError(s, beforeFollowOn);
    throw;
  } catch (...) {
    EndRecord(s, RunOutcome::kError, "unknown error");
    RecoverFromRunError(s, beforeFollowOn);
    throw;
  }

  if (s.Params().AutoCloseRunWindow != 0) ReturnToMainWindow(s);
}

void EnableMotors(RunSession& s) {
  s.log.Line("Enabling motors");
  PrepareController(s);
  s.MachineInUse().EnableMotorPulses(s.pulsePolarity);
  s.MachineInUse().SetStopOKRate(s.constants.lStartStopRate);
  s.MachineInUse().SetRampRate(s.constants.lRampRate);
  s.MachineInUse().SetAddressMode(false);
}

void PrepareController(RunSession& s) {
  s.MachineInUse().ResetBoard(s.Params());
  s.MachineInUse().IdleWait(250);
  s.MachineInUse().SetQueueCapacity(static_cast<std::int16_t>(s.MachineInUse().LastQueueCount()));
  ResetWaitPacing(s);
  s.pacer.Reset(s.Clock().now_ms());
  ResetDistanceRing(s);
  s.pulsePolarity = static_cast<std::int16_t>(s.MachineInUse().ReportPulsePolarities());
  s.MachineInUse().SetIOPorts(0);
  s.MachineInUse().SetIOPortDirections();
  s.MachineInUse().SetIOPorts(0);
  SetLampMode(s, kLampsOff);
  s.MachineInUse().ReportLatchedData();  // clears the latched events
}

void StopSequence(RunSession& s) {
  if (s.runState != kRunStateAborting) {
    s.log.Line("Disabling motors");
    // The distance over which the board ramps from the last rate down to the start/stop rate;
    // half of it is queued twice (after a short move) so that the final pause below finds the
    // machine already at the start/stop rate. The run's check refuses a ramp rate that makes it
    // unbounded; should it change afterwards, no slow-down moves are queued rather than nonsense.
    const StopPlan stop =
        PlanStopSequence(s.zLastRate, s.constants.lStartStopRate, s.constants.lRampRate);
    if (stop.slowDown) {
      s.zTurnOffDistance = stop.turnOffDistance;
      s.log.Line("zTurnOffDistance=" + FormatGeneralNumber(s.zTurnOffDistance) +
                 ", zLastRate=" + std::to_string(s.zLastRate) +
                 ", lStartStopRate=" + std::to_string(s.constants.lStartStopRate) +
                 ", lRampRate=" + std::to_string(s.constants.lRampRate));
      if (stop.count > 0) s.log.Line("Sending stop sequence");
      for (int i = 0; i < stop.count; ++i) {
        const SlowDownMove& m = stop.moves[i];
        SendMove(s, m.x, m.y, m.rate, m.real);
      }
    } else {
      s.log.Line("No special stop sequence needed -- already at start/stop rate");
    }
    while (PollWaitForMotorIdle(s, false) >= 0 && s.QueueInUse() > 2) {
    }
    s.log.Line("Queue now only contains slow-down-to-stop motion, so force pause state");
  }
  SetLampMode(s, kLampsStopping);
  s.runState = kRunStateStopping;
  ShowRunPhase(s, RunPhase::kStopping);
  s.ui.RunStatus().SetEnabled(C::kBtnPauseOrRestart, false);
  s.stopPauseIssued = true;
  s.MachineInUse().PauseMotors();
  PollWaitForMotorIdle(s, true);
  s.MachineInUse().StopMotors();
  PrepareController(s);
}

void PauseRun(RunSession& s) {
  s.switchWord = static_cast<std::int16_t>(s.switchWord & ~kSwitchPause);
  if (s.runState == kRunStateRunning || s.runState == kRunStateStopping) {
    s.log.Line("Pause requested: old state number = " + std::to_string(s.runState));
    // The record counts the pauses of the run itself: the pause the board reports while the
    // stop sequence stops it is the program's own.
    RunRecord* record = s.records.InProgress();
    if (record != nullptr && s.runState == kRunStateRunning) ++record->pauses;
    const bool stopping = s.runState == kRunStateStopping && s.stopPauseIssued;
    s.stateBeforePause = s.runState;
    s.runState = kRunStatePaused;
    if (!stopping) ShowRunPhase(s, RunPhase::kPaused);
    s.MachineInUse().PauseMotors();
    s.log.Line("...setting caption to restart...");
    SetButtonCaptionToRestart(s);
    SetLampMode(s, kLampsPaused);
  } else {
    s.log.Line("Pause request ignored, since not in run state");
  }
}

void RestartRun(RunSession& s) {
  s.switchWord = static_cast<std::int16_t>(s.switchWord & ~kSwitchStart);
  if (s.runState != kRunStatePaused) {
    s.log.Line("Restart ignored since state is not paused - state value is " +
               std::to_string(s.runState));
    return;
  }
  s.runState = s.stateBeforePause;
  if (s.runState == kRunStatePaused) s.runState = kRunStateRunning;
  s.log.Line("Restart requested while in pause state: recoving state to number = " +
             std::to_string(s.runState));
  ShowRunPhase(s, s.runState == kRunStateRunning ? RunPhase::kRunning : RunPhase::kStopping);
  s.MachineInUse().ResumeMotors();
  s.pacer.Resumed(s.Clock().now_ms());
  s.waitPacing.needPoll = true;
  SetButtonCaptionToPause(s);
  if (s.runState == kRunStateRunning) {
    s.log.Line("... restart is now returning to run state...");
    SetLampMode(s, kLampsRunning);
  } else {
    s.log.Line("... restart is now returning to stop state...");
    SetLampMode(s, kLampsStopping);
  }
  PollWaitForMotorIdle(s, false);
}

void AbortRun(RunSession& s) {
  AbortRun(s, "Aborted");
}

void AbortRun(RunSession& s, const std::string& reason) {
  if (s.runState == kRunStateRunning || s.runState == kRunStatePaused ||
      s.runState == kRunStateStopping) {
    s.records.NoteAbortReason(reason);
    s.runState = kRunStateAborting;
    ShowRunPhase(s, RunPhase::kAborted);
    s.MachineInUse().PauseMotors();
    SetButtonAbortCaptionAborting(s);
  }
}

void ResetWaitPacing(RunSession& s) {
  s.waitPacing = WaitPacing{};
  s.pacer = QueuePacer{};
}

std::int32_t PollWaitForMotorIdle(RunSession& s, bool untilIdle) {
  const WaitClock& clock = s.Clock();
  QueuePacer& pacer = s.pacer;
  std::int32_t r = 0;
  bool pausedSeen = false;
  // No poll yet in this wait: the first one may not wait for the model (a paused or stopping
  // board, or a state changed by a button, is asked at once).
  bool polled = false;
  std::int16_t stateAtPoll = s.runState;
  while (s.runState != kRunStateAborting) {
    // The one place where clicks reach a running run.
    s.PumpWindows();
    std::int64_t now = clock.now_ms();
    const std::int16_t closedBefore = s.switchesClosed;
    if (SwitchReadDue(s, now)) {
      ++s.waitPacing.readsSincePoll;
      ReadSwitches(s);
      const std::int64_t readEnd = clock.now_ms();
      s.waitPacing.switchReadAt = now;
      s.waitPacing.switchReadMs = readEnd - now;
      // The read took line time: what follows is timed from its end, or the sleep below would
      // overshoot the poll by the read's length.
      now = readEnd;
    }
    if (s.runState == kRunStateAborting) break;
    // A real press lasts hundreds of passes. START and PAUSE act only on a press that begins in
    // the state they change: a START held from before (the one that started the run, or one
    // pressed while running) cannot undo a pause, and a PAUSE still held when the run restarts
    // does not pause it again at once. STOP needs no fresh press: latched, it pauses and then,
    // once the board has confirmed the pause, aborts.
    const auto pressed = static_cast<std::int16_t>(s.switchesClosed & ~closedBefore);
    if (s.lampMode == kLampsRunning) {
      if ((pressed & kSwitchPause) != 0 || (s.switchWord & kSwitchStop) != 0) PauseRun(s);
    } else if (s.lampMode == kLampsPaused) {
      // STOP aborts only once the board has confirmed the pause in this wait.
      if ((s.switchWord & kSwitchStop) != 0) {
        if (pausedSeen) AbortRun(s, "STOP switch");
      } else if ((pressed & kSwitchStart) != 0) {
        RestartRun(s);
      }
    }
    if (s.runState == kRunStateAborting) break;
    const bool feeding = s.runState == kRunStateRunning || s.runState == kRunStateStopping;
    if (!untilIdle && feeding && pacer.HasRoom()) {
      // The board's answer to the last move showed room: the next move needs no poll.
      pacer.TakeRoom();
      r = 1;  // in motion, with room
      ShowElapsedTime(s);
      break;
    }
    // When to ask the board: at once when nothing is known yet or the state changed; while paused
    // a few times a second; otherwise shortly before the oldest queued move should end, and, when
    // it has not ended by then, again after about one poll's time.
    const std::int64_t pollTime = std::max<std::int64_t>(s.waitPacing.lastPollMs, 1);
    std::int64_t pollAt = now;
    if (polled && s.runState == stateAtPoll) {
      if (s.runState == kRunStatePaused) {
        // Every fifth switch read (a quarter second at 50 ms): counted, not timed, so that the
        // paused loop's round of exchanges is always the same and the run log counts it whole.
        const bool counted = s.Params().SwitchPollMs > 0;
        pollAt = counted
                     ? (s.waitPacing.readsSincePoll >=
                                kPausedPollMs / std::max<std::int64_t>(s.Params().SwitchPollMs, 1)
                            ? now
                            : now + kSliceMs)
                     : s.waitPacing.lastPollAt + kPausedPollMs;
      } else {
        pollAt = std::max(pacer.NextFreeMs() - pollTime,
                          s.waitPacing.lastPollAt + std::max<std::int64_t>(pollTime, 2));
      }
    } else if (!polled && !untilIdle && feeding && !s.waitPacing.needPoll) {
      pollAt = pacer.NextFreeMs() - pollTime;
    }
    if (now < pollAt) {
      // Sleep in short slices so that clicks are handled, and wake when the switches are due.
      clock.sleep_ms(SleepBeforeSwitchRead(s, now, std::min<std::int64_t>(pollAt - now, kSliceMs)));
      continue;
    }
    s.waitPacing.lastPollAt = now;
    s.waitPacing.readsSincePoll = 0;
    r = s.MachineInUse().PollQueue(250);
    const std::int64_t after = clock.now_ms();
    s.waitPacing.lastPollMs = after - now;
    polled = true;
    s.waitPacing.needPoll = false;
    stateAtPoll = s.runState;
    s.progress.Executed(pacer.Observed(s.QueueInUse(), after));
    if (s.QueueInUse() != s.ring.lastShownQueue || s.ring.next != s.ring.lastShownNext)
      UpdateRunDisplay(s);
    ShowElapsedTime(s);
    bool finish = false;
    switch (r) {
      case -1:
        break;
      case 0:
        finish = true;
        break;
      case 1:
      case 2:
        finish = !untilIdle;
        break;
      case 3:
        pausedSeen = true;
        PauseRun(s);
        finish = untilIdle;
        break;
      default:
        if (s.runState != kRunStateIdle) {
          s.records.NoteAbortReason(r == 4 ? std::string("The controller reported it had stopped")
                                           : "The controller reported state " + std::to_string(r));
        }
        s.runState = kRunStateAborting;
        ShowRunPhase(s, RunPhase::kAborted);
        break;
    }
    if (finish) break;
  }
  if (s.runState == kRunStateAborting) {
    s.log.Line("PollWaitForMotorIdle wait has detected being in abort state - IdleWait reported " +
               std::to_string(r));
    r = -1;
  } else if (r == 3) {
    s.log.Line(
        "PollWaitForMotorIdle wait has detected being in pause state - returning '-1' to abort "
        "higher level code");
    r = -1;
  }
  s.log.Line("PollWaitForMotorIdle wait is returning " + std::to_string(r));
  return r;
}

void ReturnToMainWindow(RunSession& s) {
  s.Store().SaveParameterFile("", 0);
  s.ui.RunStatus().Hide();
  ShowMainWindow(s);
}

void ShowMainWindow(RunSession& s) {
  s.ui.MainWindow().Hide();
  try {
    s.ui.MainWindow().StopTimer();  // also puts the lamps off, on the board
    CheckSwitchesOnReturn(s);
  } catch (...) {
    // A line that fails here (the board gone after a failed run) must not leave the program
    // without a window: the main window comes back, without its switch poll, and the error goes
    // on to be reported.
    s.ui.MainWindow().Show();
    s.ui.MainWindow().SetFocus();
    throw;
  }
  s.ui.MainWindow().Show();
  s.ui.MainWindow().SetFocus();
  s.ui.MainWindow().StartTimer();
}

}  // namespace kova3
