// The run engine's state, in one object: what a run has sent and what the machine has reached,
// the operator panel as last read, the constants the board is driven with, the wait loop's pacing,
// the run's progress and its record. The program creates one session and hands it to every part
// that starts, steers or shows a run; a test builds a fresh one instead of resetting the engine.
// The session also holds the windows the run drives and the window system whose messages it pumps.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "common/log.h"
#include "common/window_system.h"
#include "config/dictionaries.h"
#include "config/parameter_set.h"
#include "machine/machine.h"
#include "run/queue_pacer.h"
#include "run/run_progress.h"
#include "run/run_record.h"
#include "run/run_state.h"
#include "run/run_windows.h"
#include "run/wrap_plan.h"

namespace kova3 {

// One move sent, as the distance ring keeps it. Each entry also keeps the move's place in the
// whole plan, for the progress the run status window shows.
struct DistanceEntry {
  double distance = 0;
  std::int16_t layer = 0;
  std::int16_t wrap = 0;
  std::int32_t layersDone = 0;  // layers of the run finished before this move's layer
  PlanPlace place;
  // The layer and wrap the run window shows for this move. The logged layer and wrap above are
  // the plan's counters as they stand, which after a layer's last wrap (an interval line) and
  // after the last line (the stop sequence) are one past the end; the window shows the wrap line
  // the move belongs to instead, so that its figures never pass the plan.
  std::int16_t shownLayer = 0;
  std::int16_t shownWrap = 0;
};

// The distance ring: entries 0 to last (= 2 x the board's queue capacity); the entry after the
// newest always repeats the newest, so that with an empty queue the newest is what is shown.
struct DistanceRing {
  std::vector<DistanceEntry> entries;
  std::int16_t last = 0;
  std::int16_t next = 0;            // the entry the next move goes to (idNextDistance in the log)
  std::int16_t lastShownNext = -1;  // next at the last extraction; -1 after preparation
  std::int16_t lastShownQueue = 0;  // the board's queued moves at the last extraction
  // The figures the window shows for the moves queued next (see DistanceEntry).
  std::int16_t shownLayer = 0;
  std::int16_t shownWrap = 0;
  // The entry the run status window last showed as reached (its tape and layers done): what the
  // run's record gives for a run that ended before its plan did. It outlives the ring's reset at
  // the end of the run.
  DistanceEntry lastShownReached;
};

// What the wait loop between moves has learned of the line and the board; forgotten when the
// board is reset.
struct WaitPacing {
  static constexpr std::int64_t kLongAgo = std::numeric_limits<std::int64_t>::min() / 2;
  std::int64_t switchReadAt = kLongAgo;  // when the switches were last read
  std::int64_t switchReadMs = 0;         // and how long that read took
  std::int64_t lastPollAt = kLongAgo;    // when the board was last polled in a wait
  std::int64_t lastPollMs = 0;           // and how long that poll took
  bool needPoll = false;                 // after a restart the board is asked before the model
  std::int64_t readsSincePoll = 0;       // switch reads since the last poll
};

class RunSession {
 public:
  // windows: the window system of the program; log: the event log the run writes to; store: the
  // parameters the run is made of and saves; texts: the dictionaries of its windows and messages
  // (none owned).
  RunSession(WindowSystem& windows, Log& log, ParameterStore& store, Dictionaries& texts);
  RunSession(const RunSession&) = delete;
  RunSession& operator=(const RunSession&) = delete;

  // The engine's clock; an empty member takes the real one.
  void SetClock(WaitClock clock);
  const WaitClock& Clock() const { return clock_; }

  // Lets the windows handle their pending events. A run does so only at its marked places (the
  // wait loop between moves, the switch dialog's wait, the walk of the check before a run), the
  // only places where a click can act on it. True when the program has been asked to end.
  bool PumpWindows() { return windows_.DispatchPendingMessages(true); }
  MessageBoxResult ShowMessageBox(const std::string& title, const std::string& text,
                                  MessageBoxButtons buttons) {
    return windows_.ShowMessageBox(title, text, buttons);
  }
  // The machine the run drives (not owned); nullptr lets it go. The application hands the session
  // the machine it has connected.
  void UseMachine(Machine* machine) { machine_ = machine; }
  Machine* MachineInUseOrNull() const { return machine_; }
  // The machine; error 91 when none is connected.
  Machine& MachineInUse() const;
  // The machine's queue figures; 0 while none is connected.
  std::int16_t QueueCapacity() const;
  std::int16_t QueueInUse() const;

  ParameterStore& Store() const { return store_; }
  ParameterSet& Params() const { return store_.values; }
  Dictionaries& Texts() const { return texts_; }

  // The windows the run drives (run_windows.h).
  RunWindows ui;
  Log& log;

  // One of the run state numbers of run_state.h. The start-up port scan uses it before any run as
  // its stop signal: 1 while it scans, 2 to ask it to stop.
  std::int16_t runState = kRunStateIdle;
  // Running or Stopping: the state a restart returns to, saved when a pause is entered.
  std::int16_t stateBeforePause = kRunStateRunning;

  // The operator panel (switch_lamps.h).
  std::int16_t switchWord = 0;  // latched switch bits
  // The switch inputs closed at the last read, not latched (START, PAUSE, STOP, BURNISH bits).
  // Compared with the read before, it tells a press that begins from a switch held on.
  std::int16_t switchesClosed = 0;
  std::int16_t lampMode = 0;
  // The limit inputs active at the last read, bit n for input n (the board's limit word reads 0
  // for an active input): the switch dialog names them in its ABORT box.
  std::int16_t limitInputsActive = 0;

  // The constants the board is driven with. The run status window's "Set % Increase" changes
  // their PerLayerFraction while the run goes on.
  RunConstants constants;
  // The layer and wrap of the line being queued, as the run last handed them to the board (the
  // distance ring records them with each move); left one past the last layer and wrap after the
  // plan, as a counted loop leaves them.
  std::int16_t currentLayer = 0;
  std::int16_t currentWrap = 0;
  // The place in the plan of the line being queued (run_progress.h); the stop sequence's moves
  // keep the place of the last line, whose motion they end.
  PlanPlace queuedPlace;

  std::int32_t zLastRate = 0;  // fastest-motor rate of the last move sent
  double tapeTotal = 0.0;      // real distance of every move sent in the run, micro steps
  DistanceRing ring;
  // The distance over which the board ramps down at the end of the run, micro steps.
  double zTurnOffDistance = 0.0;
  // The board's pulse polarities as read at the last preparation.
  std::int16_t pulsePolarity = 0;

  QueuePacer pacer;
  WaitPacing waitPacing;
  RunProgress progress;
  RunRecordKeeper records;

  // The run status window.
  bool showsRestart = false;                 // the pause button reads "Restart"
  std::int64_t lastShownSeconds = -1;        // running time last shown
  std::int64_t lastShownPausedSeconds = -1;  // paused time last shown
  // The stop sequence has paused the board itself to bring it to rest: the pause the board then
  // reports is part of stopping, not an operator's pause.
  bool stopPauseIssued = false;

  // The check before a run walks its plan, and whether its Cancel was asked for.
  bool checking = false;
  bool checkCancelRequested = false;

 private:
  ParameterStore& store_;
  Dictionaries& texts_;
  Machine* machine_ = nullptr;
  WindowSystem& windows_;
  WaitClock clock_;
};

}  // namespace kova3
