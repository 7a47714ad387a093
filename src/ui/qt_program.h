// The Qt side of the program: the window-system services the core calls (message pumping, message
// boxes), the windows that start-up and the scan drive, the windows the run engine drives, and the
// clean end on SIGTERM/SIGINT.
#pragma once

#include <functional>

namespace kova3 {
class Instance;
}

namespace kova3::ui {

// Installs the Qt window system, program windows and run windows for instance (its windows, its
// end). A QApplication must exist.
void InstallQtProgram(Instance& instance);
// Removes them again (the headless defaults come back) and destroys the windows.
void UninstallQtProgram();

// What ends the process once ExitProgram has released everything. The program's default flushes
// and ends the process at once; tests install one that records the end and returns.
void SetProcessEnder(std::function<void(int exitCode)> ender);

// SIGTERM and SIGINT end the instance's program from the event loop: the port and the log are
// closed cleanly, and no file is being written at that moment (files are replaced atomically
// anyway).
void InstallSignalHandlers(Instance& instance);

}  // namespace kova3::ui
