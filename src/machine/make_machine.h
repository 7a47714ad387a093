// The machine for the board kind the port scan accepted (accepted_firmware.h), on a transport
// whose port is open.
#pragma once

#include <cstdint>
#include <memory>

#include "machine/machine.h"

namespace kova3 {

class CorvaneCom;

// kFourAxisBoard: the four-axis adapter; any other kind: the two-axis one, which identifies the
// board at once. Queued commands return once the board has taken them in both.
std::unique_ptr<Machine> MakeMachine(std::int32_t board_kind, CorvaneCom& transport);

}  // namespace kova3
