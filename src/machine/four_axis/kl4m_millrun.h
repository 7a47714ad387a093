// KL4MMillrun: the driver of the four-axis firmware (motors W, X, Y, Z). Board types:
//   1  "KL4MMillrun" before version 5: "i" poll with short replies, two-byte binary deltas;
//   2  "KL4MFifoMillstep" before version 5: as type 1, with its own maximum rate (query -20);
//   3  either firmware at version 5 or later: "h" poll, text deltas, extended items, EEPROM.
// An operation the board's type lacks sends nothing and reports 0 (ReportTargetSpeed: 1).
#pragma once

#include <cstdint>
#include <string>

#include "machine/millrun_driver.h"

namespace kova3 {

// Builds on MillrunDriver, supplying the poll letter, the failure texts and the tracking of the
// last command through the protected hooks that MillrunDriver's IdleWait and SendQueuedCommand
// call.
class KL4MMillrun : public MillrunDriver {
 public:
  // Starting value of max_rate_.
  static constexpr std::int32_t kDefaultMaxRate = 46012;

  KL4MMillrun();

  // --- identity
  bool NewIdlePoll() const { return new_idle_poll_; }
  std::string ReportCopyRightText();
  std::string ReportFirmwareVersion();
  std::int32_t MaxRate();
  // Passes the value through unchanged; no range is applied.
  std::int32_t ValidateRate(std::int32_t lValue) const { return lValue; }
  // The letter of the last queued command, or "I" after an idle poll.
  const std::string& LastCommand() const { return last_command_; }

  // --- arcs
  void DrawArc(std::int32_t lRadius, std::int32_t lBeginAngleInDegroids, std::int32_t cSteps,
               std::int32_t cStepSize, std::int32_t cStopSteps);
  void DrawArcD(std::int32_t lRadius, double zBeginAngleInDegrees, double zDeltaAngleInDegrees,
                std::int32_t cSteps);

  // --- motion
  void GoToLocation(std::int32_t lW, std::int32_t lX, std::int32_t lY, std::int32_t lZ);
  void GoToLocationWithVectorLength(std::int32_t lW, std::int32_t lX, std::int32_t lY,
                                    std::int32_t lZ, std::int32_t lVectorLength);
  void SetRequestedBinaryDeltaLocation(std::int32_t lDelta, std::int32_t lidWhich);
  void SetRequestedLocation(std::int32_t lW, std::int32_t lX, std::int32_t lY, std::int32_t lZ);
  void SetRequestedWLocation(std::int32_t lW);
  void SetRequestedZLocation(std::int32_t lZ);

  // --- wait responses (the rest is MillrunDriver's)
  std::string PackedLastResponse() override;

  // --- pause, resume, stop
  void PauseNow(std::int32_t lPauseInMicroseconds);

  // --- outputs
  void QueueSetIOAndSDPorts(std::int32_t fsNewBitsIO0to7, std::int32_t fsNewSlewBits,
                            std::int32_t fsNewSDBits, std::int32_t fsExtendedBits);
  void QueueSetIOAndSDPortsLow(std::int32_t fsNewBitsIO0to7, std::int32_t fsNewSlewBits,
                               std::int32_t fsNewSDBits, std::int32_t fsExtendedBits);
  void QueueSetIOAndSDPortsHigh(std::int32_t fsNewBitsIO0to7, std::int32_t fsNewSlewBits,
                                std::int32_t fsNewSDBits, std::int32_t fsExtendedBits);
  void SetIOAndSDPorts(std::int32_t fsNewBitsIO0to7, std::int32_t fsNewSlewBits,
                       std::int32_t fsNewSDBits, std::int32_t fsExtendedBits);
  void SetIOAndSDPortsLow(std::int32_t fsNewBitsIO0to7, std::int32_t fsNewSlewBits,
                          std::int32_t fsNewSDBits, std::int32_t fsExtendedBits);
  void SetIOAndSDPortsHigh(std::int32_t fsNewBitsIO0to7, std::int32_t fsNewSlewBits,
                           std::int32_t fsNewSDBits, std::int32_t fsExtendedBits);
  void SetIOPorts(std::int32_t fsNewBitsIO0to7, std::int32_t fsNewSlewBits);
  void SetIOPortsRaw(std::int32_t fsNewBits);
  void SetIOPortsLow(std::int32_t fsNewBitsIO0to7, std::int32_t fsNewSlewBits);
  void SetIOPortsRawLow(std::int32_t fsNewBits);
  void SetIOPortsHigh(std::int32_t fsNewBitsIO0to7, std::int32_t fsNewSlewBits);
  void SetIOPortsRawHigh(std::int32_t fsNewBits);
  void SetIOPortDirections(std::int32_t fsNewDirections, std::int32_t fsNewSlewDirections);
  void SetIOPortDirectionsRaw(std::int32_t fsNewDirections);

