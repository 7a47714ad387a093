// The machine the application has connected, for the run engine while its procedures still reach
// the machine on their own instead of being handed it. The application owns the machine and
// registers it here (app/globals.h, SetMachine); nothing here owns it.
#pragma once

#include "machine/machine.h"

namespace kova3 {

// nullptr lets the machine go.
void UseMachine(Machine* machine);
// nullptr before a controller is connected and after it is let go.
Machine* MachineInUseOrNull();
// The machine; error 91 when none is connected.
Machine& MachineInUse();

}  // namespace kova3
