// The windows the run engine drives, seen from the engine: the run status window (frmRunStatus),
// the switch status dialog (frmSwitchStatus) and the main window's show/hide/focus and switch-poll
// timer. The engine owns what the windows do (which caption, which button state, when); the
// windows only carry it out on their controls. The program hands its windows to the run session
// (RunWindows below, run_session.h) at start-up; tests hand it recording fakes. Until then headless
// ones do nothing (a main window that reports itself hidden).
//
// What the windows call back into the engine when the operator acts is in run_status.h and
// switch_status.h.
#pragma once

#include <memory>
#include <string>

namespace kova3 {

struct RgbColour {
  int red = 0;
  int green = 0;
  int blue = 0;
  friend bool operator==(const RgbColour&, const RgbColour&) = default;
};

// Controls of frmRunStatus, by the names the program gives them.
enum class RunStatusControl {
  kForm,                      // the window itself (caption; enabled state)
  kFrame1,                    // "Dynamic Controls": holds the three below
  kEdtLayerIncreasePercent2,  // text box: per-layer increase in percent
  kLabel1,                    // "% increase per layer:"
  kBtnSetPercentIncrease,     // "Set % Increase"
  kBtnAbort,                  // Abort Run / Aborting... / Load New Shell
  kBtnPauseOrRestart,         // Pause / Restart
  kChkShowAsMeters,
  kChkAutoCloseRun,
  kLblElapsedTimeLbl,
  kLblElapsedTime,
  kLblTapeUnits,
  kLblStepTotal,
  kLblQueuingLayerLabel,
  kLblLayerTotal,
  kLblWrapLabel,
  kLblWrapValue,
  kLblCurrentShellLabel,
  kLblShellName,
  // The run's state and progress.
  kLblRunState,       // banner: RUNNING, PAUSED, STOPPING, ABORTED, FINISHED, in its colour
  kLblTimePausedLbl,  // "Time Paused:"
  kLblTimePaused,     // time paused, h:mm:ss (the elapsed time counts only the time running)
  kLblLayerProgress,  // "Layer n of N"
  kLblWrapProgress,   // "Wrap m of M"
  kPrgMotion,         // share of the plan's motion time the board has executed
  kLblTimeLeftLbl,    // "Time Left:"
  kLblTimeLeft,       // the plan's motion time not yet executed, h:mm:ss
};

class RunStatusWindow {
 public:
  virtual ~RunStatusWindow() = default;

  // Caption of a control (or of the window, kForm) from the dictionaries by resource ID, with
  // leader in front (the window caption's leader is ComPortTitle); repaints the control.
  virtual void SetResourceCaption(RunStatusControl control, int resourceId,
                                  const std::string& leader) = 0;
  // Plain text: the figures, the shell name, the text box.
  virtual void SetText(RunStatusControl control, const std::string& text) = 0;
  // The text box's text (kEdtLayerIncreasePercent2).
  virtual std::string Text(RunStatusControl control) const = 0;
  virtual void SetEnabled(RunStatusControl control, bool enabled) = 0;
  virtual void SetVisible(RunStatusControl control, bool visible) = 0;
  // Sets a check box without running its click action.
  virtual void SetChecked(RunStatusControl control, bool checked) = 0;
  // Window height and scale height in twips (1/1440 inch).
  virtual void SetHeightTwips(int twips) = 0;
  virtual void SetBackColour(RunStatusControl control, RgbColour colour) = 0;
  // A progress bar's value in thousandths (kPrgMotion).
  virtual void SetPermille(RunStatusControl control, int permille) = 0;

  virtual void Show() = 0;  // not modal
  virtual void Hide() = 0;
  virtual bool IsVisible() const = 0;
  virtual void SetFocus() = 0;
  virtual void Refresh() = 0;  // repaint now
};

// Controls of frmSwitchStatus.
enum class SwitchStatusControl {
  kForm,             // the window caption
  kFrmOpenSwitches,  // the frame
  kCancelButton,     // "E&xit Program"
  kLblStop,
  kLblPause,
  kLblBurnish,
  kLblStart,
  kLblAbort,
  kLblSwitchesClosedLabel,
};

class SwitchStatusWindow {
 public:
  virtual ~SwitchStatusWindow() = default;

  virtual void SetResourceCaption(SwitchStatusControl control, int resourceId,
                                  const std::string& leader) = 0;
  virtual void SetText(SwitchStatusControl control, const std::string& text) = 0;
  virtual void SetBackColour(SwitchStatusControl control, RgbColour colour) = 0;
  virtual void Show() = 0;  // not modal
  virtual void Hide() = 0;
  virtual void Refresh() = 0;
};

// What the engine needs of the main window (frmMain).
class MainWindowControl {
 public:
  virtual ~MainWindowControl() = default;

  virtual void Show() = 0;  // not modal
  virtual void Hide() = 0;
  virtual bool IsVisible() const = 0;
  virtual void SetEnabled(bool enabled) = 0;
  virtual void SetFocus() = 0;
  virtual void Refresh() = 0;
  // The 250 ms switch-poll timer. StopTimer also puts the lamps to mode 0 (SetLampMode(0),
  // switch_lamps.h), as the main window's own StopTimer does.
  virtual void StartTimer() = 0;
  virtual void StopTimer() = 0;
  // The actions of the main window's "Start Full &Run" and burnish buttons, run as the window runs
  // them (StartRun(false) / StartRun(true) inside the window's event boundary).
  virtual void FullRunAction() = 0;
  virtual void StartBurnishAction() = 0;
};

// The indicator of a long check before a run (the walk of a large plan): how far the walk has come,
// and a Cancel (its close box too) that calls CancelRunCheck (run_control.h). It is shown only once
// the walk has taken a while, and holds the other windows' input while it is up.
class PlanCheckWindow {
 public:
  virtual ~PlanCheckWindow() = default;
  virtual void Show() = 0;
  virtual void SetPercent(int percent) = 0;
  virtual void Hide() = 0;
};

// The four windows of a run session. The windows set are not owned; nullptr puts the headless one
// back.
class RunWindows {
 public:
  RunWindows();
  ~RunWindows();
  RunWindows(const RunWindows&) = delete;
  RunWindows& operator=(const RunWindows&) = delete;

  RunStatusWindow& RunStatus() const { return *runStatus_; }
  SwitchStatusWindow& SwitchStatus() const { return *switchStatus_; }
  MainWindowControl& MainWindow() const { return *mainWindow_; }
  PlanCheckWindow& PlanCheck() const { return *planCheck_; }

  void SetRunStatus(RunStatusWindow* window);
  void SetSwitchStatus(SwitchStatusWindow* window);
  void SetMainWindow(MainWindowControl* window);
  void SetPlanCheck(PlanCheckWindow* window);

 private:
  struct Headless;
  std::unique_ptr<Headless> headless_;
  RunStatusWindow* runStatus_;
  SwitchStatusWindow* switchStatus_;
  MainWindowControl* mainWindow_;
  PlanCheckWindow* planCheck_;
};

}  // namespace kova3
