// What the two adapters of Machine share: the operations that read the same on both firmwares
// (they live once in the driver base, MillrunDriver) and the board configuration line of the log.
#pragma once

#include <cstdint>
#include <string>

#include "machine/machine.h"

namespace kova3 {

class CorvaneCom;
class MillrunDriver;

// a shifted right n places as an unsigned 32-bit value; n <= 0 returns a unchanged.
std::int32_t HighWord(std::int32_t a, std::int32_t n);

class DriverMachine : public Machine {
 public:
  std::int32_t LastQueueCount() const override;
  void PauseMotors() override;
  void ResumeMotors() override;
  void StopMotors() override;
  void SelectMotor(const std::string& strWhichMotor) override;
  void SetAddressMode(bool fIsAbsolute) override;
  void SetRunRate(std::int32_t lRunRate) override;
  void SetStopOKRate(std::int32_t lStopOKRate) override;
  void SetRampRate(std::int32_t lRampRate) override;
  std::int32_t ReportNumericSingleValue(std::int32_t lidWhich) override;
  bool LastReadHadValue() const override;
  // "Board Type=t, SN=s-n, Flags=f <p>, MRef=m": EEPROM elements 32 to 36 and motor parameter 27.
  std::string ReportBoardConfiguration() override;
  std::string ReportBoardSerialNumber();
  std::string ReportMotorParameter27();

 protected:
  // driver is a member of the adapter: it is not used before the adapter is built.
  explicit DriverMachine(MillrunDriver& driver) : driver_(driver) {}
  // Queued commands return once the board has taken them; the run engine does its own waiting.
  void StopAutoWait();
  void QueueGo() override;
  std::int32_t Poll(std::int32_t lMaxWait, bool fWaitForRoom) override;
  CorvaneCom& Com() const;

 private:
  MillrunDriver& driver_;
};

}  // namespace kova3
