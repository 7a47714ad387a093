#include "run/run_control.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <exception>
#include <limits>
#include <optional>

#include "app/globals.h"
#include "common/window_system.h"
#include "config/number_text.h"
#include "config/parameter_set.h"
#include "machine/machine_in_use.h"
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

std::int16_t PulsePolarity = 0;
double zTurnOffDistance = 0.0;

namespace {

using C = RunStatusControl;

std::int64_t g_lastShownSeconds = -1;        // running time last shown
std::int64_t g_lastShownPausedSeconds = -1;  // paused time last shown
// The stop sequence has paused the board itself to bring it to rest: the pause the board then
// reports is part of stopping, not an operator's pause.
bool g_stopPauseIssued = false;

void PumpMessages() {
  Windows().DispatchPendingMessages(true);
}

// The wait loop's rhythm. A pass sleeps at most this long, so a click waits no longer.
constexpr std::int64_t kSliceMs = 20;
// While paused the board is asked this often whether it still is.
constexpr std::int64_t kPausedPollMs = 250;
// Switches are read at most every SWITCHPOLLMS; a read that would hold up the next move (the line
// is needed before the read would end) waits for a gap, but never longer than this.
constexpr std::int64_t kSwitchReadLatestMs = 250;

// When the switches were last read, and how long a read takes on this line.
struct SwitchPace {
  std::int64_t lastAt = std::numeric_limits<std::int64_t>::min() / 2;
  std::int64_t takes = 0;

  bool Due(std::int64_t now, const QueuePacer& pacer) const {
    const std::int64_t every = Params().SwitchPollMs;
    if (every <= 0) return true;  // every pass, as the machine's older programs did
    if (now - lastAt < every) return false;
    if (now - lastAt >= kSwitchReadLatestMs) return true;
    // Feeding the machine comes first: read only when the read ends before a place frees.
    const bool running = RunState == kRunStateRunning || RunState == kRunStateStopping;
    if (!running) return true;
    if (pacer.HasRoom()) return false;
    return pacer.NextFreeMs() - now > takes;
  }
  void Read(std::int64_t start, std::int64_t end) {
    lastAt = start;
    takes = end - start;
  }
  // How long the wait loop may sleep from now so that the next read is not late: a read due later
  // is woken for on time, not on the next slice after it.
  std::int64_t SleepBefore(std::int64_t now, std::int64_t longest) const {
    const std::int64_t every = Params().SwitchPollMs;
    if (every <= 0) return longest;
    const std::int64_t dueIn = lastAt + every - now;
    return dueIn > 0 ? std::min(longest, dueIn) : longest;
  }
};

SwitchPace g_switchPace;
std::int64_t g_lastPollAt =
    std::numeric_limits<std::int64_t>::min() / 2;  // when the board was last polled in a wait
std::int64_t g_lastPollMs = 0;                     // and how long that poll took
// After a restart the board is asked before the model is trusted again.
bool g_needPoll = false;
std::int64_t g_readsSincePoll = 0;  // switch reads since the last poll

// The run's own parameter set, kept in memory while a follow-on shell is loaded over it and put
// back afterwards, exactly as it was: edits the operator has not saved are part of it, and
// reading the shell file again would replace them by the file's values (which the return to the
// main window would then save over the edits). Auto Return and Show Distance As Meters are the
// operator's to change from the run status window during the follow-on; such a change stays.
struct RunShell {
  ParameterSet params = Params();
  bool modified = Parameters().shellModified;
  // The two settings as the follow-on file left them.
  std::int16_t autoClose = params.AutoCloseRunWindow;
  std::int16_t asMeters = params.ShowDistanceAsMeters;

