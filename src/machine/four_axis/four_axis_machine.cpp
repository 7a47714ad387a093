#include "machine/four_axis/four_axis_machine.h"

namespace kova3 {

FourAxisMachine::FourAxisMachine(CorvaneCom& transport) : DriverMachine(driver_) {
  driver_.SetCorvaneRef(&transport);
  StopAutoWait();
}

void FourAxisMachine::ResetBoard(ParameterSet& params) {
  (void)params;  // the four-axis board keeps its microsteps and currents itself
  driver_.ResetBoard();
}

void FourAxisMachine::SetRequestedBinaryDeltaLocation(std::int32_t lDelta, std::int32_t lidWhich) {
  driver_.SetRequestedBinaryDeltaLocation(lDelta, lidWhich);
}

std::int32_t FourAxisMachine::ReportLimitSwitches() {
  return driver_.ReportLimitSwitches();
}
std::int32_t FourAxisMachine::ReportLatchedData() {
  return driver_.ReportLatchedData();
}
std::int32_t FourAxisMachine::ReportSlewSwitches() {
  return driver_.ReportSlewSwitches();
}

std::int32_t FourAxisMachine::ReportPulsePolarities() {
  // The type-3 firmware reports its polarities as query 8; earlier ones (and a board not yet
  // identified) as -17.
  return driver_.ReportNumericSingleValue(driver_.BoardType() == 3 ? 8 : -17);
}

void FourAxisMachine::SetIOPorts(std::int32_t fsNewBits) {
  driver_.SetIOPorts(fsNewBits, 0);
}

void FourAxisMachine::SetIOPortDirections() {
  // Direction bits 255 for IO lines 0 to 7 (the lamps), 0 for the slew lines (the switches).
  driver_.SetIOPortDirections(255, 0);
}

void FourAxisMachine::EnableMotorPulses(std::int32_t reported_polarities) {
  // The motors run with bits 0 and 6 (0x41) of the polarities the board reported turned over.
  driver_.SetPulsePolarities(reported_polarities ^ 0x41);
}

}  // namespace kova3
