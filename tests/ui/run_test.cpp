// Runs from the windows against the simulated board: from the button and from the START switch,
// the run status window's figures moving, pause/restart/abort, Auto Return on and off, the switch
// dialog, and an error escaping a run.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QPalette>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <set>
#include <thread>

#include "config/parameter_set.h"
#include "run/queue_pacer.h"
#include "run/run_progress.h"
#include "run/run_state.h"
#include "ui/main_window.h"
#include "ui/options_dialog.h"
#include "ui/program_fixture.h"
#include "ui/qt_program.h"
#include "ui/run_status_window.h"
#include "ui/switch_status_window.h"
#include "ui/windows.h"

namespace kova3::testing {
namespace {

QAbstractButton* Button(QWidget* w, const char* name) {
  return w->findChild<QAbstractButton*>(name);
}

// A short shell: two layers of three wraps.
const std::vector<std::string> kSmallShell = {"TLC=2", "MRC=3"};

class RunTest : public ProgramFixture {
 protected:
  // Records the run window's figures on every event-loop turn while it is visible.
  void WatchFigures() {
    watch_ = std::make_unique<QTimer>();
    QObject::connect(watch_.get(), &QTimer::timeout, [this] {
      ui::FrmRunStatus& rs = program_->RunStatus();
      if (!rs.isVisible()) return;
      tape_.insert(ControlText(&rs, "lblStepTotal"));
      layers_.insert(ControlText(&rs, "lblLayerTotal"));
      wraps_.insert(ControlText(&rs, "lblWrapValue"));
    });
    watch_->start(5);
  }
  std::unique_ptr<QTimer> watch_;
  std::set<std::string> tape_, layers_, wraps_;
};

TEST_F(RunTest, FullRunFromTheButtonMovesTheFiguresAndReturnsToTheMainWindow) {
  StartConnected(kSmallShell);
  WatchFigures();
  Button(&program_->MainWindow(), "btnFullRun")->click();
  // Auto Return (the default): the main window is back when the click returns.
  EXPECT_TRUE(program_->MainWindow().isVisible());
  EXPECT_FALSE(program_->RunStatus().isVisible());
  EXPECT_TRUE(program_->MainWindow().tmrTimer()->isActive());
  EXPECT_EQ(instance_.Run().runState, kRunStateIdle);
  const sim::SimReport report = board_->Report();
  EXPECT_GT(report.moves.size(), 6u);
  EXPECT_GE(tape_.size(), 3u) << "the tape figure moved during the run";
  EXPECT_TRUE(layers_.count("2")) << "the second layer was shown";
  EXPECT_TRUE(ws_.boxes.empty()) << (ws_.boxes.empty() ? "" : ws_.boxes[0].text);
  // The run saved the parameters of this instance.
  const std::string cfg = ReadFile("C5.KOVA3.cfg");
  EXPECT_NE(cfg.find("TLC=2\r\n"), std::string::npos) << cfg;
  // The window ended showing the run finished, its figures at the plan's end.
  ui::FrmRunStatus& rs = program_->RunStatus();
  EXPECT_EQ(rs.windowTitle().toStdString(), "COM5: KOVA3 Finished");
  EXPECT_EQ(ControlText(&rs, "lblRunState"), "FINISHED");
  EXPECT_EQ(ControlText(&rs, "lblLayerProgress"), "Layer 2 of 2");
  EXPECT_EQ(ControlText(&rs, "lblWrapProgress"), "Wrap 3 of 3");
  EXPECT_EQ(rs.findChild<QProgressBar*>("prgMotion")->value(), 1000);
  EXPECT_EQ(ControlText(&rs, "lblTimeLeft"), "0:00:00");
}

TEST_F(RunTest, FinishedTwoLayerBurnishEndsWithinItsPlan) {
  // Three layers make a burnish pass run its own two, of twelve wraps each.
  StartConnected({"TLC=3", "MRC=12", "BLC=2", "AUTOCLOSERUNWINDOW=0"});
  std::set<std::string> banners;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout,
                   [&] { banners.insert(ControlText(&program_->RunStatus(), "lblRunState")); });
  watch.start(2);
  Button(&program_->MainWindow(), "btnStartBurnish")->click();
  watch.stop();
  ui::FrmRunStatus& rs = program_->RunStatus();
  ASSERT_TRUE(rs.isVisible());
  EXPECT_TRUE(banners.count("RUNNING"));
  EXPECT_EQ(ControlText(&rs, "lblRunState"), "FINISHED");
  EXPECT_EQ(rs.findChild<QLabel*>("lblRunState")->palette().color(QPalette::Window),
            QColor(208, 208, 208));
  EXPECT_EQ(rs.windowTitle().toStdString(), "COM5: KOVA3 Finished");
  EXPECT_EQ(ControlText(&rs, "lblLayerTotal"), "2");
  EXPECT_EQ(ControlText(&rs, "lblWrapValue"), "12");
  EXPECT_EQ(ControlText(&rs, "lblLayerProgress"), "Layer 2 of 2");
  EXPECT_EQ(ControlText(&rs, "lblWrapProgress"), "Wrap 12 of 12");
  EXPECT_EQ(rs.findChild<QProgressBar*>("prgMotion")->value(), 1000);
  EXPECT_EQ(ControlText(&rs, "lblTimeLeft"), "0:00:00");
  EXPECT_EQ(ControlText(&rs, "lblTimePaused"), "0:00:00");
  Button(&rs, "btnAbort")->click();  // Load New Shell
  EXPECT_TRUE(program_->MainWindow().isVisible());
}

TEST_F(RunTest, LongCheckBeforeTheRunShowsItsProgressAndItsCancelStartsNoRun) {
  // 900,000 lines and more without growth: allowed, but walked with the windows alive.
  StartConnected({"TLC=1500", "MRC=300", "A_SCALE_ADJUST_PER_LAYER=0"});
  const std::size_t movesBefore = board_->Report().moves.size();
  bool mainEnabledMeanwhile = true;
  bool modal = false;
  std::string title;
  QTimer operatorHand;
  QObject::connect(&operatorHand, &QTimer::timeout, [&] {
    auto* box = program_->MainWindow().findChild<QProgressDialog*>("frmPlanCheck");
    if (box == nullptr || !box->isVisible()) return;
    mainEnabledMeanwhile = program_->MainWindow().isEnabled();
    modal = box->isModal();
    title = box->windowTitle().toStdString();
    box->findChild<QPushButton*>()->click();
  });
  operatorHand.start(0);
  Button(&program_->MainWindow(), "btnFullRun")->click();
  operatorHand.stop();
  EXPECT_EQ(title, "COM5: KOVA3");
  EXPECT_TRUE(modal);
  EXPECT_FALSE(mainEnabledMeanwhile);
  // Cancelled: no run, nothing sent, the main window back and usable, its poll going again.
  EXPECT_EQ(board_->Report().moves.size(), movesBefore);
  EXPECT_EQ(program_->MainWindow().findChild<QProgressDialog*>("frmPlanCheck"), nullptr);
  EXPECT_FALSE(program_->RunStatus().isVisible());
  EXPECT_TRUE(program_->MainWindow().isVisible());
  EXPECT_TRUE(program_->MainWindow().isEnabled());
  EXPECT_TRUE(program_->MainWindow().tmrTimer()->isActive());
  EXPECT_TRUE(ws_.boxes.empty());
  EXPECT_TRUE(PumpUntil([&] {
    return RunLog().find("The run was not started: the check of its plan was cancelled.") !=
           std::string::npos;
  }));
  EXPECT_EQ(RunLog().find("Starting run"), std::string::npos);
}

TEST_F(RunTest, StartSwitchStartsAFullRunFromTheIdleMainWindow) {
  StartConnected(kSmallShell);
  const std::size_t before = board_->Report().moves.size();
  // Released as soon as the run window is up, as an operator lets go of the button. The run
  // runs inside the timer's tick, so the release comes from a timer too.
  bool sawRunWindow = false;
  QTimer releaser;
  QObject::connect(&releaser, &QTimer::timeout, [&] {
    if (program_->RunStatus().isVisible()) {
      sawRunWindow = true;
      board_->Release(sim::Switch::kStart);
    }
  });
  releaser.start(2);
  board_->Press(sim::Switch::kStart);
  ASSERT_TRUE(PumpUntil([&] {
    return board_->Report().moves.size() > before + 6 && program_->MainWindow().isVisible() &&
           instance_.Run().runState == kRunStateIdle;
  }));
  releaser.stop();
  EXPECT_TRUE(sawRunWindow);
  EXPECT_TRUE(ws_.boxes.empty());
  EXPECT_TRUE(PumpUntil([&] { return program_->MainWindow().tmrTimer()->isActive(); }));
}

TEST_F(RunTest, BurnishSwitchStartsABurnishPassAtTheRaisedRate) {
  // With more than two layers a burnish pass runs BLC layers at the rate raised by BRIP percent.
  StartConnected({"TLC=3", "MRC=3", "BLC=1", "BRIP=50"});
  Button(&program_->MainWindow(), "btnFullRun")->click();
  const std::size_t fullMoves = board_->Report().moves.size();
  ASSERT_GT(fullMoves, 0u);
  const std::int32_t fullRate = std::abs(board_->Report().moves.front().rate);

  QTimer releaser;
  QObject::connect(&releaser, &QTimer::timeout, [&] {
    if (program_->RunStatus().isVisible()) board_->Release(sim::Switch::kBurnish);
  });
  releaser.start(2);
  board_->Press(sim::Switch::kBurnish);
  ASSERT_TRUE(PumpUntil([&] {
    return board_->Report().moves.size() > fullMoves && program_->MainWindow().isVisible() &&
           instance_.Run().runState == kRunStateIdle;
  }));
  releaser.stop();
  const sim::ExecutedMove first = board_->Report().moves.at(fullMoves);
  EXPECT_GT(std::abs(first.rate), fullRate) << "the burnish pass runs faster";
  EXPECT_TRUE(ws_.boxes.empty());
}

// The seconds of a move at its rate, as the plan counts its motion time.
double MoveSeconds(const sim::ExecutedMove& m) {
  const double longest = std::max(std::abs(double(m.deltas[1])), std::abs(double(m.deltas[2])));
  return m.rate == 0 ? 0.0 : longest / std::abs(double(m.rate));
}

TEST_F(RunTest, PauseRestartAndAbortFromTheRunWindowWithoutAutoReturn) {
  // The run's clock is the test's: it moves only when the wait loop sleeps (and by the minute
  // the test adds while paused), so the times shown depend on nothing but the run.
  std::int64_t clockMs = 0;
  instance_.Run().SetClock({[&] { return clockMs; },
                            [&](std::int64_t ms) {
                              clockMs += ms;
                              std::this_thread::sleep_for(std::chrono::milliseconds(1));
                            }});
  // A board slow enough to still hold queued moves when the pause comes.
  simOptions_.speedFactor = 10;
  StartConnected({"TLC=6", "MRC=12", "AUTOCLOSERUNWINDOW=0"});
  ui::FrmRunStatus& rs = program_->RunStatus();
  auto* bar = rs.findChild<QProgressBar*>("prgMotion");
  auto state = [&] {
    return ControlText(&rs, "lblRunState") + "|" + rs.windowTitle().toStdString();
  };
  std::vector<std::string> steps;
  std::string runningAtPause, leftAtPause, pausedAtPause;
  int barAtPause = -1;
  double executedAtPause = 0;
  // Pause once the run is under way; once the board reports paused, let a minute pass on the
  // run's clock and look again; restart; then abort.
  QTimer driver;
  int phase = 0;
  QObject::connect(&driver, &QTimer::timeout, [&] {
    if (!rs.isVisible()) return;
    if (phase == 0 && board_->Report().moves.size() > 3) {
      Button(&rs, "btnPauseOrRestart")->click();
      steps.push_back("paused:" + ControlText(&rs, "btnPauseOrRestart") + "|" + state());
      phase = 1;
    } else if (phase == 1 && board_->State().paused) {
      // The board holds queued moves; what it executed is all it has taken off its queue. Once
      // the run has asked the paused board, the bar shows that share of the plan (a thousandth
      // either way for the rounding); moves merely queued would put it beyond.
      executedAtPause = 0;
      for (const sim::ExecutedMove& m : board_->Report().moves) {
        if (m.kind == 'G') executedAtPause += MoveSeconds(m);
      }
      const double plan = instance_.Run().progress.PlanSeconds();
      if (plan <= 0 || std::abs(bar->value() - std::floor(1000 * executedAtPause / plan)) > 1) {
        return;
      }
      steps.push_back("board paused");
      EXPECT_GT(board_->State().queued, 0);
      runningAtPause = ControlText(&rs, "lblElapsedTime");
      leftAtPause = ControlText(&rs, "lblTimeLeft");
      pausedAtPause = ControlText(&rs, "lblTimePaused");
      barAtPause = bar->value();
      clockMs += 60000;
      phase = 2;
    } else if (phase == 2 && ControlText(&rs, "lblTimePaused") != pausedAtPause) {
      // A minute later, still paused.
      EXPECT_EQ(ControlText(&rs, "lblElapsedTime"), runningAtPause);
      EXPECT_EQ(ControlText(&rs, "lblTimeLeft"), leftAtPause);
      EXPECT_EQ(bar->value(), barAtPause);
      EXPECT_GE(ControlText(&rs, "lblTimePaused"), "0:01:00");
      EXPECT_EQ(state(), "PAUSED|COM5: KOVA3 Paused");
      Button(&rs, "btnPauseOrRestart")->click();
      steps.push_back("restarted:" + ControlText(&rs, "btnPauseOrRestart") + "|" + state());
      phase = 3;
    } else if (phase == 3 && !board_->State().paused && board_->Report().moves.size() > 8) {
      Button(&rs, "btnAbort")->click();
      steps.push_back("abort:" + ControlText(&rs, "btnAbort") + "|" + state());
      phase = 4;
    }
  });
  driver.start(5);
  Button(&program_->MainWindow(), "btnFullRun")->click();
  driver.stop();
  instance_.Run().SetClock({});
  ASSERT_EQ(steps.size(), 4u);
  EXPECT_EQ(steps[0], "paused:Restart|PAUSED|COM5: KOVA3 Paused");
  EXPECT_EQ(steps[1], "board paused");
  EXPECT_EQ(steps[2], "restarted:Pause|RUNNING|COM5: KOVA3 Running...");
  EXPECT_EQ(steps[3], "abort:Aborting...|ABORTED|COM5: KOVA3 Aborted");
  // Without Auto Return the run window stays, offering "Load New Shell", still showing the abort.
  EXPECT_TRUE(rs.isVisible());
  EXPECT_FALSE(program_->MainWindow().isVisible());
  EXPECT_EQ(state(), "ABORTED|COM5: KOVA3 Aborted");
  EXPECT_EQ(rs.findChild<QLabel*>("lblRunState")->palette().color(QPalette::Window),
            QColor(255, 128, 128));
  EXPECT_LT(bar->value(), 1000);
  EXPECT_EQ(ControlText(&rs, "btnAbort"), "Load New Shell");
  EXPECT_TRUE(Button(&rs, "btnAbort")->isEnabled());
  Button(&rs, "btnAbort")->click();
  EXPECT_TRUE(program_->MainWindow().isVisible());
  EXPECT_FALSE(rs.isVisible());
  EXPECT_TRUE(ws_.boxes.empty());
}

TEST_F(RunTest, ShowAsMetersAndAutoReturnChecksChangeTheSettingsDuringARun) {
  StartConnected({"TLC=3", "MRC=6", "AUTOCLOSERUNWINDOW=0"});
  ui::FrmRunStatus& rs = program_->RunStatus();
  std::string unitsAfterTick;
  Later([&] {
    PumpUntil([&] { return rs.isVisible(); });
    EXPECT_EQ(ControlText(&rs, "lblTapeUnits"), "Tape Feet:");
    rs.findChild<QCheckBox*>("chkShowAsMeters")->click();
    unitsAfterTick = ControlText(&rs, "lblTapeUnits");
    rs.findChild<QCheckBox*>("chkAutoCloseRun")->click();
  });
  Button(&program_->MainWindow(), "btnFullRun")->click();
  EXPECT_EQ(unitsAfterTick, "Tape Meters:");
  EXPECT_EQ(Params().ShowDistanceAsMeters, 1);
  EXPECT_EQ(Params().AutoCloseRunWindow, 1);
  // Ticked during the run, Auto Return brought the main window back at its end.
  EXPECT_TRUE(program_->MainWindow().isVisible());
  EXPECT_NE(ReadFile("C5.KOVA3.cfg").find("DSU=1\r\n"), std::string::npos);
}

TEST_F(RunTest, ClosedSwitchAtTheMainWindowShowsTheSwitchDialogUntilReleased) {
  StartConnected();
  ui::FrmSwitchStatus& dialog = program_->SwitchStatus();
  auto colour = [&](const char* name) {
    return dialog.findChild<QLabel*>(name)->palette().color(QPalette::Window);
  };
  // The wait for open switches runs inside the timer's tick: the operator acts from a timer.
  std::vector<std::string> seen;
  int phase = 0;
  QTimer operatorHand;
  QObject::connect(&operatorHand, &QTimer::timeout, [&] {
    if (phase == 0 && dialog.isVisible() && ControlText(&dialog, "lblStop") == "STOP" &&
        ControlText(&dialog, "lblPause") == "PAUSE") {
      EXPECT_EQ(colour("lblPause"), QColor(255, 128, 128));
      EXPECT_EQ(colour("lblStop"), QColor(255, 128, 128));
      // The open switches are named too, in green.
      for (const auto& [name, text] :
           {std::pair{"lblStart", "START"}, {"lblBurnish", "BURNISH"}, {"lblAbort", "ABORT"}}) {
        EXPECT_EQ(ControlText(&dialog, name), text);
        EXPECT_EQ(colour(name), QColor(128, 255, 128)) << name;
      }
      EXPECT_EQ(dialog.windowTitle().toStdString(), "COM5: Switches need to be opened");
      EXPECT_EQ(ControlText(&dialog, "CancelButton"), "E&xit Program");
      EXPECT_FALSE(program_->MainWindow().isEnabled());
      board_->Release(sim::Switch::kPause);
      phase = 1;
    } else if (phase == 1 && colour("lblPause") == QColor(128, 255, 128)) {
      EXPECT_EQ(ControlText(&dialog, "lblPause"), "PAUSE");
      EXPECT_EQ(ControlText(&dialog, "lblStop"), "STOP");
      EXPECT_EQ(colour("lblStop"), QColor(255, 128, 128));
      board_->Release(sim::Switch::kStop);
      phase = 2;
    }
  });
  operatorHand.start(2);
  board_->Press(sim::Switch::kPause);
  board_->Press(sim::Switch::kStop);
  ASSERT_TRUE(PumpUntil([&] { return phase == 2 && !dialog.isVisible(); }));
  EXPECT_TRUE(program_->MainWindow().isEnabled());
  EXPECT_TRUE(program_->MainWindow().isVisible());
  EXPECT_TRUE(ws_.boxes.empty());
}

TEST_F(RunTest, LimitInputAtTheMainWindowIsNamedInTheSwitchDialog) {
  StartConnected();
  ui::FrmSwitchStatus& dialog = program_->SwitchStatus();
  std::string abortText;
  QColor abortColour;
  QTimer operatorHand;
  QObject::connect(&operatorHand, &QTimer::timeout, [&] {
    if (!abortText.empty() || !dialog.isVisible()) return;
    abortText = ControlText(&dialog, "lblAbort");
    abortColour = dialog.findChild<QLabel*>("lblAbort")->palette().color(QPalette::Window);
    EXPECT_EQ(ControlText(&dialog, "lblStop"), "STOP");
    board_->SetLimit(2, false);
  });
  operatorHand.start(2);
  board_->SetLimit(2, true);
  ASSERT_TRUE(PumpUntil([&] { return !abortText.empty() && !dialog.isVisible(); }));
  EXPECT_EQ(abortText, "ABORT\nLimit input 2");
  EXPECT_EQ(abortColour, QColor(255, 128, 128));
  EXPECT_TRUE(program_->MainWindow().isEnabled());
  EXPECT_TRUE(ws_.boxes.empty());
}

TEST_F(RunTest, SwitchDialogExitResetsTheControllerThenEndsTheProgram) {
  StartConnected();
  ui::FrmSwitchStatus& dialog = program_->SwitchStatus();
  std::int64_t resetsBefore = -1, resetsAtEnd = -1;
  int lampsAtEnd = -1;
  std::size_t boxesAtEnd = 99;
  program_->SetProcessEnder([&](int code) {
    ended_.push_back(code);
    resetsAtEnd = board_->Report().resets;
    lampsAtEnd = board_->State().lamps;
    boxesAtEnd = ws_.boxes.size();
  });
  bool clicked = false;
  QTimer operatorHand;
  QObject::connect(&operatorHand, &QTimer::timeout, [&] {
    if (clicked || !dialog.isVisible()) return;
    clicked = true;
    resetsBefore = board_->Report().resets;
    Button(&dialog, "CancelButton")->click();
  });
  operatorHand.start(2);
  board_->Press(sim::Switch::kAbort);
  ASSERT_TRUE(PumpUntil([&] { return clicked && !ended_.empty(); }));
  operatorHand.stop();
  EXPECT_EQ(ended_, std::vector<int>{0});
  EXPECT_EQ(resetsAtEnd, resetsBefore + 1);
  EXPECT_EQ(lampsAtEnd, 0);
  EXPECT_EQ(boxesAtEnd, 0u);
  EXPECT_EQ(instance_.Transport(), nullptr);
}

TEST_F(RunTest, SwitchDialogExitEndsTheProgramAlsoWhenTheLineNoLongerAnswers) {
  // The dialog's "E&xit Program" resets the controller and ends the program. When the line has
  // gone silent the reset fails: the operator sees the report, and the program still ends.
  StartConnected();
  ui::FrmSwitchStatus& dialog = program_->SwitchStatus();
  bool clicked = false;
  QTimer operatorHand;
  QObject::connect(&operatorHand, &QTimer::timeout, [&] {
    if (clicked || !dialog.isVisible()) return;
    clicked = true;
    board_->InjectFault(sim::Fault::kNoReply, 0);
    Button(&dialog, "CancelButton")->click();
  });
  operatorHand.start(2);
  board_->Press(sim::Switch::kStop);
  ASSERT_TRUE(PumpUntil([&] { return clicked && !ended_.empty(); }));
  operatorHand.stop();
  EXPECT_EQ(ended_, std::vector<int>{0});
  EXPECT_EQ(instance_.Transport(), nullptr) << "the port and the log were closed";
  ASSERT_FALSE(ws_.boxes.empty());
  EXPECT_EQ(ws_.boxes[0].title, "COM5: KOVA3");
  EXPECT_NE(ws_.boxes[0].text.find("\r\n...Source = "), std::string::npos) << ws_.boxes[0].text;
}

// The lamps shown in the main window, lit or dark, START PAUSE STOP BURNISH ABORT.
std::string LampsShown(ui::QtProgram& program) {
  std::string lamps;
  for (const char* name :
       {"lblLampStart", "lblLampPause", "lblLampStop", "lblLampBurnish", "lblLampAbort"}) {
    QWidget* lamp = program.MainWindow().findChild<QWidget*>(name);
    lamps += lamp == nullptr ? '?' : lamp->property("lit").toBool() ? '*' : '.';
  }
  return lamps;
}

TEST_F(RunTest, BoardLostMidRunIsNamedInPlainWordsAndTheMainWindowShowsNoContact) {
  StartConnected({"TLC=6", "MRC=12"});
  const std::string lost = "Lost contact with the controller on COM5 (" + simOptions_.linkPath +
                           "): check its cable and power";
  // The board's line goes away in the middle of the run, as when its cable is pulled.
  QTimer fault;
  QObject::connect(&fault, &QTimer::timeout, [&] {
    if (board_->Report().moves.size() > 3) {
      board_->InjectFault(sim::Fault::kCloseLine);
      fault.stop();
    }
  });
  fault.start(2);
  Button(&program_->MainWindow(), "btnFullRun")->click();
  ASSERT_EQ(ws_.boxes.size(), 1u);
  const auto& box = ws_.boxes.front();
  EXPECT_EQ(box.title, "COM5: KOVA3");
  // The plain message first; the numbered report below it, for the record.
  EXPECT_EQ(box.text.rfind(lost + "\r\n\r\nCOM5: KOVA3\r\nError -2147", 0), 0u) << box.text;
  EXPECT_NE(box.text.find("\r\n...Hex error code = 800475"), std::string::npos) << box.text;
  EXPECT_EQ(instance_.Run().runState, kRunStateIdle);
  EXPECT_FALSE(program_->RunStatus().isVisible());

  // The main window says so and stays away from the line: no poll, no run, lamps dark.
  ui::FrmMain& main = program_->MainWindow();
  EXPECT_TRUE(main.isVisible());
  EXPECT_TRUE(main.isEnabled());
  EXPECT_FALSE(main.tmrTimer()->isActive());
  EXPECT_EQ(ControlText(&main, "lblConnection"), lost);
  EXPECT_FALSE(Button(&main, "btnFullRun")->isEnabled());
  EXPECT_FALSE(Button(&main, "btnStartBurnish")->isEnabled());
  EXPECT_TRUE(Button(&main, "btnReconnect")->isVisibleTo(&main));
  EXPECT_EQ(LampsShown(*program_), ".....");
  // Editing the shell meanwhile brings no new report from the dead line.
  Later([this] { program_->OptionsDialog().reject(); }, 50);
  Button(&main, "btnEditThisShell")->click();
  EXPECT_EQ(ws_.boxes.size(), 1u) << ws_.boxes.back().text;
  // Exit ends the program without repeating the report.
  main.mnuFileExit_Click();
  EXPECT_EQ(ws_.boxes.size(), 1u) << ws_.boxes.back().text;
}

TEST_F(RunTest, ReconnectReopensTheSamePortAndTheRunLogSaysWhenContactWasLostAndRegained) {
  StartConnected(kSmallShell);
  ui::FrmMain& main = program_->MainWindow();
  EXPECT_EQ(ControlText(&main, "lblConnection"),
            "Connected to the controller on COM5 (" + simOptions_.linkPath + ")");
  ASSERT_TRUE(PumpUntil([&] { return LampsShown(*program_) == "*..*."; }));
  // A board that stops answering while the main window polls its switches.
  board_->InjectFault(sim::Fault::kNoReply, 0);
  ASSERT_TRUE(PumpUntil([&] { return !ws_.boxes.empty(); }));
  EXPECT_EQ(ws_.boxes[0].text.rfind("Lost contact with the controller on COM5 (", 0), 0u)
      << ws_.boxes[0].text;
  EXPECT_FALSE(main.tmrTimer()->isActive());
  EXPECT_FALSE(Button(&main, "btnFullRun")->isEnabled());

  // Still silent: Reconnect says why not and the window stays disconnected.
  Button(&main, "btnReconnect")->click();
  ASSERT_EQ(ws_.boxes.size(), 2u);
  EXPECT_EQ(ws_.boxes[1].text,
            "Could not reach the controller on COM5 (" + simOptions_.linkPath + "): no answer");
  EXPECT_FALSE(Button(&main, "btnFullRun")->isEnabled());

  // The board answers again (here: switched off and on, a new board on the same link).
  board_->Stop();
  board_ = std::make_unique<sim::SimBoard>(simOptions_);
  board_->Start();
  Button(&main, "btnReconnect")->click();
  EXPECT_EQ(ws_.boxes.size(), 2u) << ws_.boxes.back().text;
  EXPECT_TRUE(Button(&main, "btnFullRun")->isEnabled());
  EXPECT_FALSE(Button(&main, "btnReconnect")->isVisibleTo(&main));
  EXPECT_TRUE(main.tmrTimer()->isActive());
  EXPECT_EQ(ControlText(&main, "lblConnection"),
            "Connected to the controller on COM5 (" + simOptions_.linkPath + ")");

  // And it runs.
  Button(&main, "btnFullRun")->click();
  EXPECT_EQ(ws_.boxes.size(), 2u) << ws_.boxes.back().text;
  EXPECT_GT(board_->Report().moves.size(), 6u);
  const std::string log = RunLog();
  const std::size_t lostAt = log.find("--->Lost contact with the controller on COM5 (");
  const std::size_t backAt = log.find("--->Contact with the controller on COM5 (");
  ASSERT_NE(lostAt, std::string::npos) << log.substr(0, 2000);
  ASSERT_NE(backAt, std::string::npos);
  EXPECT_LT(lostAt, backAt);
  EXPECT_NE(log.find(") regained", backAt), std::string::npos);
}

TEST_F(RunTest, AfterAnErrorTheMachineIsStoppedBeforeTheReportWaitsForTheOperator) {
  StartConnected({"TLC=6", "MRC=12"});
  // One answer goes missing in the middle of the run; the line answers again afterwards.
  QTimer fault;
  QObject::connect(&fault, &QTimer::timeout, [&] {
    if (board_->Report().moves.size() > 3) {
      board_->InjectFault(sim::Fault::kNoReply, 1);
      fault.stop();
    }
  });
  fault.start(2);
  std::optional<sim::SimState> atReport;
  ws_.onBox = [&](const auto&) { atReport = board_->State(); };
  Button(&program_->MainWindow(), "btnFullRun")->click();
  ASSERT_TRUE(atReport.has_value());
  // The reset reached the board while the report was still up: nothing left to execute.
  EXPECT_EQ(atReport->queued, 0);
  EXPECT_EQ(atReport->lamps, 0);
  EXPECT_TRUE(program_->MainWindow().tmrTimer()->isActive());
}

}  // namespace
}  // namespace kova3::testing
