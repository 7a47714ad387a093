#include "app/program_run.h"

#include "app/globals.h"
#include "common/window_system.h"

namespace kova3 {
namespace {

// The run pumps the window system the program has installed (the Qt one once the windows are up).
class InstalledWindowSystem final : public WindowSystem {
 public:
  bool DispatchPendingMessages(bool fAll) override {
    return Windows().DispatchPendingMessages(fAll);
  }
  MessageBoxResult ShowMessageBox(const std::string& title, const std::string& text,
                                  MessageBoxButtons buttons) override {
    return Windows().ShowMessageBox(title, text, buttons);
  }
};

}  // namespace

RunSession& ProgramRunSession() {
  static InstalledWindowSystem windows;
  static RunSession session(windows, ProgramLog());
  return session;
}

}  // namespace kova3
