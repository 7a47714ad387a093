// The operator panel: five switches (START, PAUSE, STOP, BURNISH, ABORT) read through the
// controller's inputs into a latched bit set, and their lamps lit by phase through its outputs.
#pragma once

#include <cstdint>

#include "run/run_session.h"

namespace kova3 {

inline constexpr std::int16_t kSwitchStart = 1;
inline constexpr std::int16_t kSwitchPause = 2;
inline constexpr std::int16_t kSwitchStop = 4;
inline constexpr std::int16_t kSwitchBurnish = 8;
inline constexpr std::int16_t kSwitchAbort = 16;

// Lamp phases.
inline constexpr std::int16_t kLampsOff = 0;
inline constexpr std::int16_t kLampsMainWindow = 2;
inline constexpr std::int16_t kLampsRunning = 3;
inline constexpr std::int16_t kLampsPaused = 4;
inline constexpr std::int16_t kLampsStopping = 5;

// The lamp output word of a phase (0 for an unknown one).
std::int32_t LampWord(std::int16_t mode);

// Polls the controller's latched events, limit inputs and switches; a latched event or an active
// limit input aborts a run and sets ABORT. Returns the session's updated switch word (what the
// panel reads is kept in the session, run_session.h).
std::int16_t ReadSwitches(RunSession& s);
void SetLampMode(RunSession& s, std::int16_t mode);
// The main window's 250 ms poll: START starts a full run, BURNISH a burnish pass, PAUSE, STOP or
// ABORT waits until they are released.
void IdleSwitchPoll(RunSession& s);
// Returns when no switch is closed, showing the switch dialog (and blinking the closed switches'
// lamps) meanwhile. Every box of the dialog carries its switch's name, light red while the switch
// is closed and light green once it is open; an ABORT held by a limit input names the input.
void WaitForSwitchesOpen(RunSession& s);
void CheckSwitchesOnReturn(RunSession& s);

}  // namespace kova3
