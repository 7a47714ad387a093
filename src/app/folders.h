// Where the program finds the user's folders: the documents folder the data folder is made in by
// default, and whether $KOVA3_DATA_DIR names the data folder instead (Instance::DataDirectory).
#pragma once

#include <string>

namespace kova3 {

// True when $KOVA3_DATA_DIR names the data folder (tests, scripts, the demo).
bool DataDirectoryOverridden();

// Folder id 46 is the documents folder (XDG DOCUMENTS, else ~/Documents); "" when unknown.
std::string SpecialFolderPath(int folderId, int flags);

}  // namespace kova3
