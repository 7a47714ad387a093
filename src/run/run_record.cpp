/*
 * Keeps the production record of a run and hands it to the journal. Begin resets the figures and
 * writes an unfinished row, and the Note calls keep only the first abort reason and the first
 * error. End completes the record and writes it, and MarkLost may rewrite an error ending once,
 * until Settle. Each journal call goes through Safely, so a throwing journal never stops the run.
 * The file also converts outcomes to their history words and moments to and from ISO UTC text.
 */
#include "run/run_record.h"

#include <charconv>
#include <cstdio>

namespace kova3 {

namespace {

// Indexed by RunOutcome's value, so the order of these words must follow the enum's.
constexpr std::string_view kOutcomeNames[] = {"finished", "aborted", "error", "lost"};

// Journals promise not to throw; should one still do so, the run goes on all the same.
template <typename Call>
void Safely(Call&& call) {
  try {
    call();
  } catch (...) {
  }
}

}  // namespace

std::string_view OutcomeName(RunOutcome outcome) {
  return kOutcomeNames[static_cast<std::size_t>(outcome)];
}

std::optional<RunOutcome> OutcomeFromName(std::string_view name) {
  // An exact, case-sensitive match is needed, and an unknown word gives nullopt.
  for (std::size_t i = 0; i < std::size(kOutcomeNames); ++i) {
    if (kOutcomeNames[i] == name) return static_cast<RunOutcome>(i);
  }
  return std::nullopt;
}

std::string IsoUtcText(std::time_t when) {
  std::tm utc{};
  gmtime_r(&when, &utc);
  char text[96];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
  return text;
}

std::optional<std::time_t> ParseIsoUtc(std::string_view text) {
  // Exactly "YYYY-MM-DDTHH:MM:SSZ".
  if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
      text[16] != ':' || text[19] != 'Z') {
    return std::nullopt;
  }
  // Parses n characters from offset at, and fails unless every one of them is consumed as a
  // number.
  auto field = [&](std::size_t at, std::size_t n, int& out) {
    const char* first = text.data() + at;
    const auto r = std::from_chars(first, first + n, out);
    return r.ec == std::errc() && r.ptr == first + n;
  };
  std::tm utc{};
  int year = 0;
  int month = 0;
  if (!field(0, 4, year) || !field(5, 2, month) || !field(8, 2, utc.tm_mday) ||
      !field(11, 2, utc.tm_hour) || !field(14, 2, utc.tm_min) || !field(17, 2, utc.tm_sec)) {
    return std::nullopt;
  }
  // A seconds value of 60 is admitted, for a leap second.
  if (month < 1 || month > 12 || utc.tm_mday < 1 || utc.tm_mday > 31 || utc.tm_hour > 23 ||
      utc.tm_min > 59 || utc.tm_sec > 60) {
    return std::nullopt;
  }
  utc.tm_year = year - 1900;
  utc.tm_mon = month - 1;
  return timegm(&utc);
}

void RunRecordKeeper::Begin(RunJournal& journal, RunRecord record) {
  journal_ = &journal;
  record_ = std::move(record);
  // The id is cleared so RunStarted can set the row's key. The error outcome and not-ended message
  // set here are what the row reads if the program dies before End.
  record_.id = 0;
  record_.endedAt.clear();
  record_.outcome = RunOutcome::kError;
  record_.message = std::string(kRunNotEndedMessage);
  record_.layersDone = 0;
  record_.tapeFeet = 0;
  record_.moves = 0;
  record_.pauses = 0;
  layersBegun = 0;
  abortReason_.clear();
  error_.clear();
  inProgress_ = true;
  revisable_ = false;
  Safely([&] { journal_->RunStarted(record_); });
}

void RunRecordKeeper::NoteAbortReason(const std::string& reason) {
  if (inProgress_ && abortReason_.empty()) abortReason_ = reason;
}

void RunRecordKeeper::NoteError(const std::string& message) {
  if (inProgress_ && error_.empty()) error_ = message;
}

void RunRecordKeeper::End(RunOutcome outcome, const std::string& message, std::int32_t layersDone,
                          double tapeFeet) {
  if (!inProgress_ || journal_ == nullptr) return;
  inProgress_ = false;
  revisable_ = true;
  record_.endedAt = IsoUtcText(std::time(nullptr));
  // A noted error wins over the reported ending, so End(kAborted, ...) after NoteError("x")
  // records error with message x.
  const bool stoppedByError = !error_.empty() && outcome != RunOutcome::kError;
  record_.outcome = stoppedByError ? RunOutcome::kError : outcome;
  record_.message = stoppedByError ? error_ : message;
  record_.layersDone = layersDone;
  record_.tapeFeet = tapeFeet;
  Safely([&] { journal_->RunEnded(record_); });
}

void RunRecordKeeper::MarkLost() {
  if (!revisable_ || journal_ == nullptr) return;
  revisable_ = false;
  // Only an error ending turns lost, and revisable_ is already cleared, so this happens at most
  // once per ending.
  if (record_.outcome != RunOutcome::kError) return;
  record_.outcome = RunOutcome::kLost;
  Safely([&] { journal_->RunEnded(record_); });
}

}  // namespace kova3
