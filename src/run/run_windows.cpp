/*
 * Gives the run session four windows that it can always call, even when the program has not handed
 * it real ones. RunWindows points each accessor either at a window set from outside, which it does
 * not own, or at a do-nothing object kept in its own Headless bundle. Setting nullptr points the
 * accessor back at that bundle, so none of the four pointers is ever null.
 */
#include "run/run_windows.h"

namespace kova3 {
namespace {

class HeadlessRunStatus final : public RunStatusWindow {
 public:
  void SetResourceCaption(RunStatusControl, int, const std::string&) override {}
  // Only the percent text box keeps what is written to it, so Text hands it back; every other
  // control reads as empty.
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
  // Show and Hide record visibility, so IsVisible answers the way a real window would.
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
  // Always reports hidden, so RestoreAfterSwitchDialog skips focusing and repainting a main window
  // that was never set.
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

}  // namespace

struct RunWindows::Headless {
  HeadlessRunStatus runStatus;
  HeadlessSwitchStatus switchStatus;
  HeadlessMainWindow mainWindow;
  HeadlessPlanCheck planCheck;
};

// headless_ is declared before the four pointers, so it is built first and its members' addresses
// are valid when the pointers take them.
RunWindows::RunWindows()
    : headless_(std::make_unique<Headless>()),
      runStatus_(&headless_->runStatus),
      switchStatus_(&headless_->switchStatus),
      mainWindow_(&headless_->mainWindow),
      planCheck_(&headless_->planCheck) {}

RunWindows::~RunWindows() = default;

void RunWindows::SetRunStatus(RunStatusWindow* window) {
  // A null argument falls back to the headless window, so RunStatus() never dereferences null.
  runStatus_ = window != nullptr ? window : &headless_->runStatus;
}
void RunWindows::SetSwitchStatus(SwitchStatusWindow* window) {
  switchStatus_ = window != nullptr ? window : &headless_->switchStatus;
}
void RunWindows::SetMainWindow(MainWindowControl* window) {
  mainWindow_ = window != nullptr ? window : &headless_->mainWindow;
}
void RunWindows::SetPlanCheck(PlanCheckWindow* window) {
  planCheck_ = window != nullptr ? window : &headless_->planCheck;
}

}  // namespace kova3
