// The machine on a two-axis board (Millrun2D), adapted to read as the four-axis one: axis 1 is X,
// every other axis Y; the lamp bits go to the board's relays; the limit, latched and switch words
// are reworded as the four-axis board gives them.
#pragma once

#include <cstdint>

#include "machine/driver_machine.h"
#include "machine/two_axis/millrun_2d.h"

namespace kova3 {

// The two-axis relay word for the machine's output bits 0 to 4 (other bits are dropped).
std::int32_t TwoAxisRelayWord(std::int32_t fsNewBits);

class TwoAxisMachine final : public DriverMachine {
 public:
  // Identifies the board at once: the current DAC of the driver depends on which board it is.
  explicit TwoAxisMachine(CorvaneCom& transport);

  Millrun2D& Driver() { return driver_; }

  std::int32_t Kind() const override { return kTwoAxisBoard; }
  std::int16_t SupportedMicroSteps(std::int16_t requested) const override {
    return TwoAxisMicroSteps(requested);
  }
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
  Millrun2D driver_;
};

}  // namespace kova3
