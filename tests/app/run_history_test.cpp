// The history file: rows as the run hands them over, read back newest first through the filter,
// totals and CSV; two processes writing at once; a file that cannot be written reported once.
#include "app/run_history.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/instance.h"
#include "common/error.h"

namespace kova3 {
namespace {

RunRecord Row(const std::string& started, const std::string& ended, const std::string& port,
              const std::string& shell, RunOutcome outcome, double tape) {
  RunRecord r;
  r.startedAt = started;
  r.endedAt = ended;
  r.port = port;
  r.shell = shell;
  r.model = "Demo";
  r.outcome = outcome;
  r.layersDone = 3;
  r.tapeFeet = tape;
  r.moves = 120;
  r.pauses = 1;
  return r;
}

class RunHistoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kova3-history-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    path_ = dir_ + "/history.sqlite";
    log_.clear();
    instance_.SetLogObserver([this](const std::string& line) { log_.push_back(line); });
  }
  void TearDown() override {
    instance_.SetLogObserver(nullptr);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  // A run started and ended through the journal, as the run engine hands it over.
  void Record(RunHistory& h, RunRecord r) {
    RunRecord started = r;
    started.endedAt.clear();
    started.outcome = RunOutcome::kError;
    h.RunStarted(started);
    r.id = started.id;
    h.RunEnded(r);
  }
  // The file as another program reads it.
  std::string Query(const std::string& sql) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    std::string out;
    sqlite3_exec(
        db, sql.c_str(),
        [](void* to, int n, char** values, char**) {
          auto& s = *static_cast<std::string*>(to);
          for (int i = 0; i < n; ++i) s += std::string(values[i] ? values[i] : "NULL") + "|";
          s += "\n";
          return 0;
        },
        &out, nullptr);
    sqlite3_close(db);
    return out;
  }

  Instance instance_;  // the log a failed write goes to
  std::string dir_;
  std::string path_;
  std::vector<std::string> log_;
};

TEST_F(RunHistoryTest, StartRowIsCompletedByTheEndAndKeptInWriteAheadLogMode) {
  RunHistory h([this] { return path_; }, instance_);
  RunRecord r = Row("2026-12-13T02:00:00Z", "", "COM7", "Shell6in.cfg", RunOutcome::kError, 0);
  r.message = "The run did not end: the program stopped during it";
  h.RunStarted(r);
  ASSERT_NE(r.id, 0);
  // A program that dies here leaves the row as the start wrote it.
  EXPECT_EQ(Query("SELECT outcome, ended_at, message FROM runs"),
            "error||The run did not end: the program stopped during it|\n");
  r.endedAt = "2026-12-13T02:30:00Z";
  r.outcome = RunOutcome::kAborted;
  r.message = "STOP switch";
  r.tapeFeet = 83.25;
  h.RunEnded(r);
  // Every connection is closed after its write: no log files stay behind.
  EXPECT_FALSE(std::filesystem::exists(path_ + "-wal"));
  EXPECT_FALSE(std::filesystem::exists(path_ + "-shm"));
  EXPECT_EQ(Query("SELECT started_at, ended_at, port, shell, model, outcome, layers_done, "
                  "tape_feet, moves, pauses, message FROM runs"),
            "2026-12-13T02:00:00Z|2026-12-13T02:30:00Z|COM7|Shell6in.cfg|Demo|aborted|3|83.25|"
            "120|1|STOP switch|\n");
  EXPECT_EQ(Query("PRAGMA journal_mode"), "wal|\n");
  EXPECT_FALSE(h.TakeProblem());
  EXPECT_TRUE(log_.empty());
}

TEST_F(RunHistoryTest, EndWithoutAKeptStartIsANewRow) {
  RunHistory h([this] { return path_; }, instance_);
  RunRecord r = Row("2026-12-13T02:00:00Z", "2026-12-13T02:10:00Z", "COM5", "a.cfg",
                    RunOutcome::kFinished, 10);
  h.RunEnded(r);
  EXPECT_NE(r.id, 0);
  EXPECT_EQ(Query("SELECT count(*), outcome FROM runs"), "1|finished|\n");
}