  void NoteFollowOnLoaded() {
    autoClose = Params().AutoCloseRunWindow;
    asMeters = Params().ShowDistanceAsMeters;
  }
  void Restore() const {
    const std::int16_t nowAutoClose = Params().AutoCloseRunWindow;
    const std::int16_t nowAsMeters = Params().ShowDistanceAsMeters;
    Params() = params;
    Parameters().shellModified = modified;
    if (nowAutoClose != autoClose) Params().AutoCloseRunWindow = nowAutoClose;
    if (nowAsMeters != asMeters) Params().ShowDistanceAsMeters = nowAsMeters;
  }
};

// When an error from the board or the line ends a run midway, the engine is put back where the
// program can carry on: no run in progress, the run's own shell back in place, the run status
// window showing "Load New Shell" and every window usable. The error itself goes on to the window
// event that started the run, which reports it.
void RecoverFromRunError(const std::optional<RunShell>& beforeFollowOn) {
  RunState = kRunStateIdle;
  StateBeforePause = kRunStateRunning;
  SwitchWord = 0;
  try {
    ShowRunPhase(RunPhase::kAborted);
    ShowRunPhase(RunPhase::kFinished);
  } catch (...) {
    // The first error is the one to report.
  }
  try {
    if (beforeFollowOn) {
      beforeFollowOn->Restore();
      PrepareRunConstants();
    }
    SwitchStatusUi().Hide();
    RunStatusUi().SetEnabled(C::kForm, true);
    MainWindowUi().SetEnabled(true);
    SetButtonAbortCaptionToLoadNewShell();
    RunStatusUi().SetEnabled(C::kBtnPauseOrRestart, false);
    SetButtonCaptionToPause();
  } catch (...) {
    // The first error is the one to report.
  }
  LogLine("Run ended by an error; run state is now idle");
}

// The run's side of the follow-on shell: logged, loaded into the program's parameter set over the
// run's own (kept in memory) and named in the run status window; afterwards the run's own
// parameters are put back.
class RunHooks : public RunWalkHooks {
 public:
  explicit RunHooks(std::optional<RunShell>& beforeFollowOn) : beforeFollowOn_(beforeFollowOn) {}
  void FollowOnFound(const std::string& fin) override {
    LogLine("Found a FIN file (" + fin + ") -- attempting load");
  }
  const ParameterSet* LoadFollowOn(const std::string& fin) override {
    beforeFollowOn_.emplace();
    LoadParameterFile(fin);
    beforeFollowOn_->NoteFollowOnLoaded();
    if (Params().LastFileLoaded.empty()) return nullptr;
    SetShellNameCaption(FileNamePart(Params().LastFileLoaded));
    return &Params();
  }
  void FollowOnDone() override {
    if (!beforeFollowOn_) return;
    beforeFollowOn_->Restore();
    beforeFollowOn_.reset();
  }

 private:
  std::optional<RunShell>& beforeFollowOn_;
};

// The record's figures for a run that ends now: a finished run did all it queued; one that ended
// early did what the run status window last showed as reached (the moves still queued on the
// board are dropped by its reset).
void EndRecord(RunOutcome outcome, const std::string& message) {
  RunRecordKeeper& keeper = RunRecords();
  if (keeper.InProgress() == nullptr) return;
  const bool finished = outcome == RunOutcome::kFinished;
  const double steps = finished ? TapeTotal : LastShownReached().distance;
  const std::int32_t layers = finished ? keeper.layersBegun : LastShownReached().layersDone;
  keeper.End(outcome, message, layers, steps * InchesPerStep / 12);
}

// The record of a run about to start: when, where and what.
RunRecord NewRecord() {
  RunRecord r;
  r.startedAt = IsoUtcText(std::time(nullptr));
  r.port = Params().ComPort;
  r.shell = FileNamePart(Params().LastFileLoaded);
  r.model = Params().Model;
  return r;
}

// The check before a run, while it walks a large plan: the one other place where messages are
// pumped with a run on its way. From its first report on, the main window is disabled and its
// switch poll stopped (no second run can start, no switch acts on a plan not yet passed) and the
// indicator shows how far the walk has come; the indicator's Cancel, or a request to quit, stops
// the walk.
bool g_checking = false;
bool g_checkCancelRequested = false;

class CheckPump final : public PlanCheckProgress {
 public:
  CheckPump() {
    g_checking = true;
    g_checkCancelRequested = false;
  }
  ~CheckPump() override {
    g_checking = false;
    if (!shown_) return;
    try {
      PlanCheckUi().Hide();
      MainWindowUi().SetEnabled(true);
    } catch (...) {
      // A window that fails here leaves the main window's return to report it.
    }
  }
  CheckPump(const CheckPump&) = delete;
  CheckPump& operator=(const CheckPump&) = delete;

  bool Continue(std::int64_t linesWalked, std::int64_t linesInPlan) override {
    if (!shown_) {
      shown_ = true;
      MainWindowUi().SetEnabled(false);
      MainWindowUi().StopTimer();
      PlanCheckUi().Show();
    }
    const std::int64_t percent = linesInPlan > 0 ? linesWalked * 100 / linesInPlan : 0;
    PlanCheckUi().SetPercent(static_cast<int>(std::clamp<std::int64_t>(percent, 0, 100)));
    if (Windows().DispatchPendingMessages(true)) g_checkCancelRequested = true;
    return !g_checkCancelRequested;
  }

