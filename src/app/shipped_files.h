// The files that ship with the program (example models and shells, language files) and the first
// start that gives an operator's new data directory the example shells.
#pragma once

#include <string>
#include <vector>

namespace kova3 {

// share/kova3 beside the executable's folder: build/share/kova3 for build/bin/kova3, and
// /usr/share/kova3 for /usr/bin/kova3, so a build tree, an installed package and a package
// unpacked anywhere all find their own files. "" when there is no such folder.
std::string ShippedFolder(const std::string& executablePath);

// Copies the example shells (shells/*.cfg and *.fin of the shipped folder) into the data
// directory when it holds no .cfg or .fin file yet (ports.cfg aside): a data directory that has
// any, even a parameter file, has been used and is left as it is. An existing file is never
// replaced.
// Returns the names copied; a file that cannot be copied is left out.
std::vector<std::string> CopyExampleShells(const std::string& shippedFolder,
                                           const std::string& dataDirectory);

}  // namespace kova3
