// The window-system seam in Qt: pending events are handled by QCoreApplication::processEvents and
// message boxes are QMessageBox.
#pragma once

#include "common/window_system.h"

namespace kova3::ui {

class QtWindowSystem final : public WindowSystem {
 public:
  bool DispatchPendingMessages(bool fAll) override;
  MessageBoxResult ShowMessageBox(const std::string& title, const std::string& text,
                                  MessageBoxButtons buttons) override;

  // Set once the program has been asked to end (a signal); pumping then does nothing more.
  void RequestQuit() { quitRequested_ = true; }
  bool QuitRequested() const { return quitRequested_; }

 private:
  bool quitRequested_ = false;
};

}  // namespace kova3::ui