TEST_F(RunHistoryTest, ListsNewestFirstThroughTheFilterWithTotals) {
  RunHistory h([this] { return path_; }, instance_);
  EXPECT_TRUE(h.Runs().empty()) << "no file yet: no runs";
  EXPECT_FALSE(std::filesystem::exists(path_)) << "reading creates nothing";
  Record(h, Row("2026-12-10T08:00:00Z", "2026-12-10T09:30:00Z", "COM5", "Shell6in.cfg",
                RunOutcome::kFinished, 100));
  Record(h, Row("2026-12-12T23:00:00Z", "2026-12-13T00:30:00Z", "COM7", "Shell6in.cfg",
                RunOutcome::kAborted, 20.5));
  Record(h, Row("2026-12-11T10:00:00Z", "2026-12-11T10:15:00Z", "COM5", "Shell3in.cfg",
                RunOutcome::kLost, 5));
  Record(h, Row("2026-12-13T01:00:00Z", "", "COM7", "Shell3in.cfg", RunOutcome::kError, 0));

  auto started = [](const std::vector<RunRecord>& runs) {
    std::vector<std::string> out;
    for (const RunRecord& r : runs) out.push_back(r.startedAt.substr(0, 13));
    return out;
  };
  struct Case {
    RunFilter filter;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {{}, {"2026-12-13T01", "2026-12-12T23", "2026-12-11T10", "2026-12-10T08"}},
      {{"COM5", "", "", ""}, {"2026-12-11T10", "2026-12-10T08"}},
      {{"", "Shell6in.cfg", "", ""}, {"2026-12-12T23", "2026-12-10T08"}},
      {{"COM7", "Shell3in.cfg", "", ""}, {"2026-12-13T01"}},
      // Dates are the start's (UTC) and both ends count.
      {{"", "", "2026-12-11", "2026-12-12"}, {"2026-12-12T23", "2026-12-11T10"}},
      {{"", "", "2026-12-13", ""}, {"2026-12-13T01"}},
      {{"", "", "", "2026-12-10"}, {"2026-12-10T08"}},
      {{"COM9", "", "", ""}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(started(h.Runs(c.filter)), c.expected)
        << c.filter.port << " " << c.filter.shell << " " << c.filter.fromDate << " "
        << c.filter.toDate;
  }
  EXPECT_FALSE(std::filesystem::exists(path_ + "-wal")) << "reading leaves no log file";
  EXPECT_EQ(h.Ports(), (std::vector<std::string>{"COM5", "COM7"}));
  EXPECT_EQ(h.Shells(), (std::vector<std::string>{"Shell3in.cfg", "Shell6in.cfg"}));

  // Hours from start to end (across midnight too); a run without a recorded end counts as a run
  // and its tape, not its time.
  const RunTotals all = TotalsOf(h.Runs());
  EXPECT_EQ(all.runs, 4);
  EXPECT_DOUBLE_EQ(all.tapeFeet, 125.5);
  EXPECT_DOUBLE_EQ(all.hours, 1.5 + 1.5 + 0.25);
  const RunTotals com5 = TotalsOf(h.Runs({"COM5", "", "", ""}));
  EXPECT_EQ(com5.runs, 2);
  EXPECT_DOUBLE_EQ(com5.hours, 1.75);
}

TEST_F(RunHistoryTest, CsvQuotesWhatNeedsQuoting) {
  RunRecord plain = Row("2026-12-13T02:00:00Z", "2026-12-13T02:30:00Z", "COM7", "Shell6in.cfg",
                        RunOutcome::kFinished, 83.3);
  RunRecord odd = Row("2026-12-13T03:00:00Z", "", "COM7", "a, \"b\".cfg", RunOutcome::kError, 0);
  odd.message = "line one\r\nline two";
  EXPECT_EQ(RunsCsv({plain, odd}),
            "started_at,ended_at,port,shell,model,outcome,layers_done,tape_feet,moves,pauses,"
            "message\r\n"
            "2026-12-13T02:00:00Z,2026-12-13T02:30:00Z,COM7,Shell6in.cfg,Demo,finished,3,83.3,"
            "120,1,\r\n"
            "2026-12-13T03:00:00Z,,COM7,\"a, \"\"b\"\".cfg\",Demo,error,3,0,120,1,\"line one\r\n"
            "line two\"\r\n");
}

TEST_F(RunHistoryTest, TwoProcessesWritingAtOnceLoseNoRow) {
  // Two instances of the program on the PC: each its own process and connections, writing as
  // fast as they can into the same new file (the first writes race to create the table and to
  // switch the file to its log mode).
  constexpr int kRuns = 40;
  std::vector<pid_t> children;
  for (int child = 0; child < 2; ++child) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      instance_.SetLogObserver(nullptr);
      RunHistory h([this] { return path_; }, instance_);
      for (int i = 0; i < kRuns; ++i) {
        RunRecord r = Row("2026-12-13T02:00:00Z", "", "COM" + std::to_string(5 + child),
                          "Shell6in.cfg", RunOutcome::kError, 0);
        h.RunStarted(r);
        r.endedAt = "2026-12-13T02:01:00Z";
        r.outcome = RunOutcome::kFinished;
        r.moves = i;
        h.RunEnded(r);
      }
      if (const std::optional<RunHistory::Problem> p = h.TakeProblem()) {
        std::fprintf(stderr, "child %d: %s\n", child, p->why.c_str());
        ::_exit(1);
      }
      ::_exit(0);
    }
    children.push_back(pid);
  }
  for (const pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a write failed in a child";
  }
  EXPECT_EQ(Query("SELECT port, count(*), sum(moves), min(outcome) FROM runs GROUP BY port"),
            "COM5|40|780|finished|\nCOM6|40|780|finished|\n");
}

