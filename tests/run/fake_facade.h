// A scripted machine facade for the run engine's logic tests: every call is recorded as text
// ("SetRunRate(-2737)"), results come from scripts, and a hook may act on any call.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace kova3::testing {

struct FakeFacade {
  std::vector<std::string> calls;
  std::int32_t capacity = 15;  // free places of the idle board
  std::int32_t lastQueueCount = 15;
  std::deque<std::int32_t> idleWaitResults;  // then 0 (idle, every place free)
  std::int32_t latched = 0;
  std::int32_t limits = 0xFF;
  std::int32_t slew = 0xF;
  std::int32_t pulsePolarities = 0x12;
  // A board that, as the real one, answers every poll between PauseMotors and ResumeMotors with
  // the paused state (3), without using up idleWaitResults.
  bool reportsPause = false;
  bool paused = false;
  // Called after every recorded call with its text; may change the fields above or throw.
  std::function<void(const std::string&)> onCall;

  // The calls that move the machine: "R<rate>", "X<delta>", "Y<delta>", "G".
  std::vector<std::string> MotionCalls() const;
  void Reset() { *this = FakeFacade{}; }
};

FakeFacade& Fake();

}  // namespace kova3::testing
