// The production record of every run in history.sqlite in the data directory: table runs, one row
// a run. Every instance of the program on the PC writes to the same file, so it is opened for each
// write and closed again, in SQLite's write-ahead-log mode (writers wait for each other, readers
// never wait), with a busy timeout for a file another instance is writing. A record that cannot be
// written (a full disk, a file locked past the timeout, a folder that cannot be written) never
// stops a run: the failure goes to the log and is kept as a problem for the operator, once, until
// a write succeeds again.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/log.h"
#include "run/run_record.h"

struct sqlite3;

namespace kova3 {

// dataDirectory + "/history.sqlite".
std::string HistoryFilePath(const std::string& dataDirectory);

// Which runs the History window lists: each empty field lets every run through. Dates are
// "YYYY-MM-DD" (UTC, as the rows keep them), both ends included.
struct RunFilter {
  std::string port;
  std::string shell;
  std::string fromDate;
  std::string toDate;
};

struct RunTotals {
  std::int64_t runs = 0;
  double tapeFeet = 0;
  double hours = 0;  // from start to end, of the runs whose end is recorded
};
RunTotals TotalsOf(const std::vector<RunRecord>& runs);

// The runs as CSV (RFC 4180: a header line, fields quoted when they hold a comma, a quote or a
// line end, CR LF line ends), in the order given.
std::string RunsCsv(const std::vector<RunRecord>& runs);

class RunHistory : public RunJournal {
 public:
  // path gives the file when it is first needed (the data directory is found then); a write that
  // fails is told to log.
  RunHistory(std::function<std::string()> path, Log& log, int busyTimeoutMs = 5000);

  void RunStarted(RunRecord& record) override;
  void RunEnded(RunRecord& record) override;

  // The runs that pass filter, newest first. Throws KovaError when the file exists but cannot be
  // read; no file is no runs.
  std::vector<RunRecord> Runs(const RunFilter& filter = {}) const;
  // The ports and shells of all runs, sorted, for the filter's choices.
  std::vector<std::string> Ports() const;
  std::vector<std::string> Shells() const;

  // A write that failed since the last one that worked, not yet reported: the file and why;
  // empty when there is nothing to report. Taking it marks it reported.
  struct Problem {
    std::string path;
    std::string why;
  };
  std::optional<Problem> TakeProblem();

  std::string Path() const { return path_(); }

 private:
  // Runs write under the busy timeout; a failure is remembered and logged once.
  void Write(const std::function<void(sqlite3*)>& write);
  std::vector<std::string> Distinct(const char* column) const;

  std::function<std::string()> path_;
  Log& log_;
  int busyTimeoutMs_;
  bool failing_ = false;  // the last write failed
  std::optional<Problem> unreported_;
};

}  // namespace kova3
