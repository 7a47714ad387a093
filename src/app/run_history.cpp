#include "app/run_history.h"

#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>

#include "common/error.h"
#include "config/number_text.h"

namespace kova3 {

namespace {

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS runs ("
    " id INTEGER PRIMARY KEY,"
    " started_at TEXT NOT NULL,"
    " ended_at TEXT NOT NULL DEFAULT '',"
    " port TEXT NOT NULL DEFAULT '',"
    " shell TEXT NOT NULL DEFAULT '',"
    " model TEXT NOT NULL DEFAULT '',"
    " outcome TEXT NOT NULL CHECK (outcome IN ('finished', 'aborted', 'error', 'lost')),"
    " layers_done INTEGER NOT NULL DEFAULT 0,"
    " tape_feet REAL NOT NULL DEFAULT 0,"
    " moves INTEGER NOT NULL DEFAULT 0,"
    " pauses INTEGER NOT NULL DEFAULT 0,"
    " message TEXT NOT NULL DEFAULT '');"
    "CREATE INDEX IF NOT EXISTS runs_started_at ON runs (started_at);";

constexpr const char* kColumns =
    "id, started_at, ended_at, port, shell, model, outcome, layers_done, tape_feet, moves, "
    "pauses, message";

// A failed SQLite call, with the database's own words and its result code.
struct SqlFailure : std::runtime_error {
  SqlFailure(const std::string& what, int code) : std::runtime_error(what), code(code) {}
  // Another connection holds the file: worth another try until the busy timeout has passed.
  bool Busy() const { return (code & 0xFF) == SQLITE_BUSY || (code & 0xFF) == SQLITE_LOCKED; }
  int code;
};

struct CloseDb {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Db = std::unique_ptr<sqlite3, CloseDb>;
struct FinalizeStatement {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Statement = std::unique_ptr<sqlite3_stmt, FinalizeStatement>;

[[noreturn]] void Fail(sqlite3* db, const std::string& what) {
  throw SqlFailure(what + ": " + (db != nullptr ? sqlite3_errmsg(db) : "out of memory"),
                   db != nullptr ? sqlite3_extended_errcode(db) : SQLITE_NOMEM);
}

// Reading opens for writing too (without creating), where it may: the last connection to close
// then folds the log back into the file and removes it, so no -wal and -shm files stay behind.
Db Open(const std::string& path, bool create, int busyTimeoutMs, bool readOnly = false) {
  sqlite3* raw = nullptr;
  const int flags =
      readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
  const int rc = sqlite3_open_v2(path.c_str(), &raw, flags | SQLITE_OPEN_NOMUTEX, nullptr);
  Db db(raw);
  if (rc != SQLITE_OK) Fail(db.get(), "cannot open");
  sqlite3_busy_timeout(db.get(), busyTimeoutMs);
  return db;
}

void Exec(sqlite3* db, const char* sql) {
  if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) Fail(db, "cannot write");
}

Statement Prepare(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &raw, nullptr) != SQLITE_OK) {
    Fail(db, "cannot prepare");
  }
  return Statement(raw);
}

void BindText(sqlite3_stmt* s, int at, const std::string& text) {
  sqlite3_bind_text(s, at, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// The record's fields from ?1 (started_at) to ?11 (message).
void BindRecord(sqlite3_stmt* s, const RunRecord& r) {
  BindText(s, 1, r.startedAt);
  BindText(s, 2, r.endedAt);
  BindText(s, 3, r.port);
  BindText(s, 4, r.shell);
  BindText(s, 5, r.model);
  BindText(s, 6, std::string(OutcomeName(r.outcome)));
  sqlite3_bind_int64(s, 7, r.layersDone);
  sqlite3_bind_double(s, 8, r.tapeFeet);
  sqlite3_bind_int64(s, 9, r.moves);
  sqlite3_bind_int64(s, 10, r.pauses);
  BindText(s, 11, r.message);
}

void StepDone(sqlite3* db, sqlite3_stmt* s) {
  if (sqlite3_step(s) != SQLITE_DONE) Fail(db, "cannot write");
}

std::string ColumnText(sqlite3_stmt* s, int column) {
  const unsigned char* text = sqlite3_column_text(s, column);
  return text != nullptr ? reinterpret_cast<const char*>(text) : std::string();
}

RunRecord ReadRecord(sqlite3_stmt* s) {
  RunRecord r;
  r.id = sqlite3_column_int64(s, 0);
  r.startedAt = ColumnText(s, 1);
  r.endedAt = ColumnText(s, 2);
  r.port = ColumnText(s, 3);
  r.shell = ColumnText(s, 4);
  r.model = ColumnText(s, 5);
  r.outcome = OutcomeFromName(ColumnText(s, 6)).value_or(RunOutcome::kError);
  r.layersDone = sqlite3_column_int(s, 7);
  r.tapeFeet = sqlite3_column_double(s, 8);
  r.moves = sqlite3_column_int64(s, 9);
  r.pauses = sqlite3_column_int(s, 10);
  r.message = ColumnText(s, 11);
  return r;
}

// A connection for reading, or none when there is no file yet.
Db OpenForReading(const std::string& path, int busyTimeoutMs) {
  if (::access(path.c_str(), F_OK) != 0) return nullptr;
  try {
    if (::access(path.c_str(), W_OK) != 0) return Open(path, false, busyTimeoutMs, true);
    return Open(path, false, busyTimeoutMs);
  } catch (const SqlFailure& e) {
    throw KovaError(ErrorNumberForCode(0), "RunHistory", path + ": " + e.what());
  }
}

std::string CsvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string out = "\"";
  for (const char ch : text) {
    if (ch == '"') out += '"';
    out += ch;
  }
  return out + "\"";
}

// The record as a new row; its id is the row's.
void InsertRecord(sqlite3* db, RunRecord& record) {
  const Statement s =
      Prepare(db,
              "INSERT INTO runs (started_at, ended_at, port, shell, model, outcome, layers_done,"
              " tape_feet, moves, pauses, message) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, "
              "?10, ?11)");
  BindRecord(s.get(), record);
  StepDone(db, s.get());
  record.id = sqlite3_last_insert_rowid(db);
}

}  // namespace

std::string HistoryFilePath(const std::string& dataDirectory) {
  return dataDirectory + "/history.sqlite";
}

RunTotals TotalsOf(const std::vector<RunRecord>& runs) {
  RunTotals t;
  for (const RunRecord& r : runs) {
    ++t.runs;
    t.tapeFeet += r.tapeFeet;
    const std::optional<std::time_t> start = ParseIsoUtc(r.startedAt);
    const std::optional<std::time_t> end = ParseIsoUtc(r.endedAt);
    if (start && end && *end >= *start) t.hours += static_cast<double>(*end - *start) / 3600;
  }
  return t;
}

std::string RunsCsv(const std::vector<RunRecord>& runs) {
  std::string csv =
      "started_at,ended_at,port,shell,model,outcome,layers_done,tape_feet,moves,pauses,"
      "message\r\n";
  for (const RunRecord& r : runs) {
    csv += CsvField(r.startedAt) + "," + CsvField(r.endedAt) + "," + CsvField(r.port) + "," +
           CsvField(r.shell) + "," + CsvField(r.model) + "," + std::string(OutcomeName(r.outcome)) +
           "," + std::to_string(r.layersDone) + "," + FormatGeneralNumber(r.tapeFeet) + "," +
           std::to_string(r.moves) + "," + std::to_string(r.pauses) + "," + CsvField(r.message) +
           "\r\n";
  }
  return csv;
}

RunHistory::RunHistory(std::function<std::string()> path, Log& log, int busyTimeoutMs)
    : path_(std::move(path)), log_(log), busyTimeoutMs_(busyTimeoutMs) {}

void RunHistory::Write(const std::function<void(sqlite3*)>& write) {
  std::string path;
  try {
    path = path_();
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
      try {
        Db db = Open(path, true, busyTimeoutMs_);
        // The log mode stays with the file: set once, every later connection finds it.
        Exec(db.get(), "PRAGMA journal_mode=WAL");
        // The write lock first, so that the busy timeout applies to it: a transaction that
        // read first and wanted to write afterwards would be refused at once by a file another
        // instance wrote to meanwhile.
        Exec(db.get(), "BEGIN IMMEDIATE");
        Exec(db.get(), kSchema);
        write(db.get());
        Exec(db.get(), "COMMIT");
        break;
      } catch (const SqlFailure& e) {
        // Some waits SQLite does not hand to its busy handler (a file changing its log mode, a
        // log being recovered by another instance): those are tried again here, within the
        // same timeout.
        const auto waited = std::chrono::steady_clock::now() - start;
        if (!e.Busy() || waited >= std::chrono::milliseconds(busyTimeoutMs_)) throw;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
    failing_ = false;
  } catch (const std::exception& e) {
    if (!failing_) {
      // Once, however many writes fail in a row: the log says it, the operator is told.
      log_.Line("The run could not be recorded in " + path + ": " + e.what());
      unreported_ = Problem{path, e.what()};
    }
    failing_ = true;
  }
}

void RunHistory::RunStarted(RunRecord& record) {
  Write([&](sqlite3* db) { InsertRecord(db, record); });
}

void RunHistory::RunEnded(RunRecord& record) {
  Write([&](sqlite3* db) {
    if (record.id != 0) {
      const Statement s = Prepare(
          db,
          "UPDATE runs SET started_at = ?1, ended_at = ?2, port = ?3, shell = ?4, model = ?5,"
          " outcome = ?6, layers_done = ?7, tape_feet = ?8, moves = ?9, pauses = ?10, message = "
          "?11 WHERE id = ?12");
      BindRecord(s.get(), record);
      sqlite3_bind_int64(s.get(), 12, record.id);
      StepDone(db, s.get());
      if (sqlite3_changes(db) == 1) return;
    }
    // The start could not be written (or its row is gone): the whole record as a new row.
    InsertRecord(db, record);
  });
}

std::vector<RunRecord> RunHistory::Runs(const RunFilter& filter) const {
  std::vector<RunRecord> out;
  const std::string path = path_();
  const Db db = OpenForReading(path, busyTimeoutMs_);
  if (!db) return out;
  try {
    std::string sql = std::string("SELECT ") + kColumns + " FROM runs WHERE 1";
    std::vector<std::string> values;
    auto condition = [&](const std::string& value, const char* test) {
      if (value.empty()) return;
      values.push_back(value);
      sql += std::string(" AND ") + test + " ?" + std::to_string(values.size());
    };
    condition(filter.port, "port =");
    condition(filter.shell, "shell =");
    condition(filter.fromDate, "substr(started_at, 1, 10) >=");
    condition(filter.toDate, "substr(started_at, 1, 10) <=");
    sql += " ORDER BY started_at DESC, id DESC";
    const Statement s = Prepare(db.get(), sql);
    for (std::size_t i = 0; i < values.size(); ++i) {
      BindText(s.get(), static_cast<int>(i + 1), values[i]);
    }
    int rc = 0;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) out.push_back(ReadRecord(s.get()));
    if (rc != SQLITE_DONE) Fail(db.get(), "cannot read");
  } catch (const SqlFailure& e) {
    // A file that holds no runs table yet has no runs.
    if (std::string(e.what()).find("no such table") != std::string::npos) return {};
    throw KovaError(ErrorNumberForCode(0), "RunHistory", path + ": " + e.what());
  }
  return out;
}

std::vector<std::string> RunHistory::Distinct(const char* column) const {
  std::vector<std::string> out;
  const std::string path = path_();
  const Db db = OpenForReading(path, busyTimeoutMs_);
  if (!db) return out;
  sqlite3_stmt* raw = nullptr;
  const std::string sql = std::string("SELECT DISTINCT ") + column + " FROM runs WHERE " + column +
                          " <> '' ORDER BY " + column;
  // A file without the table yet has nothing to offer.
  if (sqlite3_prepare_v2(db.get(), sql.c_str(), -1, &raw, nullptr) != SQLITE_OK) return out;
  const Statement s(raw);
  while (sqlite3_step(s.get()) == SQLITE_ROW) out.push_back(ColumnText(s.get(), 0));
  return out;
}

std::vector<std::string> RunHistory::Ports() const {
  return Distinct("port");
}

std::vector<std::string> RunHistory::Shells() const {
  return Distinct("shell");
}

std::optional<RunHistory::Problem> RunHistory::TakeProblem() {
  std::optional<Problem> p;
  p.swap(unreported_);
  return p;
}

}  // namespace kova3
