// Whatever comes back on the line, from a board, a board gone wrong or another device: the
// identification of a port and the framing of command responses take it without crashing, and
// every text they hand on is well-formed UTF-8.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/error.h"
#include "common/text_encoding.h"
#include "fuzz/fuzz_support.h"
#include "transport/corvane_com.h"
#include "transport/fake_port.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kova3;
  static fuzz::FuzzWorld world;
  testing::FakeWorld line;
  line.line->Queue(std::string(reinterpret_cast<const char*>(data), size));
  CorvaneCom com(line.Hooks());
  auto utf8 = [](const std::string& text) {
    fuzz::Check(IsUtf8(text), "transport texts are UTF-8");
  };
  try {
    com.PortOpenAndTest("COM5");
    com.WhichCopyright("KL4MMillrun KL4MFifoMillstep TZ2K20MillrunHalvex dsPicMillrun2D");
    utf8(com.Copyright());
    utf8(com.FirmwareNameFromCopyright());
    utf8(com.FirmwareVersionFromCopyright());
  } catch (const KovaError& e) {
    utf8(e.description());
  }
  for (const bool verbose : {false, true}) {
    try {
      com.SetVerboseResponse(verbose);
      std::int32_t written = 0;
      com.StringWriteCommand("-12?", written, 50);
      utf8(com.LastResponse());
      utf8(com.LastCommaResult());
      utf8(com.ResultGet("X", "-12"));
      com.StringWriteCommandSequence("1000R 500S G");
      com.StringWriteDataThenSingleCommand(-2048, "d");
      com.ReadToDone(50);
      utf8(com.LastResponse());
    } catch (const KovaError& e) {
      utf8(e.description());
    }
  }
  return 0;
}
