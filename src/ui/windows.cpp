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

// The window in slot, made on first use with its program (and parent).
template <typename T, typename... Args>
T& Make(WindowRegistry& r, T*& slot, Args&&... args) {
  if (slot == nullptr) {
    slot = new T(std::forward<Args>(args)...);
    r.opened.emplace_back(slot);
  }
  return *slot;
}

}  // namespace

FrmMain& QtProgram::MainWindow() {
  return Make(Registry(), Registry().main, *this);
}
FrmOptions& QtProgram::OptionsDialog() {
  // A child of the main window: it goes with it.
  return Make(Registry(), Registry().options, instance_, &MainWindow());
}
FrmSplash& QtProgram::Splash() {
  return Make(Registry(), Registry().splash, *this);
}
FrmRunStatus& QtProgram::RunStatus() {
  return Make(Registry(), Registry().runStatus, *this);
}
FrmSwitchStatus& QtProgram::SwitchStatus() {
  return Make(Registry(), Registry().switchStatus, *this);
}
FrmHistory& QtProgram::HistoryWindow() {
  return Make(Registry(), Registry().history, *this);
}

bool QtProgram::MainWindowExists() const {
  return Registry().main != nullptr;
}
bool QtProgram::SplashExists() const {
  return Registry().splash != nullptr;
}

void QtProgram::CloseOtherWindows(QWidget* mainWindow) {
  std::vector<QPointer<QWidget>> open = Registry().opened;
  std::reverse(open.begin(), open.end());
  for (QPointer<QWidget>& w : open) {
    if (w && w.data() != mainWindow) w->hide();
  }
}

void EndMainWindow() {
  QCoreApplication::exit(0);
}

void QtProgram::DestroyWindows() {
  WindowRegistry& r = Registry();
  std::vector<QPointer<QWidget>> open = r.opened;
  std::reverse(open.begin(), open.end());
  for (QPointer<QWidget>& w : open) {
    // The options dialog is a child of the main window and goes with it.
    if (w && w.data() != r.options) delete w.data();
  }
  r = WindowRegistry{};
}

}  // namespace kova3::ui