 private:
  bool shown_ = false;
};

}  // namespace

void CancelRunCheck() {
  if (g_checking) g_checkCancelRequested = true;
}

void EndRunRecordAtExit(const std::string& reason) {
  EndRecord(RunOutcome::kAborted, reason);
}

std::string ElapsedTimeText(std::int32_t seconds) {
  auto two = [](std::int32_t v) {
    const std::string s = "00" + std::to_string(v);
    return s.substr(s.size() - 2);
  };
  return std::to_string(seconds / 3600) + ":" + two(seconds / 60 % 60) + ":" + two(seconds % 60);
}

void ShowElapsedTime() {
  // The time running and the time paused, each in whole seconds: a pause stops the first.
  const std::int64_t now = GetWaitClock().now_ms();
  const std::int64_t running = Progress().RunningMs(now) / 1000;
  const std::int64_t paused = Progress().PausedMs(now) / 1000;
  if (running == g_lastShownSeconds && paused == g_lastShownPausedSeconds) return;
  g_lastShownSeconds = running;
  g_lastShownPausedSeconds = paused;
  constexpr std::int64_t kMost = std::numeric_limits<std::int32_t>::max();
  RunStatusUi().SetText(C::kLblElapsedTime,
                        ElapsedTimeText(static_cast<std::int32_t>(std::min(running, kMost))));
  RunStatusUi().SetText(C::kLblTimePaused,
                        ElapsedTimeText(static_cast<std::int32_t>(std::min(paused, kMost))));
  RunStatusUi().Refresh();
}

void StartRun(bool burnish) {
  NoRunJournal none;
  StartRun(burnish, none);
}

void StartRun(bool burnish, RunJournal& journal) {
  // Only the check's pumped messages could ask for a run while a check walks its plan (its
  // indicator holds the windows' input, the switch poll is stopped): that is not a second run.
  if (g_checking) {
    LogLine("Run start ignored: the plan of a run is being checked");
    return;
  }
  RoundMicroSteps();
  SaveParameterFile("", 0);

  // Nothing the board cannot take is ever sent: the whole plan is walked first, and a plan that
  // would send a distance or rate that is not a finite 32-bit number, or that is far larger than
  // any shell, is refused before the controller is touched. The same walk gives the plan's
  // figures the run window shows progress against.
  PlanSummary summary;
  PlanCheckResult check;
  {
    CheckPump pump;
    check = WalkAndCheckRun(Params(), burnish, &summary, &pump);
  }
  if (check.cancelled) {
    LogLine("The run was not started: the check of its plan was cancelled.");
    ShowMainWindow();
    return;
  }
  if (!check.refusal.empty()) {
    const std::string text = "The run was not started: " + check.refusal + ".";
    LogLine(text);
    Windows().ShowMessageBox(Params().ComPortTitle + ExeNameUpper(), text, MessageBoxButtons::kOk);
    ShowMainWindow();
    return;
  }

  const std::string ownShell = Params().LastFileLoaded;
  std::optional<RunShell> beforeFollowOn;
  RunRecords().Begin(journal, NewRecord());
  try {
    MainWindowUi().Hide();
    MainWindowUi().StopTimer();

    zLastRate = 0;
    SwitchWord = 0;
    summary.AddStopSequence(check.lastFast, check.constants);
    Progress().Start({summary.wrapsPerLayer, summary.motionSeconds}, GetWaitClock().now_ms());
    QueuedPlace = {};
    g_lastShownSeconds = -1;
    g_lastShownPausedSeconds = -1;
    g_stopPauseIssued = false;

    RunStatusLoadLabels();
    SetButtonAbortCaptionToAbort();
    RunStatusUi().SetEnabled(C::kBtnPauseOrRestart, true);
    SetButtonCaptionToPause();
    RunStatusUi().SetChecked(C::kChkAutoCloseRun, Params().AutoCloseRunWindow != 0);
    RunStatusUi().SetChecked(C::kChkShowAsMeters, Params().ShowDistanceAsMeters != 0);
    UpdateUnitsCaption();
    ShowRunPhase(RunPhase::kRunning);
    RunStatusUi().Show();

    if (Parameters().shellModified) {
      SetShellNameCaption("");
      LogLine("Starting run on UNSAVED, EDITED version of shell file " + ownShell);
    } else {
      SetShellNameCaption(FileNamePart(ownShell));
      LogLine("Starting run using shell file " + ownShell);
    }

    ShowElapsedTime();
    TapeTotal = 0;
    CurrentLayer = 1;
    InsertDistance(0, CurrentLayer, CurrentWrap);
    UpdateRunDisplay();
    RunStatusUi().SetFocus();
    RunStatusUi().Refresh();

    RunState = kRunStateRunning;
    PrepareRunConstants();
    EnableMotors();
    SetLampMode(kLampsRunning);

    RunHooks hooks(beforeFollowOn);
    MotionSink motion;
    // The plan's counters end one past the last layer and wrap, and the stop sequence's moves are
    // logged with them; the window keeps showing the last wrap line (DistanceEntry).
    WalkRun(Params(), TheRunConstants(), burnish, motion, hooks, CurrentLayer, CurrentWrap);

    StopSequence();
    // Once the machine has stopped the run's record is complete, before the switch dialog that
    // may wait for the operator.
    const std::string& abortReason = RunRecords().AbortReason();
    EndRecord(abortReason.empty() ? RunOutcome::kFinished : RunOutcome::kAborted, abortReason);

    RunState = kRunStateIdle;
    ShowRunPhase(RunPhase::kFinished);
    SetButtonAbortCaptionToLoadNewShell();
    RunStatusUi().SetEnabled(C::kBtnPauseOrRestart, false);
    SetButtonCaptionToPause();

    SwitchWord = 0;
    WaitForSwitchesOpen();
  } catch (const std::exception& e) {
    EndRecord(RunOutcome::kError, e.what());
    RecoverFromRunError(beforeFollowOn);
    throw;
  } catch (...) {
    EndRecord(RunOutcome::kError, "unknown error");
    RecoverFromRunError(beforeFollowOn);
    throw;
  }

  if (Params().AutoCloseRunWindow != 0) ReturnToMainWindow();
}

