#include "ui/qt_program.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <QWidget>
#include <cstdio>
#include <exception>
#include <string>

#include "app/instance.h"
#include "app/program_windows.h"
#include "run/run_control.h"
#include "run/run_state.h"
#include "run/run_windows.h"
#include "ui/engine_calls.h"
#include "ui/main_window.h"
#include "ui/qt_run_windows.h"
#include "ui/qt_window_system.h"
#include "ui/splash_window.h"
#include "ui/windows.h"

namespace kova3::ui {
namespace {

class QtProgramWindows final : public ProgramWindows {
 public:
  explicit QtProgramWindows(QtProgram& program) : program_(program) {}
  void ShowSplash() override {
    FrmSplash& s = program_.Splash();
    s.show();
    s.raise();
    s.repaint();
    QCoreApplication::processEvents();
  }
  void CloseSplash() override {
    if (program_.SplashExists() && program_.Splash().isVisible()) program_.Splash().hide();
  }
  void SetScanningStatusMessage(const std::string& port) override {
    program_.Splash().SetScanningStatusMessage(port);
  }
  void ShowPortsTried(const std::string& text) override { program_.Splash().ShowPortsTried(text); }
  void SetRetryOrAbortCaption(int flag) override { program_.Splash().SetRetryOrAbortCaption(flag); }
  void LoadMainWindow() override { program_.MainWindow().Form_Load(); }
  void SelectModel() override { program_.MainWindow().mnuFileSelectModel_Click(); }
  void EndProgram(int exitCode) override {
    for (QWidget* w : QApplication::topLevelWidgets()) w->hide();
    if (const auto& ender = program_.ProcessEnder()) {
      ender(exitCode);
      return;
    }
    std::fflush(nullptr);
    // At once: the windows, the event loop and the static objects are left to the system, as the
    // transport and its log are already closed.
    ::_exit(exitCode);
  }

 private:
  QtProgram& program_;
};

// The one piece of process-wide state the program keeps: a signal handler can be handed nothing,
// so it writes to this pipe, whose reading end the event loop of the program watches.
int g_signalPipe[2] = {-1, -1};

void OnSignal(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
}

}  // namespace

struct QtProgram::Parts {
  explicit Parts(QtProgram& program) : programWindows(program), runWindows(program) {}
  QtWindowSystem windowSystem;
  QtProgramWindows programWindows;
  QtRunWindows runWindows;
  WindowRegistry windows;
  ActionState actions;
};

QtProgram::QtProgram(Instance& instance) : instance_(instance) {
  parts_ = std::make_unique<Parts>(*this);
  instance.SetWindowSystem(&parts_->windowSystem);
  instance.SetProgramUi(&parts_->programWindows);
  parts_->runWindows.Install();
  instance.SetExitHook([&instance] { instance.ExitProgram(); });
}

QtProgram::~QtProgram() {
  parts_->runWindows.Uninstall();
  instance_.SetProgramUi(nullptr);
  instance_.SetExitHook(nullptr);
  instance_.SetWindowSystem(nullptr);
  DestroyWindows();
  parts_.reset();
}

QtWindowSystem& QtProgram::WindowSystem() {
  return parts_->windowSystem;
}

WindowRegistry& QtProgram::Registry() {
  return parts_->windows;
}

const WindowRegistry& QtProgram::Registry() const {
  return parts_->windows;
}

ActionState& QtProgram::Actions() {
  return parts_->actions;
}

void InstallSignalHandlers(QtProgram& program) {
  Instance& instance = program.TheInstance();
  if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, qApp);
  QObject::connect(notifier, &QSocketNotifier::activated, qApp, [&program, &instance] {
    char byte;
    while (::read(g_signalPipe[0], &byte, 1) > 0) {
    }
    program.WindowSystem().RequestQuit();
    instance.LogLine("Ended by a signal");
    // In the middle of a run the controller is reset, as the Exit button does, so the machine
    // stops rather than running out its queue unattended. Events are handled only between two
    // exchanges with the board, so the line is free here. A line that does not answer is noted
    // and the program ends all the same. Between runs the machine stands still: the program just
    // closes its port and log, and sends nothing more.
    const bool runInProgress =
        instance.Run().runState != kRunStateIdle && instance.Run().ui.RunStatus().IsVisible();
    // The run's record is completed first: whatever the line does next, the program ends.
    if (instance.Run().runState != kRunStateIdle)
      EndRunRecordAtExit(instance.Run(), "Ended by a signal");
    if (runInProgress && instance.TheMachine() != nullptr) {
      try {
        PrepareController(instance.Run());
      } catch (const std::exception& e) {
        instance.LogLine(std::string("The controller did not answer the reset: ") + e.what());
      }
    }
    instance.ExitProgram();
  });
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &sa, nullptr);
  ::sigaction(SIGINT, &sa, nullptr);
}

}  // namespace kova3::ui
