#include "run/switch_lamps.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <string>

#include "common/window_system.h"
#include "machine/machine.h"
#include "run/run_control.h"
#include "run/run_state.h"
#include "run/run_status.h"
#include "run/run_windows.h"

namespace kova3 {

namespace {

constexpr RgbColour kClosedColour{255, 128, 128};  // light red
constexpr RgbColour kOpenColour{128, 255, 128};    // light green

// Seconds since local midnight, with the fraction: the blink phase.
double SecondsSinceMidnight() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&t, &local);
  const double fraction =
      std::chrono::duration<double>(now.time_since_epoch()).count() - static_cast<double>(t);
  return local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + fraction;
}

struct SwitchLabel {
  std::int16_t bit;
  SwitchStatusControl label;
  void (*setCaption)(RunSession& s);
};

const SwitchLabel kSwitchLabels[] = {
    {kSwitchStart, SwitchStatusControl::kLblStart, &SetStartLabel},
    {kSwitchPause, SwitchStatusControl::kLblPause, &SetPauseLabel},
    {kSwitchStop, SwitchStatusControl::kLblStop, &SetStopLabel},
    {kSwitchBurnish, SwitchStatusControl::kLblBurnish, &SetBurnishLabel},
    {kSwitchAbort, SwitchStatusControl::kLblAbort, &SetAbortLabel},
};

// Puts the windows back as they were before the switch dialog came up; also when an error leaves
// the wait, so that the program stays usable.
void RestoreAfterSwitchDialog(RunSession& s) {
  s.ui.SwitchStatus().Hide();
  s.ui.RunStatus().SetEnabled(RunStatusControl::kForm, true);
  s.ui.MainWindow().SetEnabled(true);
  if (s.ui.RunStatus().IsVisible()) {
    s.ui.RunStatus().SetFocus();
    s.ui.RunStatus().Refresh();
  }
  if (s.ui.MainWindow().IsVisible()) {
    s.ui.MainWindow().SetFocus();
    s.ui.MainWindow().Refresh();
  }
}

// The limit inputs for the run's record, which is kept in English: "Limit inputs 2, 5".
std::string LimitInputsRecord(std::int16_t active) {
  std::string list;
  for (int bit = 0; bit < 8; ++bit) {
    if ((active & (1 << bit)) == 0) continue;
    list += (list.empty() ? "" : ", ") + std::to_string(bit);
  }
  return (list.find(',') == std::string::npos ? "Limit input " : "Limit inputs ") + list;
}

}  // namespace

std::int32_t LampWord(std::int16_t mode) {
  switch (mode) {
    case kLampsMainWindow:
      return kSwitchStart | kSwitchBurnish;
    case kLampsRunning:
      return kSwitchPause | kSwitchStop | kSwitchAbort;
    case kLampsPaused:
      return kSwitchStart | kSwitchStop | kSwitchAbort;
    case kLampsStopping:
      return kSwitchAbort;
    default:
      return 0;
  }
}

std::int16_t ReadSwitches(RunSession& s) {
  // A read whose reply carried no value (line noise in place of the answer) says nothing about
  // the switches: it would return the previous reply's value, and one noisy byte would abort the
  // run. It is taken as no news; the next read, 50 ms later, asks again.
  // The ABORT switch and the machine's guards come in as latched input events.
  const std::int32_t latched = s.MachineInUse().ReportLatchedData();
  if (s.MachineInUse().LastReadHadValue() && (latched & 0x3FF) != 0) {
    AbortRun(s, "ABORT switch or a guard input");
    s.switchWord = static_cast<std::int16_t>(s.switchWord | kSwitchAbort);
  }
  s.MachineInUse().SelectMotor("X");
  // Limit inputs read 1 when inactive: any 0 among the low eight bits is an active limit.
  const std::int32_t limits = s.MachineInUse().ReportLimitSwitches();
  if (s.MachineInUse().LastReadHadValue())
    s.limitInputsActive = static_cast<std::int16_t>(~limits & 0xFF);
  if (s.limitInputsActive != 0) {
    AbortRun(s, LimitInputsRecord(s.limitInputsActive));
    s.switchWord = static_cast<std::int16_t>(s.switchWord | kSwitchAbort);
  }
  // The switch inputs are active low: a closed switch reads 0.
  const std::int32_t slew = s.MachineInUse().ReportSlewSwitches();
  if (s.MachineInUse().LastReadHadValue())
    s.switchesClosed = static_cast<std::int16_t>(~slew & 0xF);
  s.switchWord = static_cast<std::int16_t>(s.switchWord | s.switchesClosed |
                                           (s.runState == kRunStateAborting ? kSwitchAbort : 0));
  return s.switchWord;
}

