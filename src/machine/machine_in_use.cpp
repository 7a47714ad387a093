/*
 * Holds the registered machine in a single function-local static pointer, which UseMachine
 * overwrites and both accessors read; only MachineInUse raises when it is null.
 */
#include "machine/machine_in_use.h"

#include "common/error.h"

namespace kova3 {
namespace {

Machine*& Slot() {
  static Machine* machine = nullptr;
  return machine;
}

}  // namespace

void UseMachine(Machine* machine) {
  Slot() = machine;
}

Machine* MachineInUseOrNull() {
  return Slot();
}

Machine& MachineInUse() {
  if (Slot() == nullptr) {
    throw KovaError(91, "Machine", "No controller driver: the controller is not connected");
  }
  return *Slot();
}

}  // namespace kova3
