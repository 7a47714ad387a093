/*
 * Adapts the run engine's window interfaces to the Qt windows of a QtProgram. Each adapter holds
 * only the program and looks its window up on every call, so a window is created on first use and
 * never cached here. QtRunWindows keeps one adapter of each kind in Parts. Install hands their
 * addresses to the run session's RunWindows, and Uninstall sets them back to null. Uninstall must
 * run before Parts is destroyed, which is the order QtProgram's destructor uses.
 */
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
#include "ui/qt_program.h"
#include "ui/run_status_window.h"
#include "ui/switch_status_window.h"

namespace kova3::ui {
namespace {

// One twip is 1/1440 inch; at the 96 dots per inch the windows were laid out for, 15 twips a pixel.
constexpr int kTwipsPerPixel = 15;

// Raising alone leaves the keyboard focus where it was; activateWindow moves it to the window as
// well.
void Raise(QWidget* w) {
  w->raise();
  w->activateWindow();
}

class QtRunStatusWindow final : public RunStatusWindow {
 public:
  explicit QtRunStatusWindow(QtProgram& program) : program_(program) {}
  void SetResourceCaption(RunStatusControl control, int resourceId,
                          const std::string& leader) override {
    ui::SetResourceCaption(program_.TheInstance().Texts(), program_.RunStatus().Control(control),
                           resourceId, leader);
  }
  void SetText(RunStatusControl control, const std::string& text) override {
    QWidget* w = program_.RunStatus().Control(control);
    // Line edits take the text directly; every other control gets it through SetPlainCaption.
    if (auto* edit = qobject_cast<QLineEdit*>(w)) {
      edit->setText(Q(text));
    } else {
      SetPlainCaption(w, Q(text));
    }
  }
  std::string Text(RunStatusControl control) const override {
    QWidget* w = program_.RunStatus().Control(control);
    if (auto* edit = qobject_cast<QLineEdit*>(w)) return S(edit->text());
    if (auto* button = qobject_cast<QAbstractButton*>(w)) return S(button->text());
    // Labels and any other control that is neither a line edit nor a button read back as an empty
    // string.
    return {};
  }
  void SetEnabled(RunStatusControl control, bool enabled) override {
    program_.RunStatus().Control(control)->setEnabled(enabled);
  }
  void SetVisible(RunStatusControl control, bool visible) override {
    program_.RunStatus().Control(control)->setVisible(visible);
  }
  void SetChecked(RunStatusControl control, bool checked) override {
    // Controls that are not buttons are ignored. FrmRunStatus's handlers listen to clicked, so a
    // change made here is not sent back to the engine as a click.
    if (auto* box = qobject_cast<QAbstractButton*>(program_.RunStatus().Control(control))) {
      box->setChecked(checked);  // "clicked" comes only from the operator
    }
  }
  void SetHeightTwips(int twips) override {
    FrmRunStatus& w = program_.RunStatus();
    // Never below what the layout needs (a larger font or a longer translation needs more).
    const QSize least = w.minimumSizeHint();
    // Twips become pixels at 15 to a pixel: 6000 twips asks for 400 pixels, raised to the layout's
    // minimum height if that is larger. The width never drops below 560 pixels.
    w.resize(std::max({w.width(), 560, least.width()}),
             std::max(twips / kTwipsPerPixel, least.height()));
  }
  void SetBackColour(RunStatusControl control, RgbColour colour) override {
    program_.RunStatus().SetBackColour(control, colour);
  }
  void SetPermille(RunStatusControl control, int permille) override {
    if (auto* bar = qobject_cast<QProgressBar*>(program_.RunStatus().Control(control))) {
      // FrmRunStatus gives the bar a range of 0..1000, so 1200 shows as 1000 and -5 as 0; controls
      // that are not progress bars are ignored.
      bar->setValue(std::clamp(permille, bar->minimum(), bar->maximum()));
    }
  }
  void Show() override {
    program_.RunStatus().show();
    Raise(&program_.RunStatus());
  }
  void Hide() override { program_.RunStatus().hide(); }
  bool IsVisible() const override { return program_.RunStatus().isVisible(); }
  void SetFocus() override { Raise(&program_.RunStatus()); }
  void Refresh() override {
    // repaint paints at once, so the window is current before the event loop runs again; a hidden
    // window is skipped.
    if (program_.RunStatus().isVisible()) program_.RunStatus().repaint();
  }

