// The history of runs from the windows: every run the main window starts gets its row in the
// data directory's history.sqlite (finished, aborted, lost); a file that cannot be written is
// reported once and the runs go on; the History window lists, filters, totals and exports.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QTableWidget>
#include <QTimer>
#include <filesystem>

#include "app/run_history.h"
#include "run/run_state.h"
#include "ui/history_window.h"
#include "ui/main_window.h"
#include "ui/program_fixture.h"
#include "ui/run_status_window.h"
#include "ui/windows.h"

namespace kova3::testing {
namespace {

// Looks a button up among the widget's descendants by object name; callers click the result
// without a null check, so the name must match one the window sets.
QAbstractButton* Button(QWidget* w, const char* name) {
  return w->findChild<QAbstractButton*>(name);
}

// Adds Rows, which reads back what the program wrote to the data directory's history file.
class HistoryTest : public ProgramFixture {
 protected:
  // Opens a second RunHistory on the same history.sqlite path; the path is passed as a callable
  // and resolved by the store. The test below expects Runs to list the most recently started run
  // first: rows[0] is the third run, rows[2] the first.
  std::vector<RunRecord> Rows() {
    RunHistory h([this] { return DataFile("history.sqlite"); }, instance_);
    return h.Runs();
  }
};

// Three runs from the main window's button: the first finishes, the second is paused and then
// aborted by a timer, and the third loses its line through an injected fault. Each click returns
// only when its run is over, so everything after a click sees the finished run.
TEST_F(HistoryTest, FinishedAbortedAndLostRunsFromTheWindowsAreRecorded) {
  // TLC=3 is the layer count that finished.layersDone is checked against below.
  StartConnected({"TLC=3", "MRC=4"});
  ui::FrmMain& main = program_->MainWindow();
  Button(&main, "btnFullRun")->click();
  ASSERT_EQ(instance_.Run().runState, kRunStateIdle);

  // Paused, then aborted from the run window.
  ui::FrmRunStatus& rs = program_->RunStatus();
  // While the second click blocks, this 5 ms timer acts only when the run window is shown. It
  // pauses once more than three moves past the starting count are reported, then aborts once the
  // board reports the pause. The phase counter keeps each button from being clicked twice.
  QTimer driver;
  int phase = 0;
  // The move threshold is relative to this count. If the first run reported 40 moves, the pause
  // comes once the count exceeds 43.
  std::size_t before = board_->Report().moves.size();
  QObject::connect(&driver, &QTimer::timeout, [&] {
    if (!rs.isVisible()) return;
    if (phase == 0 && board_->Report().moves.size() > before + 3) {
      Button(&rs, "btnPauseOrRestart")->click();
      phase = 1;
    } else if (phase == 1 && board_->State().paused) {
      Button(&rs, "btnAbort")->click();
      phase = 2;
    }
  });
  driver.start(5);
  Button(&main, "btnFullRun")->click();
  // Stopped before the third run, so it cannot click anything there. phase == 2 proves both steps
  // happened.
  driver.stop();
  ASSERT_EQ(phase, 2);

  // The line goes away in the middle of the third.
  QTimer fault;
  // Taken afresh so the fault also lands more than three moves into the third run; the timer stops
  // itself after injecting once.
  before = board_->Report().moves.size();
  QObject::connect(&fault, &QTimer::timeout, [&] {
    if (rs.isVisible() && board_->Report().moves.size() > before + 3) {
      board_->InjectFault(sim::Fault::kCloseLine);
      fault.stop();
    }
  });
  fault.start(2);
  Button(&main, "btnFullRun")->click();
  // Exactly one box, the lost-contact report; a failure to record the history would have added a
  // second one.
  ASSERT_EQ(ws_.boxes.size(), 1u) << "the lost contact's report, nothing about the history";

  const std::vector<RunRecord> rows = Rows();
  ASSERT_EQ(rows.size(), 3u);
  const RunRecord& lost = rows[0];
  const RunRecord& aborted = rows[1];
  const RunRecord& finished = rows[2];
  // Fields every row shares. The failure message prints the outcome, message and tape, so a
  // zero-move row can be identified.
  for (const RunRecord& r : rows) {
    EXPECT_EQ(r.port, "COM5");
    EXPECT_EQ(r.model, "TestModel");
    EXPECT_TRUE(ParseIsoUtc(r.startedAt)) << r.startedAt;
    EXPECT_TRUE(ParseIsoUtc(r.endedAt)) << r.endedAt;
    EXPECT_GT(r.moves, 0) << OutcomeName(r.outcome) << " " << r.message << " " << r.tapeFeet;
  }
  // The finished run did all 3 layers, with no pause and no message.
  EXPECT_EQ(finished.outcome, RunOutcome::kFinished);
  EXPECT_EQ(finished.layersDone, 3);
  EXPECT_EQ(finished.pauses, 0);
  EXPECT_EQ(finished.message, "");
  EXPECT_GT(finished.tapeFeet, 0);
  // The aborted run was cut short, so it has fewer moves and less tape than the finished one, and
  // exactly one pause.
  EXPECT_EQ(aborted.outcome, RunOutcome::kAborted);
  EXPECT_EQ(aborted.pauses, 1);
  EXPECT_EQ(aborted.message, "Abort Run in the run window");
  EXPECT_LT(aborted.moves, finished.moves);
  EXPECT_LT(aborted.tapeFeet, finished.tapeFeet);
  EXPECT_EQ(lost.outcome, RunOutcome::kLost);
  EXPECT_FALSE(lost.message.empty());
  // The lost run's stored message must appear inside the text the operator was shown.
  EXPECT_NE(ws_.boxes[0].text.find(lost.message), std::string::npos)
      << "the record keeps the error the operator was shown";
  // Only the history file is new in the data directory, and no log file of it stays open.
  EXPECT_FALSE(std::filesystem::exists(DataFile("history.sqlite-wal")));
}

// A directory at the file's path makes every write fail. Both runs still complete, and only one
// box appears.
TEST_F(HistoryTest, RecordThatCannotBeWrittenIsReportedOnceAndTheRunsGoOn) {
  // A folder where the file should be: no write can succeed.
  std::filesystem::create_directory(DataFile("history.sqlite"));
  StartConnected({"TLC=2", "MRC=3"});
  ui::FrmMain& main = program_->MainWindow();
  Button(&main, "btnFullRun")->click();
  // More than 6 moves shows the first run carried on past the failed record.
  const std::size_t afterFirst = board_->Report().moves.size();
  EXPECT_GT(afterFirst, 6u) << "the run went on";
  EXPECT_EQ(instance_.Run().runState, kRunStateIdle);
  EXPECT_TRUE(main.isVisible());
  ASSERT_EQ(ws_.boxes.size(), 1u);
  EXPECT_EQ(ws_.boxes[0].title, "COM5: KOVA3");
  // Only the heading line and the path are pinned. The expected text reuses whatever follows the
  // last newline, which is the underlying error detail.
  EXPECT_EQ(ws_.boxes[0].text, "This run could not be recorded in the history file:\r\n" +
                                   DataFile("history.sqlite") + "\r\n" +
                                   ws_.boxes[0].text.substr(ws_.boxes[0].text.rfind('\n') + 1));
  // The second run fails to be recorded too, and says nothing more.
  Button(&main, "btnFullRun")->click();
  EXPECT_GT(board_->Report().moves.size(), afterFirst);
  // Still one box: the second failure is only logged, as the next check shows.
  EXPECT_EQ(ws_.boxes.size(), 1u);
  const std::string log = RunLog();
  EXPECT_NE(log.find("The run could not be recorded in " + DataFile("history.sqlite")),
            std::string::npos);
}

// Builds a stored record with model "Demo" and 10 moves. The start and end times are ISO UTC
// strings, from which the window works out hours.
RunRecord Row(const char* started, const char* ended, const char* port, const char* shell,
              RunOutcome outcome, double tape) {
  RunRecord r;
  r.startedAt = started;
  r.endedAt = ended;
  r.port = port;
  r.shell = shell;
  r.model = "Demo";
  r.outcome = outcome;
  r.tapeFeet = tape;
  r.moves = 10;
  return r;
}

// Returns one column's cell texts from top to bottom; every cell must hold an item.
std::vector<std::string> Column(QTableWidget* grid, int column) {
  std::vector<std::string> out;
  for (int row = 0; row < grid->rowCount(); ++row) {
    out.push_back(grid->item(row, column)->text().toStdString());
  }
  return out;
}

// Rows are stored directly, out of date order, before the program starts, so the window shows only
// these three.
TEST_F(HistoryTest, HistoryWindowListsNewestFirstFiltersTotalsAndExports) {
  RunHistory store([this] { return DataFile("history.sqlite"); }, instance_);
  // Durations are 2 h, 0.5 h and 1 h, giving the 3.50 hours below. Tape adds up as 100 + 12.5 + 40
  // = 152.5 ft.
  for (RunRecord r : {Row("2026-12-01T08:00:00Z", "2026-12-01T10:00:00Z", "COM5", "Shell6in.cfg",
                          RunOutcome::kFinished, 100),
                      Row("2026-12-03T08:00:00Z", "2026-12-03T08:30:00Z", "COM7", "Shell6in.cfg",
                          RunOutcome::kAborted, 12.5),
                      Row("2026-12-02T08:00:00Z", "2026-12-02T09:00:00Z", "COM5", "Shell3in.cfg",
                          RunOutcome::kLost, 40)}) {
    store.RunEnded(r);
  }
  StartConnected();
  ui::FrmMain& main = program_->MainWindow();
  QAction* menu = main.findChild<QAction*>("mnuViewHistory");
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->text().toStdString(), "&History");
  menu->trigger();
  ui::FrmHistory& window = program_->HistoryWindow();
  ASSERT_TRUE(window.isVisible());
  EXPECT_EQ(window.windowTitle().toStdString(), "COM5: History");
  auto* grid = window.findChild<QTableWidget*>("grdRuns");
  auto* port = window.findChild<QComboBox*>("cboPort");
  auto* shell = window.findChild<QComboBox*>("cboShell");
  auto* from = window.findChild<QCheckBox*>("chkFrom");
  auto* fromDate = window.findChild<QDateEdit*>("dtFrom");
  EXPECT_EQ(grid->horizontalHeaderItem(0)->text().toStdString(), "Started (UTC)");
  EXPECT_EQ(Column(grid, 0),
            (std::vector<std::string>{"2026-12-03T08:00:00Z", "2026-12-02T08:00:00Z",
                                      "2026-12-01T08:00:00Z"}));
  // Column 5 holds the outcome in lower-case words, in the same newest-first order.
  EXPECT_EQ(Column(grid, 5), (std::vector<std::string>{"aborted", "lost", "finished"}));
  EXPECT_EQ(ControlText(&window, "lblTotals"), "Runs: 3    Tape (ft): 152.5    Hours: 3.50");
  ASSERT_EQ(port->count(), 3);  // (all), COM5, COM7
  EXPECT_EQ(port->itemText(0).toStdString(), "(all)");

