// The windows that start-up, the port scan and the shut-down drive: the splash window with its scan
// status, the main window's creation and its Select Model action, and the end of the program. The
// Qt program gives the instance its windows; tests give it recording fakes. Without any, the
// headless ones write the scan status to standard error and end the process on EndProgram.
#pragma once

#include <string>

namespace kova3 {

class ProgramWindows {
 public:
  virtual ~ProgramWindows() = default;

  // Shows the splash window without blocking and repaints it at once.
  virtual void ShowSplash() = 0;
  // Hides and unloads the splash window when it is visible.
  virtual void CloseSplash() = 0;
  // "Testing" + " " + port, or "FAILED TO FIND BOARD" for an empty port; repaints at once.
  virtual void SetScanningStatusMessage(const std::string& port) = 0;
  // The ports a failed scan tried and why each held no controller (PortsTriedText, several lines);
  // empty hides the list.
  virtual void ShowPortsTried(const std::string& text) { (void)text; }
  // "&Abort" for flag 0, "&Retry" otherwise.
  virtual void SetRetryOrAbortCaption(int flag) = 0;
  // Creates the main window on first use and runs its load (captions, labels, timer stopped).
  virtual void LoadMainWindow() = 0;
  // The main window's Select Model action.
  virtual void SelectModel() = 0;
  // Closes every window and ends the process; does not return in the real program.
  virtual void EndProgram(int exitCode) = 0;
};

class HeadlessProgramWindows final : public ProgramWindows {
 public:
  void ShowSplash() override {}
  void CloseSplash() override {}
  void SetScanningStatusMessage(const std::string& port) override;
  void ShowPortsTried(const std::string& text) override;
  void SetRetryOrAbortCaption(int) override {}
  void LoadMainWindow() override {}
  void SelectModel() override {}
  void EndProgram(int exitCode) override;
};

}  // namespace kova3