void EnableMotors() {
  LogLine("Enabling motors");
  PrepareController();
  MachineInUse().EnableMotorPulses(PulsePolarity);
  MachineInUse().SetStopOKRate(lStartStopRate);
  MachineInUse().SetRampRate(lRampRate);
  MachineInUse().SetAddressMode(false);
}

void PrepareController() {
  MachineInUse().ResetBoard(Params());
  MachineInUse().IdleWait(250);
  MachineInUse().SetQueueCapacity(static_cast<std::int16_t>(MachineInUse().LastQueueCount()));
  ResetWaitPacing();
  Pacer().Reset(GetWaitClock().now_ms());
  ResetDistanceRing();
  PulsePolarity = static_cast<std::int16_t>(MachineInUse().ReportPulsePolarities());
  MachineInUse().SetIOPorts(0);
  MachineInUse().SetIOPortDirections();
  MachineInUse().SetIOPorts(0);
  SetLampMode(kLampsOff);
  MachineInUse().ReportLatchedData();  // clears the latched events
}

void StopSequence() {
  if (RunState != kRunStateAborting) {
    LogLine("Disabling motors");
    // The distance over which the board ramps from the last rate down to the start/stop rate;
    // half of it is queued twice (after a short move) so that the final pause below finds the
    // machine already at the start/stop rate. The run's check refuses a ramp rate that makes it
    // unbounded; should it change afterwards, no slow-down moves are queued rather than nonsense.
    const StopPlan stop = PlanStopSequence(zLastRate, lStartStopRate, lRampRate);
    if (stop.slowDown) {
      zTurnOffDistance = stop.turnOffDistance;
      LogLine("zTurnOffDistance=" + FormatGeneralNumber(zTurnOffDistance) + ", zLastRate=" +
              std::to_string(zLastRate) + ", lStartStopRate=" + std::to_string(lStartStopRate) +
              ", lRampRate=" + std::to_string(lRampRate));
      if (stop.count > 0) LogLine("Sending stop sequence");
      for (int i = 0; i < stop.count; ++i) {
        const SlowDownMove& m = stop.moves[i];
        SendMove(m.x, m.y, m.rate, m.real);
      }
    } else {
      LogLine("No special stop sequence needed -- already at start/stop rate");
    }
    while (PollWaitForMotorIdle(false) >= 0 && QueueInUse() > 2) {
    }
    LogLine("Queue now only contains slow-down-to-stop motion, so force pause state");
  }
  SetLampMode(kLampsStopping);
  RunState = kRunStateStopping;
  ShowRunPhase(RunPhase::kStopping);
  RunStatusUi().SetEnabled(C::kBtnPauseOrRestart, false);
  g_stopPauseIssued = true;
  MachineInUse().PauseMotors();
  PollWaitForMotorIdle(true);
  MachineInUse().StopMotors();
  PrepareController();
}

