#include "app/program_windows.h"

#include <cstdio>
#include <cstdlib>

namespace kova3 {
namespace {

class HeadlessProgramWindows final : public ProgramWindows {
 public:
  void ShowSplash() override {}
  void CloseSplash() override {}
  void SetScanningStatusMessage(const std::string& port) override {
    std::fprintf(stderr, "%s\n",
                 port.empty() ? "FAILED TO FIND BOARD" : ("Testing " + port).c_str());
  }
  void ShowPortsTried(const std::string& text) override {
    if (!text.empty()) std::fprintf(stderr, "%s\n", text.c_str());
  }
  void SetRetryOrAbortCaption(int) override {}
  void LoadMainWindow() override {}
  void SelectModel() override {}
  void EndProgram(int exitCode) override {
    std::fflush(nullptr);
    std::exit(exitCode);
  }
};

HeadlessProgramWindows& Headless() {
  static HeadlessProgramWindows headless;
  return headless;
}

ProgramWindows* g_windows = nullptr;

}  // namespace

ProgramWindows& ProgramUi() {
  return g_windows != nullptr ? *g_windows : Headless();
}

void InstallProgramWindows(ProgramWindows* windows) {
  g_windows = windows;
}

}  // namespace kova3
