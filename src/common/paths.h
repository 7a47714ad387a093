// Parts of file paths and names as the program's files and settings hold them.
#pragma once

#include <string>
#include <string_view>

namespace kova3 {

// The text up to its first NUL character.
std::string CutAtNul(std::string_view text);
// Path parts ("/" separates folders; "\\" too, as settings written on other systems may hold it):
// "run.log", "log" and "run" of "/a/b/run.log"; the parent folder "/a/b".
std::string FileNamePart(std::string_view path);
std::string FileExtension(std::string_view path);
std::string FileBaseName(std::string_view path);
std::string ParentFolder(std::string_view path);
// parent folder + "/" + base name + "." + ext.
std::string ChangeExtension(std::string_view path, std::string_view ext);

}  // namespace kova3
