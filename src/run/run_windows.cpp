#include "run/run_windows.h"

namespace kova3 {
namespace {

class HeadlessRunStatus final : public RunStatusWindow {
 public:
  void SetResourceCaption(RunStatusControl, int, const std::string&) override {}
  void SetText(RunStatusControl control, const std::string& text) override {
    if (control == RunStatusControl::kEdtLayerIncreasePercent2) edit_ = text;
  }
  std::string Text(RunStatusControl control) const override {
    return control == RunStatusControl::kEdtLayerIncreasePercent2 ? edit_ : std::string();
  }
  void SetEnabled(RunStatusControl, bool) override {}
  void SetVisible(RunStatusControl, bool) override {}
  void SetChecked(RunStatusControl, bool) override {}
  void SetHeightTwips(int) override {}
  void SetBackColour(RunStatusControl, RgbColour) override {}
  void SetPermille(RunStatusControl, int) override {}
  void Show() override { visible_ = true; }
  void Hide() override { visible_ = false; }
  bool IsVisible() const override { return visible_; }
  void SetFocus() override {}
  void Refresh() override {}

 private:
  std::string edit_;
  bool visible_ = false;
};

class HeadlessSwitchStatus final : public SwitchStatusWindow {
 public:
  void SetResourceCaption(SwitchStatusControl, int, const std::string&) override {}
  void SetText(SwitchStatusControl, const std::string&) override {}
  void SetBackColour(SwitchStatusControl, RgbColour) override {}
  void Show() override {}
  void Hide() override {}
  void Refresh() override {}
};

class HeadlessMainWindow final : public MainWindowControl {
 public:
  void Show() override {}
  void Hide() override {}
  bool IsVisible() const override { return false; }
  void SetEnabled(bool) override {}
  void SetFocus() override {}
  void Refresh() override {}
  void StartTimer() override {}
  void StopTimer() override {}
  void FullRunAction() override {}
  void StartBurnishAction() override {}
};

class HeadlessPlanCheck final : public PlanCheckWindow {
 public:
  void Show() override {}
  void SetPercent(int) override {}
  void Hide() override {}
};

RunStatusWindow* g_runStatus = nullptr;
SwitchStatusWindow* g_switchStatus = nullptr;
MainWindowControl* g_mainWindow = nullptr;
PlanCheckWindow* g_planCheck = nullptr;

}  // namespace

RunStatusWindow& RunStatusUi() {
  static HeadlessRunStatus headless;
  return g_runStatus != nullptr ? *g_runStatus : headless;
}

SwitchStatusWindow& SwitchStatusUi() {
  static HeadlessSwitchStatus headless;
  return g_switchStatus != nullptr ? *g_switchStatus : headless;
}

MainWindowControl& MainWindowUi() {
  static HeadlessMainWindow headless;
  return g_mainWindow != nullptr ? *g_mainWindow : headless;
}

PlanCheckWindow& PlanCheckUi() {
  static HeadlessPlanCheck headless;
  return g_planCheck != nullptr ? *g_planCheck : headless;
}

void InstallRunStatusWindow(RunStatusWindow* window) {
  g_runStatus = window;
}
void InstallSwitchStatusWindow(SwitchStatusWindow* window) {
  g_switchStatus = window;
}
void InstallMainWindowControl(MainWindowControl* window) {
  g_mainWindow = window;
}

void InstallPlanCheckWindow(PlanCheckWindow* window) {
  g_planCheck = window;
}

}  // namespace kova3
