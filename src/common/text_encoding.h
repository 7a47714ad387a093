// Text inside the program is UTF-8. At the edges it changes form: parameter, shell and language
// files and the serial line are 8-bit "ANSI" text (Windows-1252, the code page the machine's
// files were always written in); logs and Unicode resource files are UTF-16LE.
#pragma once

#include <string>
#include <string_view>

namespace kova3 {

// UTF-8 to UTF-16 code units. Malformed UTF-8 bytes become U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);
// UTF-16 code units to UTF-8. Lone surrogates become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);

// Little-endian bytes of UTF-16 code units, and back (an odd trailing byte is dropped).
std::string Utf16ToLeBytes(std::u16string_view text);
std::u16string LeBytesToUtf16(std::string_view bytes);

// One Windows-1252 byte to UTF-8, and a byte string to UTF-8.
std::string AnsiCharToUtf8(unsigned char byte);
std::string AnsiToUtf8(std::string_view bytes);
// UTF-8 to Windows-1252 bytes; characters the code page lacks become '?'.
std::string Utf8ToAnsi(std::string_view text);

// True when every byte of text belongs to a well-formed UTF-8 character.
bool IsUtf8(std::string_view text);
// Text read from a file that this version writes in UTF-8 and earlier versions (or other tools)
// wrote in Windows-1252: well-formed UTF-8 is taken as it is, anything else is read as
// Windows-1252. Pure ASCII reads the same either way.
std::string Utf8OrAnsiToUtf8(std::string_view bytes);

// bytes without a leading UTF-8 byte-order mark (EF BB BF).
std::string_view WithoutUtf8Bom(std::string_view bytes);

// The text with its ASCII letters in upper case, other bytes as they are: keys, file names and
// extensions compared without regard to case.
std::string AsciiUpper(std::string text);

// The length of the well-formed UTF-8 character at text[i] and its code point in code; 0 when the
// bytes there are not one (code is then unspecified).
std::size_t Utf8CharacterAt(std::string_view text, std::size_t i, char32_t& code);
// Appends the UTF-8 form of one code point.
void AppendUtf8(std::string& out, char32_t cp);

// Number of characters (code points) in UTF-8 text; malformed bytes count one each.
std::size_t Utf8Length(std::string_view text);

}  // namespace kova3