  // With COM5 only, the finished and lost runs remain: tape 100 + 40 = 140.0, hours 2 + 1 = 3.00.
  port->setCurrentText("COM5");
  EXPECT_EQ(Column(grid, 0),
            (std::vector<std::string>{"2026-12-02T08:00:00Z", "2026-12-01T08:00:00Z"}));
  EXPECT_EQ(ControlText(&window, "lblTotals"), "Runs: 2    Tape (ft): 140.0    Hours: 3.00");
  shell->setCurrentText("Shell6in.cfg");
  EXPECT_EQ(Column(grid, 0), (std::vector<std::string>{"2026-12-01T08:00:00Z"}));
  // Resets the shell filter to (all); the port filter stays on COM5.
  shell->setCurrentIndex(0);
  fromDate->setDate(QDate(2026, 12, 2));
  EXPECT_EQ(grid->rowCount(), 2) << "the date counts only once its box is ticked";
  // Ticked, the from-date keeps runs starting on or after 2 December. The 3 December run is
  // already hidden by the COM5 filter, leaving one row.
  from->setChecked(true);
  EXPECT_EQ(Column(grid, 0), (std::vector<std::string>{"2026-12-02T08:00:00Z"}));

  // Export writes the runs listed, as listed.
  const std::vector<RunRecord> listed = window.Listed();
  // Answered without an extension. The file is read back as runs.csv, so the save dialog adds the
  // suffix.
  pickerAnswers_.push_back(DataFile("runs"));
  Button(&window, "cmdExport")->click();
  ASSERT_FALSE(dialogs_.empty());
  EXPECT_TRUE(dialogs_.back().save);
  EXPECT_EQ(dialogs_.back().filterPattern, "*.csv");
  EXPECT_EQ(ReadFile("runs.csv"), RunsCsv(listed));
  // A row is written as port, shell, model and outcome, comma-separated and in that order.
  EXPECT_NE(ReadFile("runs.csv").find("COM5,Shell3in.cfg,Demo,lost"), std::string::npos);
  EXPECT_TRUE(ws_.boxes.empty());
  Button(&window, "cmdClose")->click();
  EXPECT_FALSE(window.isVisible());
}

}  // namespace
}  // namespace kova3::testing
