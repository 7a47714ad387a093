// Reading the program's text files: the whole file at once, then split into lines the way a text
// reader does (CR LF, LF or a lone CR end a line; a line end at the very end adds no empty line).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kova3 {

// Larger files are refused (EFBIG): settings and language files are a few kilobytes.
inline constexpr long long kMaxTextFileBytes = 256LL * 1024 * 1024;

// The bytes of a regular file; 0, or the errno of the failure (a folder gives EISDIR, a device or
// pipe EINVAL, a file beyond kMaxTextFileBytes EFBIG).
int ReadFileBytes(const std::string& path, std::string& bytes);

// Lines of 8-bit text, without their line ends.
std::vector<std::string_view> SplitLines(std::string_view text);
// Lines of UTF-16 text, without their line ends.
std::vector<std::u16string_view> SplitLines(std::u16string_view text);

// Without leading and trailing blanks (only the blank character, as the files' reader trims).
std::string_view TrimBlanks(std::string_view text);
// Without any blank.
std::string RemoveBlanks(std::string_view text);

bool FileExists(const std::string& path);

}  // namespace kova3
