// Small helpers for the board's 8-bit text (Windows-1252 bytes).
#pragma once

#include <string>
#include <string_view>

namespace kova3 {

// Upper case of one Windows-1252 byte: ASCII letters and the accented Latin letters.
inline unsigned char AnsiUpperChar(unsigned char c) {
  if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 32);
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<unsigned char>(c - 32);
  if (c == 0x9A || c == 0x9C || c == 0x9E)
    return static_cast<unsigned char>(c - 16);  // s, oe, z caron
  if (c == 0xFF) return 0x9F;
  return c;
}

inline std::string AnsiUpper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(AnsiUpperChar(static_cast<unsigned char>(c)));
  return out;
}

// ASCII-only upper case, for UTF-8 text such as port names.
inline std::string AsciiUpper(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return out;
}

}  // namespace kova3
