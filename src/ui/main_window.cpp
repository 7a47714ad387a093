/*
 * The main window links the operator to the machine. The constructor builds the widgets with
 * design texts and connects each button and menu item; RefreshLabels later replaces those texts
 * with captions from the loaded language. Most handlers run inside RunWindowAction: they stop the
 * poll timer, open a dialog or change the parameters, refresh the labels, and end with
 * EngineShowMainWindow. A 250 ms timer polls the switches through the engine and repaints the five
 * lamps. The window owns the RunHistory that runs write to and the History window reads. Leaving
 * always goes through mnuFileExit_Click, including when the close box is used.
 */
#include "ui/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include "app/controller_contact.h"
#include "app/instance.h"
#include "app/instance_launch.h"
#include "app/run_history.h"
#include "app/shell_files.h"
#include "app/shipped_files.h"
#include "common/paths.h"
#include "common/window_system.h"
#include "config/dictionaries.h"
#include "config/parameter_set.h"
#include "run/switch_lamps.h"
#include "ui/captions.h"
#include "ui/engine_calls.h"
#include "ui/file_dialogs.h"
#include "ui/history_window.h"
#include "ui/options_dialog.h"
#include "ui/plan_preview_widget.h"
#include "ui/qt_program.h"
#include "ui/windows.h"