void PauseRun() {
  SwitchWord = static_cast<std::int16_t>(SwitchWord & ~kSwitchPause);
  if (RunState == kRunStateRunning || RunState == kRunStateStopping) {
    LogLine("Pause requested: old state number = " + std::to_string(RunState));
    // The record counts the pauses of the run itself: the pause the board reports while the
    // stop sequence stops it is the program's own.
    RunRecord* record = RunRecords().InProgress();
    if (record != nullptr && RunState == kRunStateRunning) ++record->pauses;
    const bool stopping = RunState == kRunStateStopping && g_stopPauseIssued;
    StateBeforePause = RunState;
    RunState = kRunStatePaused;
    if (!stopping) ShowRunPhase(RunPhase::kPaused);
    MachineInUse().PauseMotors();
    LogLine("...setting caption to restart...");
    SetButtonCaptionToRestart();
    SetLampMode(kLampsPaused);
  } else {
    LogLine("Pause request ignored, since not in run state");
  }
}

void RestartRun() {
  SwitchWord = static_cast<std::int16_t>(SwitchWord & ~kSwitchStart);
  if (RunState != kRunStatePaused) {
    LogLine("Restart ignored since state is not paused - state value is " +
            std::to_string(RunState));
    return;
  }
  RunState = StateBeforePause;
  if (RunState == kRunStatePaused) RunState = kRunStateRunning;
  LogLine("Restart requested while in pause state: recoving state to number = " +
          std::to_string(RunState));
  ShowRunPhase(RunState == kRunStateRunning ? RunPhase::kRunning : RunPhase::kStopping);
  MachineInUse().ResumeMotors();
  Pacer().Resumed(GetWaitClock().now_ms());
  g_needPoll = true;
  SetButtonCaptionToPause();
  if (RunState == kRunStateRunning) {
    LogLine("... restart is now returning to run state...");
    SetLampMode(kLampsRunning);
  } else {
    LogLine("... restart is now returning to stop state...");
    SetLampMode(kLampsStopping);
  }
  PollWaitForMotorIdle(false);
}

void AbortRun() {
  AbortRun("Aborted");
}

void AbortRun(const std::string& reason) {
  if (RunState == kRunStateRunning || RunState == kRunStatePaused ||
      RunState == kRunStateStopping) {
    RunRecords().NoteAbortReason(reason);
    RunState = kRunStateAborting;
    ShowRunPhase(RunPhase::kAborted);
    MachineInUse().PauseMotors();
    SetButtonAbortCaptionAborting();
  }
}

void ResetWaitPacing() {
  g_switchPace = SwitchPace{};
  g_lastPollAt = std::numeric_limits<std::int64_t>::min() / 2;
  g_lastPollMs = 0;
  g_needPoll = false;
  g_readsSincePoll = 0;
  Pacer() = QueuePacer{};
}

