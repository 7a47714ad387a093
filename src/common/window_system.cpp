/*
 * The headless window system never reports a quit and handles no events. It writes each message
 * box's title and text to standard error and answers with the box's first button.
 */
#include "common/window_system.h"

#include <cstdio>

namespace kova3 {

bool HeadlessWindowSystem::DispatchPendingMessages(bool) {
  return false;
}

MessageBoxResult HeadlessWindowSystem::ShowMessageBox(const std::string& title,
                                                      const std::string& text,
                                                      MessageBoxButtons buttons) {
  std::fprintf(stderr, "[%s]\n%s\n", title.c_str(), text.c_str());
  switch (buttons) {
    case MessageBoxButtons::kOk:
    case MessageBoxButtons::kOkCancel:
      return MessageBoxResult::kOk;
    case MessageBoxButtons::kAbortRetryIgnore:
      return MessageBoxResult::kAbort;
    case MessageBoxButtons::kSaveDiscardCancel:
      return MessageBoxResult::kSave;
  }
  // Reached only for a value outside the four enumerators.
  return MessageBoxResult::kOk;
}

}  // namespace kova3