TEST_F(RunHistoryTest, FileLockedPastTheTimeoutIsReportedOnceUntilAWriteWorksAgain) {
  RunHistory h([this] { return path_; }, instance_, 20);
  RunRecord first = Row("2026-12-13T02:00:00Z", "", "COM7", "a.cfg", RunOutcome::kError, 0);
  h.RunStarted(first);  // the file and its table exist
  ASSERT_FALSE(h.TakeProblem());

  // Another program holds the file locked for writing.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(path_.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  RunRecord second = Row("2026-12-13T03:00:00Z", "", "COM7", "a.cfg", RunOutcome::kError, 0);
  h.RunStarted(second);
  EXPECT_EQ(second.id, 0);
  const std::optional<RunHistory::Problem> p = h.TakeProblem();
  ASSERT_TRUE(p);
  EXPECT_EQ(p->path, path_);
  EXPECT_NE(p->why.find("locked"), std::string::npos) << p->why;
  second.endedAt = "2026-12-13T03:10:00Z";
  second.outcome = RunOutcome::kFinished;
  h.RunEnded(second);
  EXPECT_FALSE(h.TakeProblem()) << "still failing: not reported again";
  EXPECT_EQ(log_.size(), 1u) << "logged once";

  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  // The next write works (the end of the run whose start was lost becomes a row), and a later
  // failure is news again.
  h.RunEnded(second);
  EXPECT_FALSE(h.TakeProblem());
  EXPECT_EQ(Query("SELECT count(*) FROM runs"), "2|\n");
}

TEST_F(RunHistoryTest, PathThatIsAFolderIsReportedAndUnreadable) {
  std::filesystem::create_directory(path_);
  RunHistory h([this] { return path_; }, instance_);
  RunRecord r = Row("2026-12-13T02:00:00Z", "", "COM7", "a.cfg", RunOutcome::kError, 0);
  EXPECT_NO_THROW(h.RunStarted(r));
  EXPECT_TRUE(h.TakeProblem());
  EXPECT_THROW(h.Runs(), KovaError);
}

TEST(IsoUtcTest, WritesAndReadsBack) {
  EXPECT_EQ(IsoUtcText(0), "1970-01-01T00:00:00Z");
  EXPECT_EQ(IsoUtcText(1797129236), "2026-12-13T02:33:56Z");
  EXPECT_EQ(ParseIsoUtc("2026-12-13T02:33:56Z"), std::optional<std::time_t>(1797129236));
  for (const char* bad : {"", "2026-12-13 02:33:56Z", "2026-12-13T02:33:56", "2026-13-13T02:33:56Z",
                          "2026-12-13T02:3x:56Z", "2026-12-13T02:33:56Z "}) {
    EXPECT_FALSE(ParseIsoUtc(bad)) << bad;
  }
}

}  // namespace
}  // namespace kova3
