// The windows the run engine drives (run/run_windows.h), carried out on the Qt windows.
#pragma once

#include <memory>

namespace kova3 {
class RunSession;
}

namespace kova3::ui {

class QtProgram;

// The run status, switch status, main window and plan check as the run engine sees them.
class QtRunWindows {
 public:
  // The windows of program, for the run session of its instance.
  explicit QtRunWindows(QtProgram& program);
  ~QtRunWindows();
  QtRunWindows(const QtRunWindows&) = delete;
  QtRunWindows& operator=(const QtRunWindows&) = delete;

  // Gives them to the run session; Uninstall takes them back (the headless defaults come back).
  void Install();
  void Uninstall();

 private:
  RunSession& run_;
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace kova3::ui
