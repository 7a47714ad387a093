// frmMain: the operator's home between runs. Port and model, the current shell and its diameter,
// the run buttons, the shell actions, the File and View menus, and the 250 ms timer that polls the
// machine's switches while the window is idle.
#pragma once

#include <QMainWindow>
#include <array>
#include <memory>

#include "app/run_history.h"

class QLabel;
class QPushButton;
class QTimer;
class QMenu;
class QAction;

namespace kova3::ui {

class QtProgram;

class PlanPreviewWidget;

class FrmMain : public QMainWindow {
  Q_OBJECT
 public:
  // program: the Qt program whose window it is.
  explicit FrmMain(QtProgram& program, QWidget* parent = nullptr);
  ~FrmMain() override;

  // Operations other windows and the engine call.
  void btnFullRun_Click();
  void btnStartBurnish_Click();
  void StartTimer();
  void StopTimer();
  void TimerEvent();
  void mnuFileSelectModel_Click();
  void btnEditThisShell_Click();
  void btnExit_Click();
  void btnLoadShell_Click();
  void btnSaveThisShell_Click();
  void Form_Load();
  void Form_Unload();
  void RefreshLabels();
  void mnuViewOptions_Click();
  void mnuViewSelectLanguage_Click();
  void mnuViewDefaultLanguage_Click();
  void mnuViewSelectEnglish_Click();
  void mnuViewShowResourceIDs_Click();
  void mnuFileExit_Click();
  void mnuFileSaveAs_Click();
  void mnuFileOpen_Click();
  // Reopens the controller's port after the line was lost, without a restart.
  void mnuFileReconnect_Click();
  // The History window: the runs recorded in the data directory's history file.
  void mnuViewHistory_Click();

  // Where this instance's runs are recorded (history.sqlite in the data directory).
  RunHistory& History() { return *history_; }
  // A run record that could not be written is told to the operator once, after the run.
  void ReportHistoryProblem();

  // The status line, the run buttons, the Reconnect action and the lamps follow the contact with
  // the controller: with the line lost, the run buttons are disabled, the lamps shown dark and
  // the status line says which port and device went quiet.
  void ShowConnectionState();
  // The machine's lamps as the program last set them (LampMode), dark without contact.
  void ShowLamps();

  bool TimerBusy() const { return busy_; }
  QTimer* tmrTimer() const { return tmrTimer_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QtProgram& program_;
  std::string DialogTitle(int wordId) const;
  // The Save As dialog and the save: true when the shell was saved under a name.
  bool SaveShellAs();
  // With shell values edited and not saved: asks Save, Discard or Cancel. True when the program
  // may end (saved or discarded), false to stay.
  bool ConfirmLeavingEditedShell();

  bool busy_ = false;
  bool unloading_ = false;
  QTimer* tmrTimer_;
  QPushButton* btnSaveThisShell_;
  QPushButton* btnEditThisShell_;
  QPushButton* btnExit_;
  QPushButton* btnLoadShell_;
  QPushButton* btnStartBurnish_;
  QPushButton* btnFullRun_;
  QLabel* lblApplicationName_;
  QLabel* lblShellSize_;
  QLabel* lblShellSizeLabel_;
  QLabel* lblShellName_;
  QLabel* lblCurrentShellLabel_;
  QLabel* lblConnection_;
  QPushButton* btnReconnect_;
  QLabel* lblLampsLabel_;
  std::array<QLabel*, 5> lamps_{};  // START, PAUSE, STOP, BURNISH, ABORT
  QMenu* mnuFile_;
  QAction* mnuFileOpen_;
  QAction* mnuFileSaveAs_;
  QAction* mnuFileSelectModel_;
  QAction* mnuFileBar0_;
  std::array<QAction*, 3> mnuFileMRU_{};
  QAction* mnuFileBar1_;
  QAction* mnuFileExit_;
  QAction* mnuFileReconnect_;
  QMenu* mnuView_;
  QAction* mnuViewOptions_;
  QAction* mnuViewDefaultLanguage_;
  QAction* mnuViewSelectLanguage_;
  QAction* mnuViewSelectEnglish_;
  QAction* mnuViewShowResourceIDs_;
  QAction* mnuViewHistory_;
  PlanPreviewWidget* plnPreview_;  // the current shell's wrap pattern and totals
  std::unique_ptr<RunHistory> history_;
};

// The folder Select Model opens: the installed models folder beside the program
// (<prefix>/share/kova3/models), else the program's own folder.
std::string ModelFolder();
// The shipped language files beside the program (<prefix>/share/kova3/languages); "" when the
// program has none.
std::string ShippedLanguageFolder();

}  // namespace kova3::ui
