// Recording fakes of the windows the run engine drives, and a window system whose pump runs a
// test's hook, the way a click or a switch reaches a running run in the real program.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/window_system.h"
#include "run/motion.h"
#include "run/run_windows.h"
#include "run/switch_lamps.h"

namespace kova3::testing {

// Keeps the last state of each control in maps keyed by control. A resource caption and a text
// exclude each other: setting one erases the other for that control.
class FakeRunStatus : public RunStatusWindow {
 public:
  void SetResourceCaption(RunStatusControl c, int id, const std::string& leader) override {
    captionIds[c] = id;
    leaders[c] = leader;
    // After a resource caption, Text() for this control returns empty until a new text is set.
    texts.erase(c);
    // The banner's and the title's changes, in order.
    if (c == RunStatusControl::kLblRunState && (banners.empty() || banners.back() != id)) {
      banners.push_back(id);
    }
    if (c == RunStatusControl::kForm && (titles.empty() || titles.back() != id)) {
      titles.push_back(id);
    }
  }
  void SetText(RunStatusControl c, const std::string& text) override {
    texts[c] = text;
    // Caption() then answers 0 for this control.
    captionIds.erase(c);
  }
  std::string Text(RunStatusControl c) const override {
    auto it = texts.find(c);
    // A control whose text was never set, or was replaced by a caption, reads as empty.
    return it == texts.end() ? std::string() : it->second;
  }
  void SetEnabled(RunStatusControl c, bool on) override { enabled[c] = on; }
  void SetVisible(RunStatusControl c, bool on) override { visibleControls[c] = on; }
  void SetChecked(RunStatusControl c, bool on) override { checked[c] = on; }
  void SetHeightTwips(int twips) override { height = twips; }
  void SetBackColour(RunStatusControl c, RgbColour colour) override { colours[c] = colour; }
  void SetPermille(RunStatusControl c, int value) override { permille[c] = value; }
  void Show() override { visible = true; }
  void Hide() override { visible = false; }
  bool IsVisible() const override { return visible; }
  void SetFocus() override {}
  void Refresh() override { ++refreshes; }

  int Caption(RunStatusControl c) const {
    auto it = captionIds.find(c);
    // A control with no caption, or whose caption was replaced by text, answers 0.
    return it == captionIds.end() ? 0 : it->second;
  }
  bool Enabled(RunStatusControl c) const {
    auto it = enabled.find(c);
    // A control never switched counts as enabled, matching the default of a real control.
    return it == enabled.end() || it->second;
  }

  std::map<RunStatusControl, int> captionIds;
  std::map<RunStatusControl, std::string> leaders;
  std::map<RunStatusControl, std::string> texts;
  std::map<RunStatusControl, bool> enabled;
  std::map<RunStatusControl, bool> visibleControls;
  std::map<RunStatusControl, bool> checked;
  std::map<RunStatusControl, RgbColour> colours;
  std::map<RunStatusControl, int> permille;
  std::vector<int> banners;
  std::vector<int> titles;
  int height = 0;
  bool visible = false;
  int refreshes = 0;
};

// Uses the same caption/text exclusivity as FakeRunStatus, but records no history of captions.
class FakeSwitchStatus : public SwitchStatusWindow {
 public:
  void SetResourceCaption(SwitchStatusControl c, int id, const std::string& leader) override {
    captionIds[c] = id;
    leaders[c] = leader;
    texts.erase(c);
  }
  void SetText(SwitchStatusControl c, const std::string& text) override {
    texts[c] = text;
    captionIds.erase(c);
  }
  void SetBackColour(SwitchStatusControl c, RgbColour colour) override { colours[c] = colour; }
  void Show() override {
    visible = true;
    // Counted on every Show, even when the window is already visible.
    ++shows;
  }
  void Hide() override { visible = false; }
  void Refresh() override { ++refreshes; }

  std::map<SwitchStatusControl, int> captionIds;
  std::map<SwitchStatusControl, std::string> leaders;
  std::map<SwitchStatusControl, std::string> texts;
  std::map<SwitchStatusControl, RgbColour> colours;
  bool visible = false;
  int shows = 0;
  int refreshes = 0;
};

// The main window: its StopTimer puts the lamps off as the real one does; its run buttons start
// runs directly.
class FakeMainWindow : public MainWindowControl {
 public:
  // Only the reference is kept, so the session must outlive this window.
  explicit FakeMainWindow(RunSession& session) : session_(session) {}

  void Show() override {
    visible = true;
    events.push_back("Show");
  }
  void Hide() override {
    visible = false;
    events.push_back("Hide");
  }
  bool IsVisible() const override { return visible; }
  void SetEnabled(bool on) override {
    enabled = on;
    events.push_back(on ? "Enable" : "Disable");
  }
  void SetFocus() override {}
  void Refresh() override {}
  void StartTimer() override {
    timerOn = true;
    events.push_back("StartTimer");
  }
  void StopTimer() override {
    timerOn = false;
    events.push_back("StopTimer");
    // Called after the event is recorded, so an events check sees "StopTimer" even if SetLampMode
    // throws.
    SetLampMode(session_, kLampsOff);
  }
  void FullRunAction() override {
    events.push_back("FullRun");
    // The event is recorded whether or not a hook is set; the hook's argument is false for a full
    // run and true for burnish.
    if (onRun) onRun(false);
  }
  void StartBurnishAction() override {
    events.push_back("Burnish");
    if (onRun) onRun(true);
  }

  std::function<void(bool burnish)> onRun;
  std::vector<std::string> events;
  bool visible = false;
  bool enabled = true;
  bool timerOn = false;

 private:
  RunSession& session_;
};

// Every pump runs the hook once: a test clicks, presses switches or checks state from there.
class FakePlanCheck : public PlanCheckWindow {
 public:
  void Show() override {
    visible = true;
    events.push_back("Show");
  }
  // Every percent is kept in call order, including repeated values.
  void SetPercent(int percent) override { percents.push_back(percent); }
  void Hide() override {
    visible = false;
    events.push_back("Hide");
  }

  bool visible = false;
  std::vector<std::string> events;
  std::vector<int> percents;
};

class PumpingWindowSystem : public WindowSystem {
 public:
  // Every call is counted, nested ones included. The hook runs only when not already inside it, so
  // run code that the hook drives and that pumps again does not re-enter the hook.
  bool DispatchPendingMessages(bool) override {
    ++pumps;
    if (onPump && !inPump) {
      inPump = true;
      // Clears inPump on scope exit, so a hook that throws does not block every later pump from
      // running the hook.
      struct Reset {
        bool& b;
        ~Reset() { b = false; }
      } reset{inPump};
      onPump();
    }
    // Returns the quit flag as it stands after the hook, so a hook can request the quit that this
    // same pump reports.
    return quitRequested;
  }
  MessageBoxResult ShowMessageBox(const std::string& title, const std::string& text,
                                  MessageBoxButtons) override {
    // Each box is recorded with its title and text, and answered OK whatever buttons were asked
    // for.
    boxes.push_back({title, text});
    return MessageBoxResult::kOk;
  }

  std::function<void()> onPump;
  bool quitRequested = false;  // as the program answers once it has been asked to end
  // Set only while onPump runs.
  bool inPump = false;
  int pumps = 0;
  std::vector<std::pair<std::string, std::string>> boxes;
};

}  // namespace kova3::testing
