// The machine on a four-axis board (KL4MMillrun): the operations go to the driver as they are.
#pragma once

#include "machine/driver_machine.h"
#include "machine/four_axis/kl4m_millrun.h"

namespace kova3 {

class FourAxisMachine final : public DriverMachine {
 public:
  // The driver identifies the board when it first needs its type, not now.
  explicit FourAxisMachine(CorvaneCom& transport);

  KL4MMillrun& Driver() { return driver_; }

  std::int32_t Kind() const override { return kFourAxisBoard; }
  std::int16_t SupportedMicroSteps(std::int16_t requested) const override { return requested; }
  void ResetBoard(ParameterSet& params) override;
  void SetRequestedBinaryDeltaLocation(std::int32_t lDelta, std::int32_t lidWhich) override;
  std::int32_t ReportLimitSwitches() override;
  std::int32_t ReportLatchedData() override;
  std::int32_t ReportSlewSwitches() override;
  std::int32_t ReportPulsePolarities() override;
  void SetIOPorts(std::int32_t fsNewBits) override;
  void SetIOPortDirections() override;
  void EnableMotorPulses(std::int32_t reported_polarities) override;

 private:
  KL4MMillrun driver_;
};

}  // namespace kova3
