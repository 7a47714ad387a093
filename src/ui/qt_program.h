// The Qt side of the program: the window-system services the core calls (message pumping, message
// boxes), the windows that start-up and the scan drive, the windows the run engine drives, and the
// clean end on SIGTERM/SIGINT.
#pragma once

#include <functional>
#include <memory>

#include "ui/file_dialogs.h"

class QWidget;

namespace kova3 {
class Instance;
}

namespace kova3::ui {

class QtWindowSystem;
struct WindowRegistry;
struct ActionState;
class FrmMain;
class FrmOptions;
class FrmSplash;
class FrmRunStatus;
class FrmSwitchStatus;
class FrmHistory;

// The windows of one instance and the services they give it, for as long as it lives: main()
// creates one beside the instance, after the QApplication; tests create their own. Creating it
// gives instance the Qt window system, the program windows and the run windows (its windows, its
// end); destroying it takes them back (the headless ones come back) and destroys the
// windows, which must happen while Qt is still up. Each window is made with the program it
// belongs to and reaches its instance and the other windows through it.
class QtProgram {
 public:
  explicit QtProgram(Instance& instance);
  ~QtProgram();
  QtProgram(const QtProgram&) = delete;
  QtProgram& operator=(const QtProgram&) = delete;

  Instance& TheInstance() { return instance_; }
  QtWindowSystem& WindowSystem();
  ActionState& Actions();

  // The program's windows, each made on first use and kept until the program ends (windows.cpp).
  FrmMain& MainWindow();
  FrmOptions& OptionsDialog();
  FrmSplash& Splash();
  FrmRunStatus& RunStatus();
  FrmSwitchStatus& SwitchStatus();
  FrmHistory& HistoryWindow();
  bool MainWindowExists() const;
  bool SplashExists() const;
  // Hides every other window that was opened, from the most recently opened one down to the
  // second in the list of open windows (the first being the main window itself).
  void CloseOtherWindows(QWidget* mainWindow);
  // Destroys every window (the end of the program).
  void DestroyWindows();

  // What ends the process once ExitProgram has released everything. The program's default
  // flushes and ends the process at once; tests install one that records the end and returns.
  const std::function<void(int exitCode)>& ProcessEnder() const { return ender_; }
  void SetProcessEnder(std::function<void(int exitCode)> ender) { ender_ = std::move(ender); }

  // The picker of the open and save dialogs: the standard dialog unless one is set; an empty
  // picker restores the standard dialog.
  const FilePicker& Picker() const { return picker_ ? picker_ : StandardFilePicker(); }
  void SetPicker(FilePicker picker) { picker_ = std::move(picker); }

 private:
  struct Parts;
  WindowRegistry& Registry();
  const WindowRegistry& Registry() const;
  Instance& instance_;
  std::function<void(int)> ender_;
  FilePicker picker_;
  std::unique_ptr<Parts> parts_;
};

// SIGTERM and SIGINT end the program's instance from the event loop: the port and the log are
// closed cleanly, and no file is being written at that moment (files are replaced atomically
// anyway).
void InstallSignalHandlers(QtProgram& program);

}  // namespace kova3::ui
