// Millrun2D: the driver of the two-axis firmware (motors X and Y). Board types: 1
// "dsPicMillrun2D", 2 "TZ2K20Millrun". Built like KL4MMillrun, with these differences:
//   - motor selection "X" 1, "Y" 2, "B" 3 with the letter "B"; relays "D"/"U"/"C";
//   - no board-type gating: every command is sent (the board answers what it knows);
//   - the poll is always "h"; wait replies are not completed, and "D" means in motion;
//   - motor currents go to the board as DAC counts; the microstep size goes before "!".
#pragma once

#include <cstdint>
#include <string>

#include "machine/millrun_driver.h"

namespace kova3 {

// The two-axis board only knows full, half, quarter, eighth and sixteenth steps: a requested
// microstep count becomes the largest of 16, 8, 4, 2 and 1 not above it (1 below 2).
inline std::int16_t TwoAxisMicroSteps(std::int16_t requested) {
  for (const std::int16_t supported : {16, 8, 4, 2}) {
    if (requested >= supported) return supported;
  }
  return 1;
}

class Millrun2D : public MillrunDriver {
 public:
  Millrun2D();

  // --- identity
  std::string ReportCopyRightText();
  std::string ReportFirmwareVersion();
  std::int32_t MaxRate();

  // --- arcs (angles in millionths of a degree)
  void DrawArc(std::int32_t lRadius, std::int32_t lBeginAngleInMicroDegrees,
               std::int32_t lDeltaAngleInMicroDegrees, std::int32_t cSteps);
  void DrawArcD(std::int32_t lRadius, double zBeginAngleInDegrees, double zDeltaAngleInDegrees,
                std::int32_t cSteps);

  // --- motion
  void GoToLocation(std::int32_t lX, std::int32_t lY);
  void GoToLocationWithVectorLength(std::int32_t lX, std::int32_t lY, std::int32_t lVectorLength);
  void SetRequestedLocation(std::int32_t lX, std::int32_t lY);

  // --- wait responses (the rest is MillrunDriver's)
  std::string PackedLastResponse() override;

  // --- pause, restart, stop
  void PauseNow(std::int32_t lPauseInMicroseconds);
  void RequestMotorPause();
  void RequestMotorQuit();
  void RequestMotorRestart();

  // --- outputs
  void QueueSetIOPortsHigh(std::int32_t lRelayBits);
  void QueueSetIOPortsLow(std::int32_t lRelayBits);
  void QueueSetIOPorts(std::int32_t lRelayBits);
  void SetIOPortsHigh(std::int32_t lRelayBits);
  void SetIOPortsLow(std::int32_t lRelayBits);
  void SetIOPorts(std::int32_t lRelayBits);

  // --- reports
  std::int32_t ReportMicrostepSize();
  std::int32_t ReportMotorBacklash(const std::string& strWhichMotor);
  std::int16_t ReportQueueElementCurrentExecutionID();
  std::int16_t ReportQueueElementID();
  std::int16_t ReportQueueElementCommand();
  std::int16_t ReportQueueElementWordParameter();
  std::int32_t ReportQueueElementLongParameter1();
  std::int32_t ReportQueueElementLongParameter2();
  std::int32_t ReportQueueElementLongParameter3();
  std::int32_t ReportTTLValues();

  // --- board
  void ResetBoard(std::int16_t sMicrostepSize);
  // Amperes to the board's DAC counts: 0 for no current, otherwise 1 to the DAC maximum.
  std::int16_t CalculateDacFromMotorCurrent(double zCurrent) const;
  void SetCurrentWhenMotorIdle(const std::string& strWhichMotor, double zCurrent);
  void SetCurrentWhenMotorInMotion(const std::string& strWhichMotor, double zCurrent);

  // --- settings
  void SetCurrentCoordinates(std::int32_t lX, std::int32_t lY);
  void SetEncoderCoordinates(std::int32_t lX, std::int32_t lY);
  void SetMotorBacklash(const std::string& strWhichMotor, std::int32_t lBacklash);
  void SetVerboseMode(std::int16_t sVerboseMode);
  void SetWindingUpdateMode(const std::string& strWhichMotor, std::int32_t lUpdateMode);

 protected:
  std::string PollLetter() const override { return "h"; }
  bool ResendsFailedPoll() const override { return true; }
  // No board-type gating: every command is sent (the board answers what it knows).
  bool SendsExtendedCommands() override { return true; }
  std::string FailedPollMessage(const std::string& packed) const override;
  std::string BadReplyMessage() const override;
  void BeforeQueuedCommand() override { SelectThisBoard(); }

 private:
  void CheckCopyright();
  void SendMotorCurrent(const std::string& strWhichMotor, double zCurrent,
                        const std::string& strCmd);
  std::int16_t ReportShortValue(std::int32_t lidWhich);

  double dac_counts_per_ampere_ = 100.0;
  double dac_maximum_ = 100.0;
};

}  // namespace kova3
