#include "ui/qt_run_windows.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QProgressDialog>
#include <algorithm>

#include "app/instance.h"
#include "config/parameter_set.h"
#include "run/run_control.h"
#include "run/run_session.h"
#include "run/run_windows.h"
#include "ui/captions.h"
#include "ui/main_window.h"
#include "ui/run_status_window.h"
#include "ui/switch_status_window.h"
#include "ui/windows.h"

namespace kova3::ui {
namespace {

// One twip is 1/1440 inch; at the 96 dots per inch the windows were laid out for, 15 twips a pixel.
constexpr int kTwipsPerPixel = 15;

void Raise(QWidget* w) {
  w->raise();
  w->activateWindow();
}

class QtRunStatusWindow final : public RunStatusWindow {
 public:
  void SetResourceCaption(RunStatusControl control, int resourceId,
                          const std::string& leader) override {
    ui::SetResourceCaption(RunStatus().Control(control), resourceId, leader);
  }
  void SetText(RunStatusControl control, const std::string& text) override {
    QWidget* w = RunStatus().Control(control);
    if (auto* edit = qobject_cast<QLineEdit*>(w)) {
      edit->setText(Q(text));
    } else {
      SetPlainCaption(w, Q(text));
    }
  }
  std::string Text(RunStatusControl control) const override {
    QWidget* w = RunStatus().Control(control);
    if (auto* edit = qobject_cast<QLineEdit*>(w)) return S(edit->text());
    if (auto* button = qobject_cast<QAbstractButton*>(w)) return S(button->text());
    return {};
  }
  void SetEnabled(RunStatusControl control, bool enabled) override {
    RunStatus().Control(control)->setEnabled(enabled);
  }
  void SetVisible(RunStatusControl control, bool visible) override {
    RunStatus().Control(control)->setVisible(visible);
  }
  void SetChecked(RunStatusControl control, bool checked) override {
    if (auto* box = qobject_cast<QAbstractButton*>(RunStatus().Control(control))) {
      box->setChecked(checked);  // "clicked" comes only from the operator
    }
  }
  void SetHeightTwips(int twips) override {
    FrmRunStatus& w = RunStatus();
    // Never below what the layout needs (a larger font or a longer translation needs more).
    const QSize least = w.minimumSizeHint();
    w.resize(std::max({w.width(), 560, least.width()}),
             std::max(twips / kTwipsPerPixel, least.height()));
  }
  void SetBackColour(RunStatusControl control, RgbColour colour) override {
    RunStatus().SetBackColour(control, colour);
  }
  void SetPermille(RunStatusControl control, int permille) override {
    if (auto* bar = qobject_cast<QProgressBar*>(RunStatus().Control(control))) {
      bar->setValue(std::clamp(permille, bar->minimum(), bar->maximum()));
    }
  }
  void Show() override {
    RunStatus().show();
    Raise(&RunStatus());
  }
  void Hide() override { RunStatus().hide(); }
  bool IsVisible() const override { return RunStatus().isVisible(); }
  void SetFocus() override { Raise(&RunStatus()); }
  void Refresh() override {
    if (RunStatus().isVisible()) RunStatus().repaint();
  }
};

class QtSwitchStatusWindow final : public SwitchStatusWindow {
 public:
  void SetResourceCaption(SwitchStatusControl control, int resourceId,
                          const std::string& leader) override {
    ui::SetResourceCaption(SwitchStatus().Control(control), resourceId, leader);
  }
  void SetText(SwitchStatusControl control, const std::string& text) override {
    SetPlainCaption(SwitchStatus().Control(control), Q(text));
  }
  void SetBackColour(SwitchStatusControl control, RgbColour colour) override {
    SwitchStatus().SetBackColour(control, colour);
  }
  void Show() override {
    SwitchStatus().show();
    Raise(&SwitchStatus());
  }
  void Hide() override { SwitchStatus().hide(); }
  void Refresh() override {
    if (SwitchStatus().isVisible()) SwitchStatus().repaint();
  }
};

class QtMainWindowControl final : public MainWindowControl {
 public:
  void Show() override { MainWindow().show(); }
  void Hide() override { MainWindow().hide(); }
  bool IsVisible() const override { return MainWindowExists() && MainWindow().isVisible(); }
  void SetEnabled(bool enabled) override { MainWindow().setEnabled(enabled); }
  void SetFocus() override { Raise(&MainWindow()); }
  void Refresh() override {
    if (MainWindow().isVisible()) MainWindow().repaint();
  }
  void StartTimer() override { MainWindow().StartTimer(); }
  void StopTimer() override { MainWindow().StopTimer(); }
  void FullRunAction() override { MainWindow().btnFullRun_Click(); }
  void StartBurnishAction() override { MainWindow().btnStartBurnish_Click(); }
};

// The check before a run, while it walks a large plan: a progress box over the main window whose
// Cancel, Escape or close box asks the check to stop. Modal to the whole program, so that no
// other window takes input while the plan is walked.
class QtPlanCheckWindow final : public PlanCheckWindow {
 public:
  explicit QtPlanCheckWindow(RunSession& run) : run_(run) {}
  void Show() override {
    Hide();
    // Made for each check and gone after it; the main window owns it meanwhile.
    dialog_ = new QProgressDialog(MainWindowExists() ? &MainWindow() : nullptr);
    dialog_->setObjectName("frmPlanCheck");
    dialog_->setWindowModality(Qt::ApplicationModal);
    dialog_->setAutoClose(false);
    dialog_->setAutoReset(false);
    dialog_->setMinimumDuration(0);
    dialog_->setRange(0, 100);
    dialog_->setCancelButtonText("&Cancel");
    dialog_->setWindowTitle(Q(Params().ComPortTitle + ProgramInstance().ExeNameUpper()));
    dialog_->setLabelText("Checking the plan of the run...");
    QObject::connect(dialog_.data(), &QProgressDialog::canceled, [this] { CancelRunCheck(run_); });
    dialog_->setValue(0);
    dialog_->show();
    Raise(dialog_.data());
  }
  void SetPercent(int percent) override {
    if (dialog_ && dialog_->value() != percent) dialog_->setValue(percent);
  }
  void Hide() override {
    delete dialog_.data();  // nothing when its owner took it already
  }

 private:
  RunSession& run_;
  QPointer<QProgressDialog> dialog_;
};

}  // namespace

struct QtRunWindows::Parts {
  explicit Parts(RunSession& run) : planCheck(run) {}
  QtRunStatusWindow runStatus;
  QtSwitchStatusWindow switchStatus;
  QtMainWindowControl mainWindow;
  QtPlanCheckWindow planCheck;
};

QtRunWindows::QtRunWindows(RunSession& run) : run_(run), parts_(std::make_unique<Parts>(run)) {}

QtRunWindows::~QtRunWindows() = default;

void QtRunWindows::Install() {
  RunWindows& windows = run_.ui;
  windows.SetRunStatus(&parts_->runStatus);
  windows.SetSwitchStatus(&parts_->switchStatus);
  windows.SetMainWindow(&parts_->mainWindow);
  windows.SetPlanCheck(&parts_->planCheck);
}

void QtRunWindows::Uninstall() {
  RunWindows& windows = run_.ui;
  windows.SetRunStatus(nullptr);
  windows.SetSwitchStatus(nullptr);
  windows.SetMainWindow(nullptr);
  windows.SetPlanCheck(nullptr);
}

}  // namespace kova3::ui
