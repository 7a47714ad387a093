#include "machine/accepted_firmware.h"

#include <algorithm>

#include "transport/corvane_com.h"

namespace kova3 {

std::string AcceptedFirmwareNames() {
  std::string names;
  for (const AcceptedFirmware& f : kAcceptedFirmwares) {
    names += (names.empty() ? "" : " ") + std::string(f.name);
  }
  return names;
}

bool FirmwareVersionMatters(int position) {
  return position >= 1 && position <= static_cast<int>(std::size(kAcceptedFirmwares)) &&
         !kAcceptedFirmwares[position - 1].versions.empty();
}

int BoardKindForFirmware(int position, const std::string& version) {
  if (position < 1 || position > static_cast<int>(std::size(kAcceptedFirmwares))) return 0;
  const AcceptedFirmware& f = kAcceptedFirmwares[position - 1];
  // An empty version list accepts any version, including the empty word passed when none was read.
  if (!f.versions.empty() &&
      std::find(f.versions.begin(), f.versions.end(), version) == f.versions.end()) {
    return 0;
  }
  return f.board_kind;
}

int AcceptedBoardKind(CorvaneCom& transport) {
  // Position 0 (no match) falls through to board kind 0 without reading a version.
  const int position = transport.WhichCopyright(AcceptedFirmwareNames());
  return BoardKindForFirmware(
      position, FirmwareVersionMatters(position) ? transport.FirmwareVersionFromCopyright() : "");
}

}  // namespace kova3
