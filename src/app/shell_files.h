// Which files the shell dialogs (Open, Save As) deal in. The data folder holds the program's own
// files beside the operator's shells, some of them with the same ".cfg" ending: the port map and
// each instance's parameter file. Offered as shells, opening one would load nothing of a shell
// (the port map) or another instance's settings, and saving over one would break the program.
#pragma once

#include <string>

#include "config/dictionaries.h"

namespace kova3 {

// True for the program's own files by name: ports.cfg, KOVA3.cfg and Cn.KOVA3.cfg (any instance,
// exeNameUpper as the program is called), in any letter case.
bool IsProgramOwnFile(const std::string& path, const std::string& exeNameUpper);

// "" when path may be opened as a shell (or cannot be read at all: loading it then reports the
// file error as before); otherwise the message that refuses it, naming the file.
std::string ShellOpenRefusal(Dictionaries& texts, const std::string& path,
                             const std::string& exeNameUpper);

// "" when a shell may be saved under path; otherwise the message that refuses it.
std::string ShellSaveRefusal(Dictionaries& texts, const std::string& path,
                             const std::string& exeNameUpper);

}  // namespace kova3
