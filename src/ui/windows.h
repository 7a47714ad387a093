// The program's windows, each created on first use and kept for the life of the program, and the
// order in which they were opened (the main window's unload closes the others, newest first).
#pragma once

#include <QPointer>
#include <QWidget>
#include <vector>

namespace kova3 {
class Instance;
}

namespace kova3::ui {

// The instance whose windows these are: that of the Qt program alive (qt_program.h).
Instance& ProgramInstance();

class FrmMain;
class FrmOptions;
class FrmSplash;
class FrmRunStatus;
class FrmSwitchStatus;
class FrmHistory;

// The windows one Qt program has opened.
struct WindowRegistry {
  FrmMain* main = nullptr;
  FrmOptions* options = nullptr;
  FrmSplash* splash = nullptr;
  FrmRunStatus* runStatus = nullptr;
  FrmSwitchStatus* switchStatus = nullptr;
  FrmHistory* history = nullptr;
  std::vector<QPointer<QWidget>> opened;  // in the order of creation
};

FrmMain& MainWindow();
FrmOptions& OptionsDialog();
FrmSplash& Splash();
FrmRunStatus& RunStatus();
FrmSwitchStatus& SwitchStatus();
FrmHistory& HistoryWindow();

bool MainWindowExists();
bool SplashExists();

// Hides every other window that was opened, from the most recently opened one down to the second
// in the list of open windows (the first being the main window itself).
void CloseOtherWindows(QWidget* mainWindow);
// The main window is gone: no window is left, so the program ends (the event loop returns and the
// transport is released, closing the port and the log).
void EndMainWindow();

// Destroys every window (end of the program, or between tests).
void DestroyWindows();

}  // namespace kova3::ui
