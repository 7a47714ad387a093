// ports.cfg as a user writes it by hand.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "transport/port_map.h"

// Parses the bytes directly as ports.cfg text, so this target needs no data folder or instance.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kova3;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const PortsConfig config = ParsePortsConfig(text);
  for (const auto& [com, device] : config.devices) {
    fuzz::Check(com >= 1 && com <= 255, "COM numbers are 1 to 255");
    fuzz::Check(device.find('\n') == std::string::npos, "a device is one line");
  }
  // Looks up COM numbers at, inside and past both ends of 1 to 255; only a crash counts, so the
  // results are discarded.
  for (int com : {0, 1, 7, 33, 65, 96, 97, 255, 256}) (void)ComPortDevice(com, config.devices);
  return 0;
}
