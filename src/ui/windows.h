// The windows one Qt program has opened, and the order in which they were opened (the main
// window's unload closes the others, newest first). The program reaches them through its own
// accessors (QtProgram::MainWindow() ...).
#pragma once

#include <QPointer>
#include <QWidget>
#include <vector>

namespace kova3::ui {

class FrmMain;
class FrmOptions;
class FrmSplash;
class FrmRunStatus;
class FrmSwitchStatus;
class FrmHistory;

struct WindowRegistry {
  FrmMain* main = nullptr;
  FrmOptions* options = nullptr;
  FrmSplash* splash = nullptr;
  FrmRunStatus* runStatus = nullptr;
  FrmSwitchStatus* switchStatus = nullptr;
  FrmHistory* history = nullptr;
  std::vector<QPointer<QWidget>> opened;  // in the order of creation
};

// The main window is gone: no window is left, so the program ends (the event loop returns and the
// transport is released, closing the port and the log).
void EndMainWindow();

}  // namespace kova3::ui
