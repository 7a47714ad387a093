// The windows' layouts hold at any size: a window cannot be made smaller than its controls need
// (nothing clipped, nothing overlapping), and a large one keeps its labels and figures together
// rather than spreading them over the spare height.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTimer>
#include <string>
#include <vector>

#include "ui/main_window.h"
#include "ui/program_fixture.h"
#include "ui/run_status_window.h"
#include "ui/switch_status_window.h"
#include "ui/windows.h"

namespace kova3::testing {
namespace {

// The controls that show text or take input, visible in the window.
std::vector<QWidget*> Controls(QWidget* window) {
  std::vector<QWidget*> out;
  for (QWidget* w : window->findChildren<QWidget*>()) {
    const bool control =
        qobject_cast<QLabel*>(w) != nullptr || qobject_cast<QAbstractButton*>(w) != nullptr ||
        qobject_cast<QLineEdit*>(w) != nullptr || qobject_cast<QProgressBar*>(w) != nullptr;
    if (control && w->isVisibleTo(window) && w->window() == window) out.push_back(w);
  }
  return out;
}

QRect InWindow(QWidget* w, QWidget* window) {
  return {w->mapTo(window, QPoint(0, 0)), w->size()};
}

std::string Name(QWidget* w) {
  const std::string name = w->objectName().toStdString();
  return name.empty() ? std::string(w->metaObject()->className()) : name;
}

void Resize(QWidget* window, int width, int height) {
  window->resize(width, height);
  QApplication::processEvents();
}

// Every control at least the size it needs, inside the window, overlapping no other.
void ExpectLaidOut(QWidget* window) {
  const std::vector<QWidget*> controls = Controls(window);
  ASSERT_GT(controls.size(), 3u);
  const QRect area = window->rect();
  for (QWidget* c : controls) {
    const QSize need = c->minimumSizeHint();
    EXPECT_GE(c->width(), need.width()) << Name(c) << " is clipped";
    EXPECT_GE(c->height(), need.height()) << Name(c) << " is clipped";
    EXPECT_TRUE(area.contains(InWindow(c, window))) << Name(c) << " is outside the window";
  }
  for (std::size_t i = 0; i < controls.size(); ++i) {
    for (std::size_t j = i + 1; j < controls.size(); ++j) {
      if (controls[i]->isAncestorOf(controls[j]) || controls[j]->isAncestorOf(controls[i])) {
        continue;
      }
      EXPECT_FALSE(InWindow(controls[i], window).intersects(InWindow(controls[j], window)))
          << Name(controls[i]) << " overlaps " << Name(controls[j]);
    }
  }
}

// At the smallest size the window allows, and at a large one.
void ExpectHoldsWhenResized(QWidget* window) {
  Resize(window, 1, 1);
  EXPECT_GE(window->width(), window->minimumSizeHint().width());
  EXPECT_GE(window->height(), window->minimumSizeHint().height());
  EXPECT_GT(window->minimumWidth(), 1) << "the window has a minimum size";
  ExpectLaidOut(window);
  Resize(window, 2400, 1600);
  ExpectLaidOut(window);
}

// The vertical room between two controls (from the bottom of the upper one).
int GapBetween(QWidget* window, const char* upper, const char* lower) {
  QWidget* a = window->findChild<QWidget*>(upper);
  QWidget* b = window->findChild<QWidget*>(lower);
  if (a == nullptr || b == nullptr) return -1000;
  return InWindow(b, window).top() - InWindow(a, window).bottom();
}

class WindowLayoutTest : public ProgramFixture {};

TEST_F(WindowLayoutTest, MainWindowHoldsItsLayoutSmallAndLarge) {
  StartConnected({"TLC=2", "MRC=3"});
  ui::FrmMain& main = program_->MainWindow();
  ASSERT_TRUE(main.isVisible());
  ExpectHoldsWhenResized(&main);
  // Large: the shell's facts stay with the run buttons, the buttons with the lamps.
  EXPECT_LE(GapBetween(&main, "lblShellName", "btnFullRun"), 24);
  EXPECT_LE(GapBetween(&main, "btnLoadShell", "lblLampStart"), 24);
}

TEST_F(WindowLayoutTest, RunWindowHoldsItsLayoutSmallAndLarge) {
  // The window as a finished run leaves it, every caption and figure set.
  StartConnected({"TLC=2", "MRC=3", "AUTOCLOSERUNWINDOW=0"});
  program_->MainWindow().findChild<QAbstractButton*>("btnFullRun")->click();
  ui::FrmRunStatus& rs = program_->RunStatus();
  ASSERT_TRUE(rs.isVisible());
  ASSERT_EQ(ControlText(&rs, "lblRunState"), "FINISHED");
  ExpectHoldsWhenResized(&rs);
  // Large: the figures stay under the banner and together; the spare height goes below them.
  EXPECT_LE(GapBetween(&rs, "lblRunState", "lblShellName"), 24);
  EXPECT_LE(GapBetween(&rs, "lblShellName", "lblStepTotal"), 24);
  EXPECT_LE(GapBetween(&rs, "lblElapsedTime", "lblLayerProgress"), 24);
  EXPECT_LE(GapBetween(&rs, "prgMotion", "lblTimeLeft"), 24);
  EXPECT_LE(GapBetween(&rs, "chkShowAsMeters", "btnPauseOrRestart"), 80);
  program_->RunStatus().findChild<QAbstractButton*>("btnAbort")->click();  // Load New Shell
}

TEST_F(WindowLayoutTest, SwitchDialogHoldsItsLayoutSmallAndLarge) {
  StartConnected();
  ui::FrmSwitchStatus& dialog = program_->SwitchStatus();
  bool checked = false;
  QTimer operatorHand;
  QObject::connect(&operatorHand, &QTimer::timeout, [&] {
    if (checked || !dialog.isVisible() || ControlText(&dialog, "lblStop") != "STOP") return;
    checked = true;
    ExpectHoldsWhenResized(&dialog);
    board_->Release(sim::Switch::kStop);
  });
  operatorHand.start(2);
  board_->Press(sim::Switch::kStop);
  ASSERT_TRUE(PumpUntil([&] { return checked && !dialog.isVisible(); }));
}

}  // namespace
}  // namespace kova3::testing