namespace kova3::ui {

// Returns the canonical path of the shipped models folder when there is one. With no shipped
// folder, or no models folder in it, it returns the executable's own folder.
std::string ModelFolder() {
  const std::string exe = ExecutablePath();
  const std::string shipped = ShippedFolder(exe);
  const QString installed = Q(shipped + "/models");
  if (!shipped.empty() && QFileInfo(installed).isDir()) {
    return S(QFileInfo(installed).canonicalFilePath());
  }
  return S(QFileInfo(Q(exe)).absolutePath());
}

// An empty result means there is no shipped language folder; the caller then offers only the data
// folder.
std::string ShippedLanguageFolder() {
  const std::string shipped = ShippedFolder(ExecutablePath());
  const QString folder = Q(shipped + "/languages");
  if (shipped.empty() || !QFileInfo(folder).isDir()) return {};
  return S(QFileInfo(folder).canonicalFilePath());
}

namespace {

// Both spellings are listed so that files with an upper-case extension also count.
bool HoldsLanguageFile(const std::string& folder) {
  return !QDir(Q(folder)).entryList({"*.lng", "*.LNG"}, QDir::Files).isEmpty();
}

}  // namespace

// The design texts set here show only until Form_Load calls RefreshLabels.
FrmMain::FrmMain(QtProgram& program, QWidget* parent) : QMainWindow(parent), program_(program) {
  setObjectName("frmMain");
  setWindowTitle("Kova3");
  auto* central = new QWidget(this);
  central->setObjectName("picMain");
  setCentralWidget(central);
  auto* outer = new QVBoxLayout(central);

  lblApplicationName_ = new QLabel("KOVA3", central);
  lblApplicationName_->setObjectName("lblApplicationName");
  QFont title = lblApplicationName_->font();
  title.setPointSize(title.pointSize() + 8);
  title.setBold(true);
  lblApplicationName_->setFont(title);
  outer->addWidget(lblApplicationName_);

  auto* facts = new QGridLayout;
  // The fact labels show plain text four points above the default size; the two value labels are
  // made bold below.
  auto label = [central](const char* name, const char* design) {
    auto* l = new QLabel(design, central);
    l->setObjectName(name);
    l->setTextFormat(Qt::PlainText);
    QFont f = l->font();
    f.setPointSize(f.pointSize() + 4);
    l->setFont(f);
    return l;
  };
  lblShellSizeLabel_ = label("lblShellSizeLabel", "Shell Size:");
  lblShellSize_ = label("lblShellSize", "6 inches");
  lblCurrentShellLabel_ = label("lblCurrentShellLabel", "Current shell:");
  lblShellName_ = label("lblShellName", "<none>");
  for (QLabel* l : {lblShellSize_, lblShellName_}) {
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
  }
  facts->addWidget(lblShellSizeLabel_, 0, 0);
  facts->addWidget(lblShellSize_, 0, 1);
  facts->addWidget(lblCurrentShellLabel_, 1, 0);
  facts->addWidget(lblShellName_, 1, 1);
  facts->setColumnStretch(1, 1);
  outer->addLayout(facts);

  // Only the two run buttons pass 6 extra points, which also gives them 64 px; every other button
  // gets 36 px.
  auto button = [central](const char* name, const char* design, int extraPoints) {
    auto* b = new QPushButton(design, central);
    b->setObjectName(name);
    QFont f = b->font();
    f.setPointSize(f.pointSize() + extraPoints);
    b->setFont(f);
    b->setMinimumHeight(extraPoints > 2 ? 64 : 36);
    return b;
  };
  btnFullRun_ = button("btnFullRun", "Start Full &Run", 6);
  btnStartBurnish_ = button("btnStartBurnish", "Start &Burnish Pass", 6);
  auto* runRow = new QHBoxLayout;
  runRow->addWidget(btnFullRun_);
  runRow->addWidget(btnStartBurnish_);
  outer->addLayout(runRow);

  btnLoadShell_ = button("btnLoadShell", "&Change Shell Size", 2);
  btnEditThisShell_ = button("btnEditThisShell", "&Edit This Shell", 2);
  btnSaveThisShell_ = button("btnSaveThisShell", "&Save This Shell", 2);
  btnExit_ = button("btnExit", "E&xit Program", 2);
  auto* shellRow = new QHBoxLayout;
  for (QPushButton* b : {btnLoadShell_, btnEditThisShell_, btnSaveThisShell_, btnExit_}) {
    shellRow->addWidget(b);
  }
  outer->addLayout(shellRow);

  // The machine's five lamps as the program lights them; all dark while the line is lost.
  auto* lampRow = new QHBoxLayout;
  lblLampsLabel_ = new QLabel("Lamps:", central);
  lblLampsLabel_->setObjectName("lblLampsLabel");
  lampRow->addWidget(lblLampsLabel_);
  // This order (start, pause, stop, burnish, abort) must match the bits in ShowLamps and the
  // captions set in RefreshLabels.
  const char* lampNames[] = {"lblLampStart", "lblLampPause", "lblLampStop", "lblLampBurnish",
                             "lblLampAbort"};
  for (std::size_t i = 0; i < lamps_.size(); ++i) {
    lamps_[i] = new QLabel(central);
    lamps_[i]->setObjectName(lampNames[i]);
    lamps_[i]->setAlignment(Qt::AlignCenter);
    lamps_[i]->setMinimumWidth(72);
    lamps_[i]->setMargin(3);
    lampRow->addWidget(lamps_[i]);
  }
  lampRow->addStretch(1);
  btnReconnect_ = button("btnReconnect", "&Reconnect", 2);
  // The Reconnect button stays hidden until ShowConnectionState finds contact lost.
  btnReconnect_->setVisible(false);
  lampRow->addWidget(btnReconnect_);
  outer->addLayout(lampRow);

  plnPreview_ = new PlanPreviewWidget(program_.TheInstance().Texts(),
                                      program_.TheInstance().Store(), central);
  outer->addWidget(plnPreview_, 1);

  lblConnection_ = new QLabel(this);
  lblConnection_->setObjectName("lblConnection");
  lblConnection_->setTextFormat(Qt::PlainText);
  // A long device path wraps rather than running past the window's edge.
  lblConnection_->setWordWrap(true);
  statusBar()->addWidget(lblConnection_, 1);

  mnuFile_ = menuBar()->addMenu("&File");
  mnuFile_->setObjectName("mnuFile");
  auto action = [this](QMenu* menu, const char* name) {
    // Actions are created without text; RefreshLabels gives them their captions.
    QAction* a = menu->addAction(QString());
    a->setObjectName(name);
    return a;
  };
  mnuFileOpen_ = action(mnuFile_, "mnuFileOpen");
  mnuFileSaveAs_ = action(mnuFile_, "mnuFileSaveAs");
  mnuFileSelectModel_ = action(mnuFile_, "mnuFileSelectModel");
  mnuFileBar0_ = mnuFile_->addSeparator();
  mnuFileBar0_->setObjectName("mnuFileBar0");
  // Three places for recently used files: kept for the layout of the menu, never shown or filled.
  for (int i = 0; i < 3; ++i) {
    mnuFileMRU_[i] = action(mnuFile_, ("mnuFileMRU" + std::to_string(i + 1)).c_str());
    mnuFileMRU_[i]->setVisible(false);
  }
  mnuFileBar1_ = mnuFile_->addSeparator();
  mnuFileBar1_->setObjectName("mnuFileBar1");
  mnuFileBar1_->setVisible(false);
  mnuFileReconnect_ = action(mnuFile_, "mnuFileReconnect");
  // Reconnect on the menu is enabled only while contact is lost; ShowConnectionState switches it.
  mnuFileReconnect_->setEnabled(false);
  mnuFileExit_ = action(mnuFile_, "mnuFileExit");

  mnuView_ = menuBar()->addMenu("&View");
  mnuView_->setObjectName("mnuView");
  mnuViewOptions_ = action(mnuView_, "mnuViewOptions");
  mnuViewDefaultLanguage_ = action(mnuView_, "mnuViewDefaultLanguage");
  mnuViewSelectLanguage_ = action(mnuView_, "mnuViewSelectLanguage");
  mnuViewSelectEnglish_ = action(mnuView_, "mnuViewSelectEnglish");
  mnuViewShowResourceIDs_ = action(mnuView_, "mnuViewShowResourceIDs");
  mnuViewShowResourceIDs_->setCheckable(true);
  mnuViewHistory_ = action(mnuView_, "mnuViewHistory");
  Instance& instance = program_.TheInstance();
  // The lambda works out the history file's path on each use, so it follows the data directory as
  // it is at that moment. It holds a reference to the instance, which must outlive history_.
  history_ = std::make_unique<RunHistory>(
      [&instance] { return HistoryFilePath(instance.DataDirectory()); }, instance);

  tmrTimer_ = new QTimer(this);
  tmrTimer_->setObjectName("tmrTimer");

  connect(btnFullRun_, &QPushButton::clicked, this, [this] { btnFullRun_Click(); });
  connect(btnStartBurnish_, &QPushButton::clicked, this, [this] { btnStartBurnish_Click(); });
  connect(btnEditThisShell_, &QPushButton::clicked, this, [this] { btnEditThisShell_Click(); });
  connect(btnExit_, &QPushButton::clicked, this, [this] { btnExit_Click(); });
  connect(btnLoadShell_, &QPushButton::clicked, this, [this] { btnLoadShell_Click(); });
  connect(btnSaveThisShell_, &QPushButton::clicked, this, [this] { btnSaveThisShell_Click(); });
  connect(mnuFileOpen_, &QAction::triggered, this, [this] { mnuFileOpen_Click(); });
  connect(mnuFileSaveAs_, &QAction::triggered, this, [this] { mnuFileSaveAs_Click(); });
  connect(mnuFileSelectModel_, &QAction::triggered, this, [this] { mnuFileSelectModel_Click(); });
  connect(mnuFileExit_, &QAction::triggered, this, [this] { mnuFileExit_Click(); });
  connect(mnuViewOptions_, &QAction::triggered, this, [this] { mnuViewOptions_Click(); });
  connect(mnuViewDefaultLanguage_, &QAction::triggered, this,
          [this] { mnuViewDefaultLanguage_Click(); });
  connect(mnuViewSelectLanguage_, &QAction::triggered, this,
          [this] { mnuViewSelectLanguage_Click(); });
  connect(mnuViewSelectEnglish_, &QAction::triggered, this,
          [this] { mnuViewSelectEnglish_Click(); });
  connect(mnuViewShowResourceIDs_, &QAction::triggered, this,
          [this] { mnuViewShowResourceIDs_Click(); });
  connect(mnuViewHistory_, &QAction::triggered, this, [this] { mnuViewHistory_Click(); });
  // The button and the menu item share one reconnect handler.
  connect(btnReconnect_, &QPushButton::clicked, this, [this] { mnuFileReconnect_Click(); });
  connect(mnuFileReconnect_, &QAction::triggered, this, [this] { mnuFileReconnect_Click(); });
  // The timer is only created here; StartTimer is what makes it tick.
  connect(tmrTimer_, &QTimer::timeout, this, [this] { TimerEvent(); });
  resize(640, 560);
}

FrmMain::~FrmMain() = default;

void FrmMain::btnFullRun_Click() {
  // After a run, any problem the history had writing its record is shown.
  RunWindowAction(program_, [this] { EngineStartRun(program_, false, *history_); });
  ReportHistoryProblem();
}

void FrmMain::btnStartBurnish_Click() {
  RunWindowAction(program_, [this] { EngineStartRun(program_, true, *history_); });
  ReportHistoryProblem();
}

void FrmMain::ReportHistoryProblem() {
  // The message is caption 960, followed by the file's path and the reason, each on its own line.
  if (const std::optional<RunHistory::Problem> p = history_->TakeProblem()) {
    program_.TheInstance().WindowSys().ShowMessageBox(
        program_.TheInstance().Params().ComPortTitle + program_.TheInstance().ExeNameUpper(),
        ComposedText(program_.TheInstance().Texts(), 960, {}, {}) + "\r\n" + p->path + "\r\n" +
            p->why,
        MessageBoxButtons::kOk);
  }
}

void FrmMain::mnuViewHistory_Click() {
  // The single History window is read anew on every open; raise and activate bring it to the front
  // if it is already showing.
  RunWindowAction(program_, [this] {
    FrmHistory& window = program_.HistoryWindow();
    window.Load(*history_);
    window.show();
    window.raise();
    window.activateWindow();
  });
}

void FrmMain::StartTimer() {
  busy_ = false;
  tmrTimer_->setInterval(250);
  tmrTimer_->start();
}

// Stopping the poll also turns the engine's lamp mode off.
void FrmMain::StopTimer() {
  busy_ = false;
  tmrTimer_->stop();
  EngineSetLampModeOff(program_);
}

void FrmMain::TimerEvent() {
  if (busy_) {
    // The previous poll is still running (it pumps messages): this tick only clears the mark.
    busy_ = false;
    return;
  }
  // The mark is set before the poll, so a tick delivered while the poll pumps messages returns at
  // once instead of starting a second poll.
  busy_ = true;
  RunWindowAction(program_, [this] { EngineIdleSwitchPoll(program_); });
  ReportHistoryProblem();
  busy_ = false;
  // The lamps are repainted after each completed poll.
  ShowLamps();
}

void FrmMain::ShowLamps() {
  const bool contact = !ControllerContactLost(program_.TheInstance());
  // While contact is lost the word is 0 and every lamp is dark. Otherwise each lamp follows its
  // switch bit: for example, a word holding only kSwitchPause lights lamps_[1] alone.
  const std::int32_t word = contact ? LampWord(program_.TheInstance().Run().lampMode) : 0;
  const std::int16_t bits[] = {kSwitchStart, kSwitchPause, kSwitchStop, kSwitchBurnish,
                               kSwitchAbort};
  for (std::size_t i = 0; i < lamps_.size(); ++i) {
    const bool lit = (word & bits[i]) != 0;
    // The "lit" property remembers what was last painted, so a style sheet is applied only on a
    // change. On the first call the property is invalid and every lamp is painted.
    const QVariant shown = lamps_[i]->property("lit");
    if (shown.isValid() && shown.toBool() == lit) continue;
    lamps_[i]->setProperty("lit", lit);
    lamps_[i]->setStyleSheet(lit ? "background-color: rgb(255, 191, 0); color: black;"
                                 : "background-color: rgb(64, 64, 64); color: rgb(160, 160, 160);");
  }
}

void FrmMain::ShowConnectionState() {
  const bool lost = ControllerContactLost(program_.TheInstance());
  // While contact is lost, neither run can be started and Reconnect is offered instead.
  btnFullRun_->setEnabled(!lost);
  btnStartBurnish_->setEnabled(!lost);
  btnReconnect_->setVisible(lost);
  mnuFileReconnect_->setEnabled(lost);
  lblConnection_->setText(
      Q(lost ? LostContactText(program_.TheInstance()) : ConnectedText(program_.TheInstance())));
  lblConnection_->setStyleSheet(lost ? "color: rgb(192, 0, 0); font-weight: bold;" : "");
  ShowLamps();
}

void FrmMain::mnuFileReconnect_Click() {
  RunWindowAction(program_, [this] {
    // An empty reason means the reconnect worked. On failure the message is shown and the handler
    // returns without EngineShowMainWindow.
    const std::string why = EngineReconnect(program_);
    ShowConnectionState();
    if (!why.empty()) {
      program_.TheInstance().WindowSys().ShowMessageBox(program_.TheInstance().MessageTitle(), why,
                                                        MessageBoxButtons::kOk);
      return;
    }
    // Back in contact: the switches are checked and the poll runs again, as after a run.
    EngineShowMainWindow(program_);
    // The state is shown again because EngineShowMainWindow may have changed it.
    ShowConnectionState();
  });
}

std::string FrmMain::DialogTitle(int wordId) const {
  return ComposedText(program_.TheInstance().Texts(), wordId,
                      program_.TheInstance().Params().ComPortTitle, {});
}

void FrmMain::mnuFileSelectModel_Click() {
  RunWindowAction(program_, [this] {
    StopTimer();
    FileDialogRequest r;
    r.title = DialogTitle(804);
    // Only .cf files are offered, starting in the shipped models folder when it exists.
    r.filterText = ComposedText(program_.TheInstance().Texts(), 801, {}, {});
    r.filterPattern = "*.cf";
    r.startFolder = ModelFolder();
    r.mustExist = true;
    const std::optional<std::string> path = program_.Picker()(this, r);
    if (path) {
      // The current shell's file name is kept before the reload. The parameters are rebuilt as
      // defaults, then the chosen model, then that shell on top, so the shell's values win over
      // the model's. With no shell before, LastFileLoaded is cleared after the model load.
      const std::string shell = program_.TheInstance().Params().LastFileLoaded;
      program_.TheInstance().Store().LoadDefaults();
      program_.TheInstance().Store().LoadParameterFile(CutAtNul(*path));
      if (!shell.empty()) {
        program_.TheInstance().Store().LoadParameterFile(shell);
      } else {
        program_.TheInstance().Params().LastFileLoaded.clear();
      }
      program_.TheInstance().Store().SaveParameterFile("", 0);
      RefreshLabels();
    }
    // EngineShowMainWindow follows a cancel as well as a load.
    EngineShowMainWindow(program_);
  });
}

// The four buttons only forward to the menu handlers, so both paths behave the same.
void FrmMain::btnEditThisShell_Click() {
  mnuViewOptions_Click();
}
void FrmMain::btnExit_Click() {
  mnuFileExit_Click();
}
void FrmMain::btnLoadShell_Click() {
  mnuFileOpen_Click();
}
void FrmMain::btnSaveThisShell_Click() {
  mnuFileSaveAs_Click();
}

void FrmMain::Form_Load() {
  RefreshLabels();
  // StopTimer also sets the lamp mode off; the window starts with the poll not running.
  StopTimer();
}

void FrmMain::Form_Unload() {
  // The flag makes unloading happen once; closeEvent also reads it to let the real close through.
  // This stop does not change the lamp mode.
  if (unloading_) return;
  unloading_ = true;
  tmrTimer_->stop();
  program_.CloseOtherWindows(this);
}

// RefreshLabels re-applies every caption from the texts now loaded. It also redraws the plan
// preview, sets the resource-ID check mark from the parameters and prepares the run constants. It
// runs after each change of language, options or shell, and ends by showing the connection state.
void FrmMain::RefreshLabels() {
  SetResourceCaption(program_.TheInstance().Texts(), mnuFile_->menuAction(), 200);
  SetResourceCaption(program_.TheInstance().Texts(), mnuFileOpen_, 201);
  SetResourceCaption(program_.TheInstance().Texts(), mnuFileSaveAs_, 202);
  SetResourceCaption(program_.TheInstance().Texts(), mnuFileSelectModel_, 203);
  SetResourceCaption(program_.TheInstance().Texts(), mnuFileExit_, 204);
  SetResourceCaption(program_.TheInstance().Texts(), mnuView_->menuAction(), 300);
  SetResourceCaption(program_.TheInstance().Texts(), mnuViewOptions_, 301);
  SetResourceCaption(program_.TheInstance().Texts(), mnuViewDefaultLanguage_, 302);
  SetResourceCaption(program_.TheInstance().Texts(), mnuViewSelectLanguage_, 303);
  SetResourceCaption(program_.TheInstance().Texts(), mnuViewSelectEnglish_, 304);
  SetResourceCaption(program_.TheInstance().Texts(), mnuViewShowResourceIDs_, 305);
  SetResourceCaption(program_.TheInstance().Texts(), mnuViewHistory_, 961);
  plnPreview_->ShowPlan(program_.TheInstance().Params());
  mnuViewShowResourceIDs_->setChecked(program_.TheInstance().Params().ShowResourceIds);
  EnginePrepareRunConstants(program_);
  // The diameter goes into caption 108 with a trailing space, so a diameter of 6 is passed as "6
  // ".
  SetResourceCaption(program_.TheInstance().Texts(), lblShellSize_, 108,
                     FormatGeneralNumber(program_.TheInstance().Params().ShellDiameter) + " ");
  SetResourceCaption(program_.TheInstance().Texts(), lblApplicationName_, 107,
                     program_.TheInstance().Params().ComPortTitle,
                     " " + program_.TheInstance().Params().Model);
  // An edited shell shows caption 110 in place of its file name.
  if (program_.TheInstance().Store().shellModified) {
    SetResourceCaption(program_.TheInstance().Texts(), lblShellName_, 110);
  } else {
    SetPlainCaption(lblShellName_,
                    Q(FileNamePart(CutAtNul(program_.TheInstance().Params().LastFileLoaded))));
  }
  SetResourceCaption(program_.TheInstance().Texts(), this, 100,
                     program_.TheInstance().Params().ComPortTitle);
  SetResourceCaption(program_.TheInstance().Texts(), btnSaveThisShell_, 101);
  SetResourceCaption(program_.TheInstance().Texts(), btnEditThisShell_, 102);
  SetResourceCaption(program_.TheInstance().Texts(), btnExit_, 103);
  SetResourceCaption(program_.TheInstance().Texts(), btnLoadShell_, 104);
  SetResourceCaption(program_.TheInstance().Texts(), btnStartBurnish_, 105);
  SetResourceCaption(program_.TheInstance().Texts(), btnFullRun_, 106);
  SetResourceCaption(program_.TheInstance().Texts(), lblShellSizeLabel_, 109);
  SetResourceCaption(program_.TheInstance().Texts(), lblCurrentShellLabel_, 111);
  SetResourceCaption(program_.TheInstance().Texts(), btnReconnect_, 901);
  SetResourceCaption(program_.TheInstance().Texts(), mnuFileReconnect_, 901);
  SetResourceCaption(program_.TheInstance().Texts(), lblLampsLabel_, 904);
  SetResourceCaption(program_.TheInstance().Texts(), lamps_[0], 606);
  SetResourceCaption(program_.TheInstance().Texts(), lamps_[1], 604);
  SetResourceCaption(program_.TheInstance().Texts(), lamps_[2], 603);
  SetResourceCaption(program_.TheInstance().Texts(), lamps_[3], 605);
  SetResourceCaption(program_.TheInstance().Texts(), lamps_[4], 607);
  ShowConnectionState();
}

void FrmMain::mnuViewOptions_Click() {
  RunWindowAction(program_, [this] {
    StopTimer();
    FrmOptions& options = program_.OptionsDialog();
    // The dialog is filled with the current values before it opens modally. The labels are
    // refreshed afterwards, however it was closed.
    options.IntializeData();
    options.exec();
    RefreshLabels();
    EngineShowMainWindow(program_);
  });
}

void FrmMain::mnuViewSelectLanguage_Click() {
  RunWindowAction(program_, [this] {
    StopTimer();
    FileDialogRequest r;
    r.title = DialogTitle(804);
    r.filterText = ComposedText(program_.TheInstance().Texts(), 818, {}, {});
    r.filterPattern = "*.lng";
    r.startFolder = program_.TheInstance().DataDirectory();
    r.mustExist = true;
    r.keepCurrentDirectory = true;
    // The translations that ship with the program are offered beside the data folder, and are
    // where the dialog opens while the data folder holds no language file of its own.
    if (const std::string shipped = ShippedLanguageFolder(); !shipped.empty()) {
      // With a shipped folder, both the data folder and the shipped folder are offered as places.
      r.places = {r.startFolder, shipped};
      if (!HoldsLanguageFile(r.startFolder)) r.startFolder = shipped;
    }
    // The dialog comes back until a file loads or the operator cancels.
    for (;;) {
      const std::optional<std::string> path = program_.Picker()(this, r);
      if (!path) break;
      // A return of 0 means the language loaded; only then are the parameters saved. Any other
      // return opens the dialog again.
      if (program_.TheInstance().Texts().LoadSelectedLanguage(CutAtNul(*path)) == 0) {
        program_.TheInstance().Store().SaveParameterFile("", 0);
        break;
      }
    }
    RefreshLabels();
    EngineShowMainWindow(program_);
  });
}

void FrmMain::mnuViewDefaultLanguage_Click() {
  RunWindowAction(program_, [this] {
    program_.TheInstance().Texts().LoadSelectedLanguage("");
    // Whatever the load does, RefreshLabels shows the texts now in place.
    RefreshLabels();
    EngineShowMainWindow(program_);
  });
}

void FrmMain::mnuViewSelectEnglish_Click() {
  RunWindowAction(program_, [this] {
    program_.TheInstance().Texts().ResetToEnglish();
    RefreshLabels();
    EngineShowMainWindow(program_);
  });
}

void FrmMain::mnuViewShowResourceIDs_Click() {
  RunWindowAction(program_, [this] {
    // The flag is flipped in the parameters; RefreshLabels then re-captions every control and sets
    // the check mark from it.
    program_.TheInstance().Params().ShowResourceIds =
        !program_.TheInstance().Params().ShowResourceIds;
    RefreshLabels();
    EngineShowMainWindow(program_);
  });
}

bool FrmMain::ConfirmLeavingEditedShell() {
  // An unedited shell leaves at once, without a question and without stopping the timer.
  if (!program_.TheInstance().Store().shellModified) return true;
  // leave starts false, so Cancel, or any answer other than Discard or a successful save, keeps
  // the program open.
  bool leave = false;
  RunWindowAction(program_, [this, &leave] {
    // No switch may start a run while the question is open.
    StopTimer();
    const MessageBoxResult answer = program_.TheInstance().WindowSys().ShowMessageBox(
        program_.TheInstance().MessageTitle(), ComposedText(program_.TheInstance().Texts(), 827),
        MessageBoxButtons::kSaveDiscardCancel);
    if (answer == MessageBoxResult::kDiscard) {
      leave = true;
    } else if (answer == MessageBoxResult::kSave) {
      // A save cancelled or failed keeps the program open with the values still there.
      leave = SaveShellAs();
    }
    // Only when staying does the window return to its normal state.
    if (!leave) EngineShowMainWindow(program_);
  });
  return leave;
}

void FrmMain::mnuFileExit_Click() {
  if (!ConfirmLeavingEditedShell()) return;
  // The controller is reset first (motors stopped, lamps off). When the line does not answer, the
  // error is reported and the program still ends: the operator must always be able to leave.
  RunWindowAction(program_, [this] { EnginePrepareController(program_); });
  // Form_Unload sets unloading_, so the window's own close is accepted afterwards, and it closes
  // the other windows before this one is hidden.
  Form_Unload();
  hide();
  EndMainWindow();
}

bool FrmMain::SaveShellAs() {
  FileDialogRequest r;
  r.save = true;
  // The dialog proposes the current shell's file name and hides the program's own files. A name
  // typed without an extension gets cfg, so "shell6" becomes "shell6.cfg".
  r.title = DialogTitle(803);
  r.filterText = ComposedText(program_.TheInstance().Texts(), 802, {}, {});
  r.filterPattern = "*.cfg;*.fin";
  r.startFolder = program_.TheInstance().DataDirectory();
  r.proposedName = FileNamePart(CutAtNul(program_.TheInstance().Params().LastFileLoaded));
  r.defaultSuffix = "cfg";
  r.promptOverwrite = true;
  r.hide = [this](const std::string& p) {
    return IsProgramOwnFile(p, program_.TheInstance().ExeNameUpper());
  };
  // The dialog comes back after a name that belongs to the program itself.
  for (;;) {
    const std::optional<std::string> chosen = program_.Picker()(this, r);
    if (!chosen) return false;
    const std::string path = WithDefaultSuffix(CutAtNul(*chosen), r.defaultSuffix);
    // A refused name is explained and the dialog opens again. Nothing is written for it.
    if (const std::string refusal = ShellSaveRefusal(program_.TheInstance().Texts(), path,
                                                     program_.TheInstance().ExeNameUpper());
        !refusal.empty()) {
      program_.TheInstance().WindowSys().ShowMessageBox(program_.TheInstance().MessageTitle(),
                                                        refusal, MessageBoxButtons::kOk);
      continue;
    }
    // A saved shell becomes the current shell (LastFileLoaded set, the edited mark cleared); a
    // failed save has shown its error report and leaves both as they were.
    program_.TheInstance().Store().SaveParameterFile(path, kShellBlock);
    program_.TheInstance().Store().SaveParameterFile("", 0);
    RefreshLabels();
    // Success is judged from the store's state after the save, not from a return value. It is true
    // only when the edited mark is clear and the current file is the path just chosen.
    return !program_.TheInstance().Store().shellModified &&
           program_.TheInstance().Params().LastFileLoaded == path;
  }
}

void FrmMain::mnuFileSaveAs_Click() {
  RunWindowAction(program_, [this] {
    StopTimer();
    // The result matters only to ConfirmLeavingEditedShell; here it is not used.
    SaveShellAs();
    EngineShowMainWindow(program_);
  });
}

void FrmMain::mnuFileOpen_Click() {
  RunWindowAction(program_, [this] {
    StopTimer();
    FileDialogRequest r;
    r.title = DialogTitle(804);
    r.filterText = ComposedText(program_.TheInstance().Texts(), 802, {}, {});
    r.filterPattern = "*.cfg;*.fin";
    r.startFolder = program_.TheInstance().DataDirectory();
    r.mustExist = true;
    r.hide = [this](const std::string& p) {
      return IsProgramOwnFile(p, program_.TheInstance().ExeNameUpper());
    };
    // The dialog comes back after a file that is not a shell: nothing of it is loaded, and the
    // current shell stays as it was.
    for (;;) {
      const std::optional<std::string> path = program_.Picker()(this, r);
      if (!path) break;
      const std::string name = CutAtNul(*path);
      if (const std::string refusal = ShellOpenRefusal(program_.TheInstance().Texts(), name,
                                                       program_.TheInstance().ExeNameUpper());
          !refusal.empty()) {
        program_.TheInstance().WindowSys().ShowMessageBox(program_.TheInstance().MessageTitle(),
                                                          refusal, MessageBoxButtons::kOk);
        continue;
      }
      // The file's values are loaded over the shell defaults, not over the previous shell's
      // values.
      program_.TheInstance().Store().LoadShellDefaults();
      program_.TheInstance().Store().LoadParameterFile(name);
      program_.TheInstance().Store().SaveParameterFile("", 0);
      RefreshLabels();
      break;
    }
    EngineShowMainWindow(program_);
  });
}

void FrmMain::closeEvent(QCloseEvent* event) {
  // Once unloading has begun, the close goes through.
  if (unloading_) {
    event->accept();
    return;
  }
  // The close box leaves as Exit does: the controller is reset (lamps off, motors stopped) before
  // the windows go.
  event->ignore();
  mnuFileExit_Click();
}

}  // namespace kova3::ui
