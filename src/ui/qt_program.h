// The Qt side of the program: the window-system services the core calls (message pumping, message
// boxes), the windows that start-up and the scan drive, the windows the run engine drives, and the
// clean end on SIGTERM/SIGINT.
#pragma once

#include <functional>
#include <memory>

#include "ui/file_dialogs.h"

namespace kova3 {
class Instance;
}

namespace kova3::ui {

class QtWindowSystem;
struct WindowRegistry;
struct ActionState;

// The windows of one instance and the services they give it, for as long as it lives: main()
// creates one beside the instance, after the QApplication; tests create their own. Creating it
// installs the Qt window system, the program windows and the run windows for instance (its
// windows, its end); destroying it removes them (the headless defaults come back) and destroys the
// windows, which must happen while Qt is still up.
class QtProgram {
 public:
  explicit QtProgram(Instance& instance);
  ~QtProgram();
  QtProgram(const QtProgram&) = delete;
  QtProgram& operator=(const QtProgram&) = delete;

  Instance& TheInstance() { return instance_; }
  QtWindowSystem& WindowSystem();
  WindowRegistry& Windows();
  ActionState& Actions();

  // What ends the process once ExitProgram has released everything. The program's default
  // flushes and ends the process at once; tests install one that records the end and returns.
  const std::function<void(int exitCode)>& ProcessEnder() const { return ender_; }
  void SetProcessEnder(std::function<void(int exitCode)> ender) { ender_ = std::move(ender); }

  // The picker of the open and save dialogs; empty for the standard dialog.
  const FilePicker& Picker() const { return picker_; }
  void SetPicker(FilePicker picker) { picker_ = std::move(picker); }

 private:
  struct Parts;
  Instance& instance_;
  std::function<void(int)> ender_;
  FilePicker picker_;
  std::unique_ptr<Parts> parts_;
};

// The Qt program alive now; the windows reach their instance and one another through it.
QtProgram& CurrentProgram();
QtProgram* CurrentProgramOrNull();

// Of the program alive now (nothing without one).
void SetProcessEnder(std::function<void(int exitCode)> ender);

// SIGTERM and SIGINT end the instance's program from the event loop: the port and the log are
// closed cleanly, and no file is being written at that moment (files are replaced atomically
// anyway).
void InstallSignalHandlers(Instance& instance);

}  // namespace kova3::ui