std::int32_t PollWaitForMotorIdle(bool untilIdle) {
  const WaitClock& clock = GetWaitClock();
  QueuePacer& pacer = Pacer();
  std::int32_t r = 0;
  bool pausedSeen = false;
  // No poll yet in this wait: the first one may not wait for the model (a paused or stopping
  // board, or a state changed by a button, is asked at once).
  bool polled = false;
  std::int16_t stateAtPoll = RunState;
  while (RunState != kRunStateAborting) {
    // The one place where clicks reach a running run.
    PumpMessages();
    std::int64_t now = clock.now_ms();
    const std::int16_t closedBefore = SwitchesClosed;
    if (g_switchPace.Due(now, pacer)) {
      ++g_readsSincePoll;
      ReadSwitches();
      const std::int64_t readEnd = clock.now_ms();
      g_switchPace.Read(now, readEnd);
      // The read took line time: what follows is timed from its end, or the sleep below would
      // overshoot the poll by the read's length.
      now = readEnd;
    }
    if (RunState == kRunStateAborting) break;
    // A real press lasts hundreds of passes. START and PAUSE act only on a press that begins in
    // the state they change: a START held from before (the one that started the run, or one
    // pressed while running) cannot undo a pause, and a PAUSE still held when the run restarts
    // does not pause it again at once. STOP needs no fresh press: latched, it pauses and then,
    // once the board has confirmed the pause, aborts.
    const auto pressed = static_cast<std::int16_t>(SwitchesClosed & ~closedBefore);
    if (LampMode == kLampsRunning) {
      if ((pressed & kSwitchPause) != 0 || (SwitchWord & kSwitchStop) != 0) PauseRun();
    } else if (LampMode == kLampsPaused) {
      // STOP aborts only once the board has confirmed the pause in this wait.
      if ((SwitchWord & kSwitchStop) != 0) {
        if (pausedSeen) AbortRun("STOP switch");
      } else if ((pressed & kSwitchStart) != 0) {
        RestartRun();
      }
    }
    if (RunState == kRunStateAborting) break;
    const bool feeding = RunState == kRunStateRunning || RunState == kRunStateStopping;
    if (!untilIdle && feeding && pacer.HasRoom()) {
      // The board's answer to the last move showed room: the next move needs no poll.
      pacer.TakeRoom();
      r = 1;  // in motion, with room
      ShowElapsedTime();
      break;
    }
    // When to ask the board: at once when nothing is known yet or the state changed; while paused
    // a few times a second; otherwise shortly before the oldest queued move should end, and, when
    // it has not ended by then, again after about one poll's time.
    const std::int64_t pollTime = std::max<std::int64_t>(g_lastPollMs, 1);
    std::int64_t pollAt = now;
    if (polled && RunState == stateAtPoll) {
      if (RunState == kRunStatePaused) {
        // Every fifth switch read (a quarter second at 50 ms): counted, not timed, so that the
        // paused loop's round of exchanges is always the same and the run log counts it whole.
        const bool counted = Params().SwitchPollMs > 0;
        pollAt = counted ? (g_readsSincePoll >=
                                    kPausedPollMs / std::max<std::int64_t>(Params().SwitchPollMs, 1)
                                ? now
                                : now + kSliceMs)
                         : g_lastPollAt + kPausedPollMs;
      } else {
        pollAt = std::max(pacer.NextFreeMs() - pollTime,
                          g_lastPollAt + std::max<std::int64_t>(pollTime, 2));
      }
    } else if (!polled && !untilIdle && feeding && !g_needPoll) {
      pollAt = pacer.NextFreeMs() - pollTime;
    }
    if (now < pollAt) {
      // Sleep in short slices so that clicks are handled, and wake when the switches are due.
      clock.sleep_ms(g_switchPace.SleepBefore(now, std::min<std::int64_t>(pollAt - now, kSliceMs)));
      continue;
    }
    g_lastPollAt = now;
    g_readsSincePoll = 0;
    r = MachineInUse().PollQueue(250);
    const std::int64_t after = clock.now_ms();
    g_lastPollMs = after - now;
    polled = true;
    g_needPoll = false;
    stateAtPoll = RunState;
    Progress().Executed(pacer.Observed(QueueInUse(), after));
    if (QueueInUse() != LastShownQueue || idNextDistance != LastShownNext) UpdateRunDisplay();
    ShowElapsedTime();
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
        PauseRun();
        finish = untilIdle;
        break;
      default:
        if (RunState != kRunStateIdle) {
          RunRecords().NoteAbortReason(r == 4
                                           ? std::string("The controller reported it had stopped")
                                           : "The controller reported state " + std::to_string(r));
        }
        RunState = kRunStateAborting;
        ShowRunPhase(RunPhase::kAborted);
        break;
    }
    if (finish) break;
  }
  if (RunState == kRunStateAborting) {
    LogLine("PollWaitForMotorIdle wait has detected being in abort state - IdleWait reported " +
            std::to_string(r));
    r = -1;
  } else if (r == 3) {
    LogLine(
        "PollWaitForMotorIdle wait has detected being in pause state - returning '-1' to abort "
        "higher level code");
    r = -1;
  }
  LogLine("PollWaitForMotorIdle wait is returning " + std::to_string(r));
  return r;
}

void ReturnToMainWindow() {
  SaveParameterFile("", 0);
  RunStatusUi().Hide();
  ShowMainWindow();
}

void ShowMainWindow() {
  MainWindowUi().Hide();
  try {
    MainWindowUi().StopTimer();  // also puts the lamps off, on the board
    CheckSwitchesOnReturn();
  } catch (...) {
    // A line that fails here (the board gone after a failed run) must not leave the program
    // without a window: the main window comes back, without its switch poll, and the error goes
    // on to be reported.
    MainWindowUi().Show();
    MainWindowUi().SetFocus();
    throw;
  }
  MainWindowUi().Show();
  MainWindowUi().SetFocus();
  MainWindowUi().StartTimer();
}

}  // namespace kova3
