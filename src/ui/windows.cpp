#include "ui/windows.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWidget>
#include <algorithm>
#include <vector>

#include "ui/history_window.h"
#include "ui/main_window.h"
#include "ui/options_dialog.h"
#include "ui/qt_program.h"
#include "ui/run_status_window.h"
#include "ui/splash_window.h"
#include "ui/switch_status_window.h"

namespace kova3::ui {
namespace {

WindowRegistry& R() {
  return CurrentProgram().Windows();
}

template <typename T>
T& Make(T*& slot, QWidget* parent = nullptr) {
  if (slot == nullptr) {
    slot = new T(parent);
    R().opened.emplace_back(slot);
  }
  return *slot;
}

}  // namespace

Instance& ProgramInstance() {
  return CurrentProgram().TheInstance();
}

FrmMain& MainWindow() {
  return Make(R().main);
}
FrmOptions& OptionsDialog() {
  WindowRegistry& r = R();
  if (r.options == nullptr) {
    r.options = new FrmOptions(ProgramInstance(), &MainWindow());
    r.opened.emplace_back(r.options);
  }
  return *r.options;
}
FrmSplash& Splash() {
  return Make(R().splash);
}
FrmRunStatus& RunStatus() {
  return Make(R().runStatus);
}
FrmSwitchStatus& SwitchStatus() {
  return Make(R().switchStatus);
}
FrmHistory& HistoryWindow() {
  return Make(R().history);
}

bool MainWindowExists() {
  return R().main != nullptr;
}
bool SplashExists() {
  return R().splash != nullptr;
}

void CloseOtherWindows(QWidget* mainWindow) {
  std::vector<QPointer<QWidget>> open = R().opened;
  std::reverse(open.begin(), open.end());
  for (QPointer<QWidget>& w : open) {
    if (w && w.data() != mainWindow) w->hide();
  }
}

void EndMainWindow() {
  QCoreApplication::exit(0);
}

void DestroyWindows() {
  WindowRegistry& r = R();
  std::vector<QPointer<QWidget>> open = r.opened;
  std::reverse(open.begin(), open.end());
  for (QPointer<QWidget>& w : open) {
    // The options dialog is a child of the main window and goes with it.
    if (w && w.data() != r.options) delete w.data();
  }
  r = WindowRegistry{};
}

}  // namespace kova3::ui