 private:
  QtProgram& program_;
};

class QtSwitchStatusWindow final : public SwitchStatusWindow {
 public:
  explicit QtSwitchStatusWindow(QtProgram& program) : program_(program) {}
  void SetResourceCaption(SwitchStatusControl control, int resourceId,
                          const std::string& leader) override {
    ui::SetResourceCaption(program_.TheInstance().Texts(), program_.SwitchStatus().Control(control),
                           resourceId, leader);
  }
  void SetText(SwitchStatusControl control, const std::string& text) override {
    SetPlainCaption(program_.SwitchStatus().Control(control), Q(text));
  }
  void SetBackColour(SwitchStatusControl control, RgbColour colour) override {
    program_.SwitchStatus().SetBackColour(control, colour);
  }
  void Show() override {
    program_.SwitchStatus().show();
    Raise(&program_.SwitchStatus());
  }
  void Hide() override { program_.SwitchStatus().hide(); }
  void Refresh() override {
    if (program_.SwitchStatus().isVisible()) program_.SwitchStatus().repaint();
  }

 private:
  QtProgram& program_;
};

class QtMainWindowControl final : public MainWindowControl {
 public:
  explicit QtMainWindowControl(QtProgram& program) : program_(program) {}
  void Show() override { program_.MainWindow().show(); }
  void Hide() override { program_.MainWindow().hide(); }
  bool IsVisible() const override {
    // The existence check comes first, so asking whether the main window is visible does not
    // create it.
    return program_.MainWindowExists() && program_.MainWindow().isVisible();
  }
  void SetEnabled(bool enabled) override { program_.MainWindow().setEnabled(enabled); }
  void SetFocus() override { Raise(&program_.MainWindow()); }
  void Refresh() override {
    if (program_.MainWindow().isVisible()) program_.MainWindow().repaint();
  }
  void StartTimer() override { program_.MainWindow().StartTimer(); }
  void StopTimer() override { program_.MainWindow().StopTimer(); }
  void FullRunAction() override { program_.MainWindow().btnFullRun_Click(); }
  void StartBurnishAction() override { program_.MainWindow().btnStartBurnish_Click(); }

 private:
  QtProgram& program_;
};

// The check before a run, while it walks a large plan: a progress box over the main window whose
// Cancel, Escape or close box asks the check to stop. Modal to the whole program, so that no
// other window takes input while the plan is walked.
class QtPlanCheckWindow final : public PlanCheckWindow {
 public:
  explicit QtPlanCheckWindow(QtProgram& program)
      : program_(program), run_(program.TheInstance().Run()) {}
  void Show() override {
    // Any dialog left from an earlier check is deleted first, so at most one exists at a time.
    Hide();
    // Made for each check and gone after it; the main window owns it meanwhile.
    dialog_ = new QProgressDialog(program_.MainWindowExists() ? &program_.MainWindow() : nullptr);
    dialog_->setObjectName("frmPlanCheck");
    dialog_->setWindowModality(Qt::ApplicationModal);
    // Reaching 100 neither hides nor resets the dialog; only Hide removes it. A zero minimum
    // duration shows it at once rather than after a delay.
    dialog_->setAutoClose(false);
    dialog_->setAutoReset(false);
    dialog_->setMinimumDuration(0);
    dialog_->setRange(0, 100);
    dialog_->setCancelButtonText("&Cancel");
    dialog_->setWindowTitle(
        Q(program_.TheInstance().Params().ComPortTitle + program_.TheInstance().ExeNameUpper()));
    dialog_->setLabelText("Checking the plan of the run...");
    QObject::connect(dialog_.data(), &QProgressDialog::canceled, [this] { CancelRunCheck(run_); });
    dialog_->setValue(0);
    dialog_->show();
    Raise(dialog_.data());
  }
  void SetPercent(int percent) override {
    // Unchanged values are skipped; setValue on a modal progress dialog also handles pending
    // events, so repeating the same percent would only add that work.
    if (dialog_ && dialog_->value() != percent) dialog_->setValue(percent);
  }
  void Hide() override {
    delete dialog_.data();  // nothing when its owner took it already
  }

 private:
  QtProgram& program_;
  RunSession& run_;
  // Becomes null by itself when the parent window destroys the dialog.
  QPointer<QProgressDialog> dialog_;
};

}  // namespace

struct QtRunWindows::Parts {
  explicit Parts(QtProgram& program)
      : runStatus(program), switchStatus(program), mainWindow(program), planCheck(program) {}
  QtRunStatusWindow runStatus;
  QtSwitchStatusWindow switchStatus;
  QtMainWindowControl mainWindow;
  QtPlanCheckWindow planCheck;
};

QtRunWindows::QtRunWindows(QtProgram& program)
    : run_(program.TheInstance().Run()), parts_(std::make_unique<Parts>(program)) {}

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
