/*
 * Builds the adapter for a board kind: kFourAxisBoard gets FourAxisMachine and any other value
 * gets TwoAxisMachine, each given the caller's transport by reference.
 */
#include "machine/make_machine.h"

#include "machine/four_axis/four_axis_machine.h"
#include "machine/two_axis/two_axis_machine.h"

namespace kova3 {

std::unique_ptr<Machine> MakeMachine(std::int32_t board_kind, CorvaneCom& transport) {
  if (board_kind == kFourAxisBoard) return std::make_unique<FourAxisMachine>(transport);
  return std::make_unique<TwoAxisMachine>(transport);
}

}  // namespace kova3