  // --- reports
  std::int32_t ReportCurrentSpeed();
  std::int32_t ReportCurrentStepAction();
  std::int32_t ReportCurrentW();
  std::int32_t ReportCurrentZ();
  std::int32_t ReportIOPorts();
  std::int32_t ReportLatchedIOEvents();
  std::int32_t ReportMotorBacklash(const std::string& strWhichMotor);
  std::int32_t ReportRampRate();
  std::int32_t ReportRunRate();
  std::int32_t ReportSlewSwitches();
  std::int32_t ReportStopOKRate();
  std::int32_t ReportPendingLocation();
  std::int32_t ReportRequestScratchPad();
  std::int32_t ReportTargetPosition(const std::string& strWhichMotor);
  std::int32_t ReportTargetSpeed();
  std::int32_t ReportTTLValues();
  std::int32_t ReportQueueElementID();
  std::int32_t ReportQueueElementCommand();
  std::int32_t ReportQueueElementWordParameter();
  std::int32_t ReportQueueElementLongParameter1();
  std::int32_t ReportQueueElementLongParameter2();
  std::int32_t ReportQueueElementLongParameter3();
  std::int32_t ReportQueueElementLongParameter4();
  std::int32_t ReportQueueElementLongParameter5();
  std::int32_t ReportKL4MXItem(std::int32_t lidItem);

  // --- board
  void ResetBoard();
  void SendSPIData(std::int32_t cDataBits, std::int32_t idCSPort, std::int32_t lData);
  void SetDacRaw(std::int32_t idWhichDac, std::int32_t lDacRaw);
  void SetDac(std::int32_t idWhichDac, double zDac);

  // --- settings
  void SetCurrentCoordinates(std::int32_t lW, std::int32_t lX, std::int32_t lY, std::int32_t lZ);
  void SetEncoderCoordinates(std::int32_t lW, std::int32_t lX, std::int32_t lY, std::int32_t lZ);
  void SetInstantStopSensor(std::int32_t fsNewMode);
  void SetMotorBacklash(const std::string& strWhichMotor, std::int32_t lBacklash);
  void SetPulsePolarities(std::int32_t lPulsePolarities);
  void SetPulseWidth(std::int32_t lPulseWidth);
  void SetRateScaleFactor(std::int32_t lRateScaleFactor);
  void SetVerboseMode(std::int16_t sVerboseMode);

 protected:
  // IdleWait sends this letter as a command sequence at the start of each polling round, and again
  // when a failed poll is resent.
  std::string PollLetter() const override;
  // When true, IdleWait flushes the route after a reply that did not end normally, sends the poll
  // once more and decides on that second reply.
  bool ResendsFailedPoll() const override { return new_idle_poll_; }
  // Gates every extended MillrunDriver operation: when false they send nothing, and the reporting
  // ones (EEPromReadData, ReportAToDValue, ReportCurrentEncoderLocation) return 0.
  bool SendsExtendedCommands() override { return IsType3(); }
  // IdleWait raises its synch error with this text, given the packed reply or, when nothing was
  // read, the raw reply without line ends; BadReplyMessage covers an unknown state letter in a
  // reply that ended normally.
  std::string FailedPollMessage(const std::string& packed) const override;
  std::string BadReplyMessage() const override;
  // SendQueuedCommand calls this after reading the board's reply and before checking its status,
  // so the letter is recorded even when the reply ended badly.
  void AfterQueuedCommand(const std::string& strCmd) override { last_command_ = strCmd; }
  // IdleWait calls this after every poll write except the resend of a failed poll.
  void AfterPoll() override { last_command_ = "I"; }

 private:
  void CheckCopyright();
  std::int32_t CurrentBoardType();
  // Asks CurrentBoardType on every call, which is why neither this nor SendsExtendedCommands is
  // const.
  bool IsType3() { return CurrentBoardType() == 3; }
  void WaitOrTrap(const std::string& strWhereFrom);
  // The IO/slew/SD/extended word of the SetIOAndSDPorts family; raises on overflow.
  std::int32_t IOAndSDWord(std::int32_t io, std::int32_t slew, std::int32_t sd, std::int32_t ext,
                           std::string_view operation) const;
  std::int32_t ReportQueryOfType(std::int32_t lidWhich, std::int32_t other_types_answer);

  // Drives both NewIdlePoll and ResendsFailedPoll.
  bool new_idle_poll_ = false;
  std::int32_t max_rate_ = kDefaultMaxRate;
  // Starts as "I", the same value a poll leaves behind.
  std::string last_command_ = "I";
};

}  // namespace kova3
