// The few services of a window system that code outside the windows needs. The Qt program gives
// its implementation to the instance whose windows it shows; tests give recording fakes; without
// one, the headless window system pumps nothing and answers every message box with its first
// button.
#pragma once

#include <string>

namespace kova3 {

enum class MessageBoxButtons { kOk, kOkCancel, kAbortRetryIgnore, kSaveDiscardCancel };
enum class MessageBoxResult { kOk, kCancel, kAbort, kRetry, kIgnore, kSave, kDiscard };

class WindowSystem {
 public:
  virtual ~WindowSystem() = default;

  // Lets the window system handle pending events (clicks, timers, repaints). With fAll false at
  // most one event is handled. Returns true when the program has been asked to quit, in which case
  // nothing is handled.
  virtual bool DispatchPendingMessages(bool fAll) = 0;

  // A modal message box; title and text are UTF-8.
  virtual MessageBoxResult ShowMessageBox(const std::string& title, const std::string& text,
                                          MessageBoxButtons buttons) = 0;
};

// No windows: nothing to pump, and each message box goes to standard error and is answered with its
// first button.
class HeadlessWindowSystem final : public WindowSystem {
 public:
  bool DispatchPendingMessages(bool fAll) override;
  MessageBoxResult ShowMessageBox(const std::string& title, const std::string& text,
                                  MessageBoxButtons buttons) override;
};

}  // namespace kova3
