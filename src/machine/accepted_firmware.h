// The firmwares the program drives, as the port scan and the reconnect identify them: a table of
// names in the order the identification tries them, the board kind each one gets, and the only
// versions accepted of the plain four-axis firmware.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "machine/machine.h"

namespace kova3 {

class CorvaneCom;

struct AcceptedFirmware {
  std::string_view name;
  std::int32_t board_kind;                     // kFourAxisBoard or kTwoAxisBoard
  std::span<const std::string_view> versions;  // written exactly so; empty: every version
};

// Only these releases of the plain firmware speak the commands the four-axis driver uses.
inline constexpr std::string_view kPlainFourAxisVersions[] = {"2.10", "2.11", "2.12", "2.13",
                                                              "2.14"};

// A name matches the start of the board's copyright: "KL4MMillrunHalvex" is tried before
// "KL4MMillrun", which it begins with.
inline constexpr AcceptedFirmware kAcceptedFirmwares[] = {
    {"KL4MMillrunHalvex", kFourAxisBoard, {}},
    {"KL4MMillrun", kFourAxisBoard, kPlainFourAxisVersions},
    {"TZ2K20MillrunHalvex", kTwoAxisBoard, {}},
};

// The names of kAcceptedFirmwares, blank-separated, as the identification takes them.
std::string AcceptedFirmwareNames();

// The board kind for a position in AcceptedFirmwareNames (1-based, 0 = none) and the firmware's
// version word; 0 when the firmware or its version is not accepted.
int BoardKindForFirmware(int position, const std::string& version);

// Whether the firmware at that position is accepted only in some versions (its version must be
// read).
bool FirmwareVersionMatters(int position);

// The board kind of the controller whose copyright the transport holds (after a port test that
// found one); 0 when it is not accepted.
int AcceptedBoardKind(CorvaneCom& transport);

}  // namespace kova3
