// The text and number helpers every file and the line go through: conversions between the
// encodings keep what they can hold, and a number saved in a parameter file reads back exactly.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "common/text_encoding.h"
#include "config/number_text.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kova3;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  // Numbers as the files and the dialogs read them.
  const LeadingNumber leading = ReadLeadingNumber(bytes);
  fuzz::Check(!leading.in_range || std::isfinite(leading.value), "a number in range is finite");
  for (const char point : {'.', ','}) {
    double value = 0;
    if (ParseWholeNumber(bytes, point, value)) fuzz::Check(std::isfinite(value), "finite");
  }
  // The first eight bytes as a real: its saved form reads back bit for bit.
  if (size >= 8) {
    double value = 0;
    std::memcpy(&value, data, sizeof value);
    if (std::isfinite(value)) {
      const LeadingNumber back = ReadLeadingNumber(FormatFileNumber(value));
      fuzz::Check(back.in_range && back.value == value + 0.0, "a saved number reads back exactly");
      (void)FormatGeneralNumber(value);
    }
  }

  // Encodings.
  fuzz::Check(Utf8ToAnsi(AnsiToUtf8(bytes)) == bytes, "Windows-1252 survives a trip to UTF-8");
  fuzz::Check(IsUtf8(AnsiToUtf8(bytes)), "Windows-1252 becomes UTF-8");
  fuzz::Check(IsUtf8(Utf8OrAnsiToUtf8(bytes)), "file text becomes UTF-8");
  fuzz::Check(IsUtf8(Utf16ToUtf8(LeBytesToUtf16(bytes))), "UTF-16 becomes UTF-8");
  if (IsUtf8(bytes)) {
    fuzz::Check(Utf8OrAnsiToUtf8(bytes) == bytes, "UTF-8 file text is kept as it is");
    fuzz::Check(Utf16ToUtf8(Utf8ToUtf16(bytes)) == bytes, "UTF-8 survives a trip to UTF-16");
  }
  (void)Utf8Length(bytes);
  return 0;
}
