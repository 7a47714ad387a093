// The production record of a run: which port, shell and model it ran, how it ended and what it
// did. The run keeps the record as it goes and hands it to a RunJournal when it starts (so that a
// program that dies in the middle still leaves a row) and when it ends. Where the journal keeps it
// is the program's business (the history file of the data directory); the run only needs the
// interface, and a journal that cannot write must never stop the run.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace kova3 {

enum class RunOutcome : std::uint8_t {
  kFinished,  // the plan and the stop sequence ran to the end
  kAborted,   // the operator, a switch, a guard or the end of the program stopped it
  kError,     // an error of the board, the line or the plan ended it
  kLost,      // the controller stopped answering
};

// "finished", "aborted", "error", "lost": the words the history file keeps.
std::string_view OutcomeName(RunOutcome outcome);
std::optional<RunOutcome> OutcomeFromName(std::string_view name);

// A moment as ISO 8601 UTC text: "2026-12-13T02:33:56Z".
std::string IsoUtcText(std::time_t when);
// The moment of such a text; nullopt for anything else.
std::optional<std::time_t> ParseIsoUtc(std::string_view text);

struct RunRecord {
  std::int64_t id = 0;    // the journal's key for the row; 0 while the journal holds none
  std::string startedAt;  // ISO 8601 UTC
  std::string endedAt;    // ISO 8601 UTC; empty while the run goes on
  std::string port;       // "COM7"
  std::string shell;      // the shell file's name
  std::string model;
  RunOutcome outcome = RunOutcome::kError;
  std::int32_t layersDone = 0;  // layers the machine completed
  double tapeFeet = 0;          // tape the machine laid
  std::int64_t moves = 0;       // motion commands the board accepted
  std::int32_t pauses = 0;
  std::string message;  // the error or the reason of the abort; empty otherwise
  friend bool operator==(const RunRecord&, const RunRecord&) = default;
};

class RunJournal {
 public:
  virtual ~RunJournal() = default;
  // A run begins: its row is kept as it stands (outcome error, no end, the message saying it has
  // not ended), and record.id is set to the row's key when that worked. Never throws: a journal
  // that cannot write reports that itself and returns.
  virtual void RunStarted(RunRecord& record) = 0;
  // The run has ended: the row of record.id gets the whole record (a new row when the start
  // could not be kept). Called again when the outcome is corrected afterwards. Never throws.
  virtual void RunEnded(RunRecord& record) = 0;
};

// The message a run's row carries until its end is written: a row still saying it was left
// behind by a program that stopped in the middle of the run (power lost, killed).
inline constexpr std::string_view kRunNotEndedMessage =
    "The run did not end: the program stopped during it";

// The record of the run in progress and of the run that ended last, with the journal they go to.
// The run engine counts into it as it goes (moves the board accepted, pauses, layers begun).
class RunRecordKeeper {
 public:
  // A run starts: the record (start time, port, shell, model) goes to the journal.
  void Begin(RunJournal& journal, RunRecord record);
  // The record of the run in progress; nullptr between runs.
  RunRecord* InProgress() { return inProgress_ ? &record_ : nullptr; }
  // Layers begun in the run in progress (a follow-on shell's counted on).
  std::int32_t layersBegun = 0;
  // The first reason given for stopping the run in progress (empty: none yet).
  void NoteAbortReason(const std::string& reason);
  const std::string& AbortReason() const { return abortReason_; }
  // An error stopped the run in progress from outside it (raised in a window action nested in
  // the run, which asks the run to stop): the run ends as an error with this message, whatever
  // way it then stops.
  void NoteError(const std::string& message);

  // The run in progress has ended: the record, completed with its outcome and figures, goes to
  // the journal. It stays the last run's record until the next run begins or Settle is called.
  void End(RunOutcome outcome, const std::string& message, std::int32_t layersDone,
           double tapeFeet);
  // The window action that reports the error that ended the last run finds that the controller
  // no longer answers even the stop: the record's outcome becomes lost. Nothing for a run that
  // did not end by an error, or that ended before the last Settle.
  void MarkLost();
  // The action that ran the run is over: later errors belong to no run.
  void Settle() { revisable_ = false; }

 private:
  RunJournal* journal_ = nullptr;
  RunRecord record_;
  bool inProgress_ = false;
  bool revisable_ = false;
  std::string abortReason_;
  std::string error_;
};

// A journal that keeps nothing: for runs started without one (tests of other things).
class NoRunJournal final : public RunJournal {
 public:
  void RunStarted(RunRecord&) override {}
  void RunEnded(RunRecord&) override {}
};

}  // namespace kova3
