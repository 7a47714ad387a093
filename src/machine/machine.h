// The machine as the rest of the program sees it: one controller board behind the operations the
// run engine and the application use, whatever firmware it runs. An adapter over each driver
// (four_axis_machine.h, two_axis_machine.h) maps these operations to its firmware; make_machine.h
// picks the adapter for the board the port scan accepted. The board facts the callers must not
// know (how a board takes its pulse polarities, which microsteps it can step in, where its lamp
// outputs sit) are answered here.
//
// The machine also keeps the two queue figures of the run engine: the free places of the idle
// board after a reset (QueueCapacity, recorded by the run's connection step) and the motion
// elements still queued (QueueInUse = QueueCapacity - LastQueueCount, refreshed after every
// GoToCurrentRequestedLocation, IdleWait and PollQueue that returns).
//
// Errors raised by a driver or the transport (kova3::KovaError) pass through unchanged.
#pragma once

#include <cstdint>
#include <string>

namespace kova3 {

struct ParameterSet;

// The kinds of board: the four-axis firmware family and the two-axis one.
inline constexpr std::int32_t kFourAxisBoard = 1;
inline constexpr std::int32_t kTwoAxisBoard = 2;

class Machine {
 public:
  virtual ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // --- the board
  virtual std::int32_t Kind() const = 0;  // kFourAxisBoard or kTwoAxisBoard
  bool IsFourAxis() const { return Kind() == kFourAxisBoard; }
  // The microsteps per step the board steps in for a requested count.
  virtual std::int16_t SupportedMicroSteps(std::int16_t requested) const = 0;

  // --- queue figures
  std::int16_t QueueCapacity() const { return queue_capacity_; }
  void SetQueueCapacity(std::int16_t capacity) { queue_capacity_ = capacity; }
  std::int16_t QueueInUse() const { return queue_in_use_; }

  // --- motion and queue
  void GoToCurrentRequestedLocation();           // queued "G"; refreshes QueueInUse
  std::int32_t IdleWait(std::int32_t lMaxWait);  // 0 idle, 1/2 moving with room, 3 paused,
                                                 // 4 stopped, -1 timed out; refreshes QueueInUse
  // One poll of the board (the idle wait's answer without its wait for room: a full queue answers
  // -1 at once); lMaxWait limits the reply as in IdleWait. Refreshes QueueInUse. The run engine's
  // wait loop paces these polls itself.
  std::int32_t PollQueue(std::int32_t lMaxWait);
  virtual std::int32_t LastQueueCount() const = 0;  // free places in the last wait response
  virtual void PauseMotors() = 0;
  virtual void ResumeMotors() = 0;
  virtual void StopMotors() = 0;
  // Restarts the board. The two-axis board rounds params.MicroStepsPerStep to what it supports
  // (in the parameter set itself) and is told its microstep size and motor current.
  virtual void ResetBoard(ParameterSet& params) = 0;
  virtual void SelectMotor(const std::string& strWhichMotor) = 0;
  virtual void SetAddressMode(bool fIsAbsolute) = 0;
  virtual void SetRequestedBinaryDeltaLocation(std::int32_t lDelta, std::int32_t lidWhich) = 0;
  virtual void SetRunRate(std::int32_t lRunRate) = 0;
  virtual void SetStopOKRate(std::int32_t lStopOKRate) = 0;
  virtual void SetRampRate(std::int32_t lRampRate) = 0;

  // --- inputs, as the four-axis board words them
  virtual std::int32_t ReportLimitSwitches() = 0;  // bit n: limit input n open
  virtual std::int32_t ReportLatchedData() = 0;    // non-zero in bits 0-9: an abort latched
  virtual std::int32_t ReportSlewSwitches() = 0;   // the operator switches, bits 0 to 3
  virtual std::int32_t ReportNumericSingleValue(std::int32_t lidWhich) = 0;
  virtual std::int32_t ReportPulsePolarities() = 0;
  // Whether the board's latest reply carried a value: false after a reply spoiled by line noise,
  // when the read before this returned an earlier reply's value.
  virtual bool LastReadHadValue() const = 0;

  // --- outputs and settings
  virtual void SetIOPorts(std::int32_t fsNewBits) = 0;  // bits 0 to 4 are the lamps
  virtual void SetIOPortDirections() = 0;
  // Lets the motors step, with the pulse polarities ReportPulsePolarities gave after the reset.
  virtual void EnableMotorPulses(std::int32_t reported_polarities) = 0;

  // --- board configuration (for the log)
  virtual std::string ReportBoardConfiguration() = 0;

 protected:
  Machine() = default;
  // The driver operations behind the three that refresh QueueInUse.
  virtual void QueueGo() = 0;
  virtual std::int32_t Poll(std::int32_t lMaxWait, bool fWaitForRoom) = 0;
  // QueueInUse from the free places the board reported last.
  void RefreshQueueInUse();
  void SetQueueInUse(std::int16_t in_use) { queue_in_use_ = in_use; }

 private:
  std::int16_t queue_capacity_ = 0;
  std::int16_t queue_in_use_ = 0;
};

}  // namespace kova3
