/*
 * Tells the shell dialogs whether a path may be opened or saved as a shell. The program's own
 * files are recognised by their upper-cased names, and a file for which CountShellParameterLines
 * finds no lines is refused with text 825. An empty result lets the dialog go on.
 */
#include "app/shell_files.h"

#include <cctype>

#include "common/paths.h"
#include "common/text_encoding.h"
#include "config/dictionaries.h"
#include "config/parameter_set.h"

namespace kova3 {

bool IsProgramOwnFile(const std::string& path, const std::string& exeNameUpper) {
  const std::string name = AsciiUpper(FileNamePart(path));
  const std::string parameters = AsciiUpper(exeNameUpper) + ".CFG";
  if (name == "PORTS.CFG" || name == parameters) return true;
  // "C" + the COM number + "." + the parameter file's name: one per instance.
  if (name.size() <= parameters.size() + 2 || name[0] != 'C') return false;
  // dot is where the '.' before the parameter file's name must sit: for C12.KOVA3.CFG (13
  // characters) with KOVA3.CFG (9), dot = 13 - 9 - 1 = 3, leaving "12" to check.
  const std::size_t dot = name.size() - parameters.size() - 1;
  if (name[dot] != '.' || name.compare(dot + 1, std::string::npos, parameters) != 0) return false;
  for (std::size_t i = 1; i < dot; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(name[i]))) return false;
  }
  return true;
}

std::string ShellOpenRefusal(Dictionaries& texts, const std::string& path,
                             const std::string& exeNameUpper) {
  const std::string name = FileNamePart(path);
  if (IsProgramOwnFile(path, exeNameUpper))
    return name + " " + texts.ComposeResourceText(826, {}, {});
  // Only reached for a file that is not one of the program's own.
  if (CountShellParameterLines(path) == 0)
    return name + " " + texts.ComposeResourceText(825, {}, {});
  return {};
}

std::string ShellSaveRefusal(Dictionaries& texts, const std::string& path,
                             const std::string& exeNameUpper) {
  if (IsProgramOwnFile(path, exeNameUpper))
    return FileNamePart(path) + " " + texts.ComposeResourceText(826, {}, {});
  return {};
}

}  // namespace kova3
