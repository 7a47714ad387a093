#include "common/window_system.h"

#include <cstdio>

namespace kova3 {
namespace {

class HeadlessWindowSystem final : public WindowSystem {
 public:
  bool DispatchPendingMessages(bool) override { return false; }
  MessageBoxResult ShowMessageBox(const std::string& title, const std::string& text,
                                  MessageBoxButtons buttons) override {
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
    return MessageBoxResult::kOk;
  }
};

HeadlessWindowSystem& Headless() {
  static HeadlessWindowSystem headless;
  return headless;
}

WindowSystem* g_installed = nullptr;

}  // namespace

WindowSystem& Windows() {
  return g_installed != nullptr ? *g_installed : Headless();
}

void InstallWindowSystem(WindowSystem* ws) {
  g_installed = ws;
}

}  // namespace kova3
