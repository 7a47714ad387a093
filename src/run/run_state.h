// The run state number, shared by the run engine, the run status window and the start-up port scan
// (which uses it before any run as its stop signal: 1 while it scans, 2 to ask it to stop).
#pragma once

#include <cstdint>

namespace kova3 {

inline constexpr std::int16_t kRunStateIdle = 0;      // no run in progress
inline constexpr std::int16_t kRunStateRunning = 1;   // the wrap plan is being queued
inline constexpr std::int16_t kRunStateAborting = 2;  // abort requested: no further moves are sent
inline constexpr std::int16_t kRunStatePaused = 3;    // the controller was told to pause
inline constexpr std::int16_t kRunStateStopping = 4;  // stop sequence queued, controller stopping

// One of the five values above.
extern std::int16_t RunState;
// Running or Stopping: the state a restart returns to, saved when a pause is entered.
extern std::int16_t StateBeforePause;

}  // namespace kova3
