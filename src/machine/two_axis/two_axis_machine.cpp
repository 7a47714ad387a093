#include "machine/two_axis/two_axis_machine.h"

#include <cmath>

#include "config/parameter_set.h"

namespace kova3 {

std::int32_t TwoAxisRelayWord(std::int32_t fsNewBits) {
  // Lamp outputs 0 to 4 of the four-axis board and the two-axis relays that drive the same lamps.
  static constexpr std::int32_t kRelayForBit[] = {0x4000, 0x2000, 0x8000, 0x0800, 0x0400};
  std::int32_t word = 0;
  for (int bit = 0; bit < 5; ++bit) {
    if ((fsNewBits & (1 << bit)) != 0) word |= kRelayForBit[bit];
  }
  return word;
}

TwoAxisMachine::TwoAxisMachine(CorvaneCom& transport) : DriverMachine(driver_) {
  driver_.SetCorvaneRef(&transport);
  driver_.ReportCopyRightText();
  StopAutoWait();
}

void TwoAxisMachine::ResetBoard(ParameterSet& params) {
  // The two-axis board steps in 16, 8, 4, 2 or 1 microsteps and is told the divisor of 16.
  params.MicroStepsPerStep = TwoAxisMicroSteps(params.MicroStepsPerStep);
  const std::int16_t msps = params.MicroStepsPerStep;
  const double size = std::nearbyint(16.0 / static_cast<double>(msps < 1 ? 1 : msps));
  driver_.ResetBoard(static_cast<std::int16_t>(size));
  driver_.SetCurrentWhenMotorInMotion("B", static_cast<double>(params.MotorCurrentMA) / 1000.0);
}

void TwoAxisMachine::SetRequestedBinaryDeltaLocation(std::int32_t lDelta, std::int32_t lidWhich) {
  // The two-axis board has no binary form: axis 1 is X, every other axis Y, as a requested
  // location (relative once the address mode is relative).
  if (lidWhich == 1) {
    driver_.SetRequestedXLocation(lDelta);
  } else {
    driver_.SetRequestedYLocation(lDelta);
  }
}

std::int32_t TwoAxisMachine::ReportLimitSwitches() {
  // The two-axis board has four limit inputs; the upper four of the word read as open.
  return driver_.ReportLimitSwitches() | 0xF0;
}

std::int32_t TwoAxisMachine::ReportLatchedData() {
  // On the two-axis board the abort input latches bit 4; callers test the four-axis word.
  return (driver_.ReportLatchedData() & 0x10) != 0 ? 1023 : 0;
}

std::int32_t TwoAxisMachine::ReportSlewSwitches() {
  // The operator switches sit on the two-axis board's TTL inputs 0 to 3.
  return driver_.ReportTTLValues() & 15;
}

std::int32_t TwoAxisMachine::ReportPulsePolarities() {
  return 0;  // the two-axis board's polarities are fixed: nothing is asked
}

void TwoAxisMachine::SetIOPorts(std::int32_t fsNewBits) {
  driver_.RelaySet(TwoAxisRelayWord(fsNewBits));
}

void TwoAxisMachine::SetIOPortDirections() {
  // The board's IO configuration word for the lamp relays (bits 13 and 14 set).
  driver_.SetIOConfig(0x6000);
}

void TwoAxisMachine::EnableMotorPulses(std::int32_t reported_polarities) {
  (void)reported_polarities;  // fixed polarities: nothing to send
}

}  // namespace kova3