void SetLampMode(RunSession& s, std::int16_t mode) {
  s.lampMode = mode;
  s.MachineInUse().SetIOPorts(LampWord(mode));
}

void IdleSwitchPoll(RunSession& s) {
  s.switchWord = 0;
  SetLampMode(s, kLampsMainWindow);
  const std::int16_t w = ReadSwitches(s);
  if ((w & (kSwitchPause | kSwitchStop | kSwitchAbort)) != 0) {
    WaitForSwitchesOpen(s);
  } else if ((w & kSwitchStart) != 0) {
    s.ui.MainWindow().StopTimer();
    s.ui.MainWindow().FullRunAction();
  } else if ((w & kSwitchBurnish) != 0) {
    s.ui.MainWindow().StopTimer();
    s.ui.MainWindow().StartBurnishAction();
  }
}

void WaitForSwitchesOpen(RunSession& s) {
  s.switchWord = 0;
  std::int16_t previous = 0;
  bool shown = false;
  struct Guard {
    RunSession& s;
    bool& shown;
    bool done = false;
    ~Guard() {
      if (shown && !done) RestoreAfterSwitchDialog(s);
    }
  } guard{s, shown};
  std::int16_t previousLimits = 0;
  for (;;) {
    const std::int16_t w = ReadSwitches(s);
    if (w == 0) break;
    if (previous == 0) {
      shown = true;
      SwitchStatusLoadLabels(s);
      s.ui.SwitchStatus().Show();
      s.ui.RunStatus().SetEnabled(RunStatusControl::kForm, false);
      s.ui.MainWindow().SetEnabled(false);
      // Every label differs from this, so all five are drawn on the first pass.
      previous = static_cast<std::int16_t>(w ^ 0x1F);
      previousLimits = static_cast<std::int16_t>(~s.limitInputsActive);
    }
    // The ABORT box names the limit inputs that hold it, so it is drawn again when they change.
    const std::int16_t limits = (w & kSwitchAbort) != 0 ? s.limitInputsActive : std::int16_t{0};
    const std::int16_t changed =
        static_cast<std::int16_t>((w ^ previous) | (limits != previousLimits ? kSwitchAbort : 0));
    for (const SwitchLabel& label : kSwitchLabels) {
      if ((changed & label.bit) == 0) continue;
      // Each box keeps its switch's name; the colour tells closed from open.
      if (label.bit == kSwitchAbort) {
        SetAbortLabelWithLimits(s, limits);
      } else {
        label.setCaption(s);
      }
      s.ui.SwitchStatus().SetBackColour(label.label,
                                        (w & label.bit) != 0 ? kClosedColour : kOpenColour);
    }
    previousLimits = limits;
    if (changed != 0) s.ui.SwitchStatus().Refresh();
    // The closed switches' lamps blink half a second on, half a second off.
    const auto t = static_cast<long long>(std::floor(SecondsSinceMidnight() * 2));
    s.MachineInUse().SetIOPorts(t % 2 != 0 ? w : 0);
    previous = w;
    s.switchWord = 0;
    s.runState = kRunStateIdle;
    s.PumpWindows();
  }
  guard.done = true;
  if (shown) RestoreAfterSwitchDialog(s);
}

void CheckSwitchesOnReturn(RunSession& s) {
  SetLampMode(s, kLampsOff);
  s.switchWord = 0;
  s.MachineInUse().ReportLatchedData();  // clears the latched events
  if (ReadSwitches(s) != 0) WaitForSwitchesOpen(s);
}

}  // namespace kova3
