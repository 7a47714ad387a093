// The operator panel: five switches (START, PAUSE, STOP, BURNISH, ABORT) read through the
// controller's inputs into a latched bit set, and their lamps lit by phase through its outputs.
#pragma once

#include <cstdint>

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

extern std::int16_t SwitchWord;  // latched switch bits
// The switch inputs closed at the last ReadSwitches, not latched (START, PAUSE, STOP, BURNISH
// bits). Compared with the read before, it tells a press that begins from a switch held on.
extern std::int16_t SwitchesClosed;
extern std::int16_t LampMode;
// The limit inputs active at the last ReadSwitches, bit n for input n (the board's limit word
// reads 0 for an active input): the switch dialog names them in its ABORT box.
extern std::int16_t LimitInputsActive;

// The lamp output word of a phase (0 for an unknown one).
std::int32_t LampWord(std::int16_t mode);

// Polls the controller's latched events, limit inputs and switches; a latched event or an active
// limit input aborts a run and sets ABORT. Returns the updated SwitchWord.
std::int16_t ReadSwitches();
void SetLampMode(std::int16_t mode);
// The main window's 250 ms poll: START starts a full run, BURNISH a burnish pass, PAUSE, STOP or
// ABORT waits until they are released.
void IdleSwitchPoll();
// Returns when no switch is closed, showing the switch dialog (and blinking the closed switches'
// lamps) meanwhile. Every box of the dialog carries its switch's name, light red while the switch
// is closed and light green once it is open; an ABORT held by a limit input names the input.
void WaitForSwitchesOpen();
void CheckSwitchesOnReturn();

}  // namespace kova3
