// A scripted machine for the run engine's logic tests: every call is recorded as text
// ("SetRunRate(-2737)"), results come from scripts, and a hook may act on any call. The run
// engine is handed it as its session's machine (run/run_session.h).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "machine/machine.h"

namespace kova3::testing {

struct FakeFacade {
  std::vector<std::string> calls;
  std::int32_t kind = 1;       // the board kind the machine answers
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

// The machine over Fake(); its queue figures are its own (Machine).
class FakeMachine final : public Machine {
 public:
  std::int32_t Kind() const override;
  std::int16_t SupportedMicroSteps(std::int16_t requested) const override;
  std::int32_t LastQueueCount() const override;
  void PauseMotors() override;
  void ResumeMotors() override;
  void StopMotors() override;
  void ResetBoard(ParameterSet& params) override;
  void SelectMotor(const std::string& m) override;
  void SetAddressMode(bool abs) override;
  void SetRequestedBinaryDeltaLocation(std::int32_t lDelta, std::int32_t lidWhich) override;
  void SetRunRate(std::int32_t r) override;
  void SetStopOKRate(std::int32_t r) override;
  void SetRampRate(std::int32_t r) override;
  std::int32_t ReportLimitSwitches() override;
  std::int32_t ReportLatchedData() override;
  std::int32_t ReportSlewSwitches() override;
  std::int32_t ReportNumericSingleValue(std::int32_t) override { return 0; }
  bool LastReadHadValue() const override { return true; }
  std::int32_t ReportPulsePolarities() override;
  void SetIOPorts(std::int32_t bits) override;
  void SetIOPortDirections() override;
  void EnableMotorPulses(std::int32_t reported_polarities) override;
  std::string ReportBoardConfiguration() override { return {}; }
  // The queue figures as a test sets them.
  void SetInUse(std::int16_t in_use) { SetQueueInUse(in_use); }

 protected:
  void QueueGo() override;
  std::int32_t Poll(std::int32_t lMaxWait, bool fWaitForRoom) override;
};

// The one fake machine of these tests.
FakeMachine& TheFakeMachine();

}  // namespace kova3::testing
