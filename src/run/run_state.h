// The run state numbers, shared by the run engine, the run status window and the start-up port
// scan (which uses the session's state before any run as its stop signal: 1 while it scans, 2 to
// ask it to stop). The state itself is the session's (run_session.h).
#pragma once

#include <cstdint>

namespace kova3 {

inline constexpr std::int16_t kRunStateIdle = 0;      // no run in progress
inline constexpr std::int16_t kRunStateRunning = 1;   // the wrap plan is being queued
inline constexpr std::int16_t kRunStateAborting = 2;  // abort requested: no further moves are sent
inline constexpr std::int16_t kRunStatePaused = 3;    // the controller was told to pause
inline constexpr std::int16_t kRunStateStopping = 4;  // stop sequence queued, controller stopping

}  // namespace kova3
