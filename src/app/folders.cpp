/*
 * Finds the user's folders from the environment, rereading it on each call and keeping no state.
 * SpecialFolderPath answers only id 46: it needs a non-empty $HOME, asks XdgDocumentsFolder, and
 * falls back to $HOME/Documents. DataDirectoryOverridden is true only for a set, non-empty
 * $KOVA3_DATA_DIR.
 */
#include "app/folders.h"

#include <cstdlib>
#include <fstream>

namespace kova3 {
namespace {

// The documents folder from the XDG user-dirs file ("$HOME/..." or an absolute path), if any.
std::string XdgDocumentsFolder(const std::string& home) {
  const char* configHome = std::getenv("XDG_CONFIG_HOME");
  const std::string config =
      (configHome != nullptr && *configHome != '\0') ? configHome : home + "/.config";
  std::ifstream in(config + "/user-dirs.dirs");
  std::string line;
  const std::string key = "XDG_DOCUMENTS_DIR=";
  while (std::getline(in, line)) {
    if (line.compare(0, key.size(), key) != 0) continue;
    std::string value = line.substr(key.size());
    // Quotes are stripped only when they enclose the whole value.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      value = value.substr(1, value.size() - 2);
    }
    if (value.compare(0, 5, "$HOME") == 0) value = home + value.substr(5);
    // A relative value is passed over and the search goes on, so a later line can still answer.
    if (!value.empty() && value.front() == '/') return value;
  }
  return "";
}

}  // namespace

bool DataDirectoryOverridden() {
  const char* overridden = std::getenv("KOVA3_DATA_DIR");
  return overridden != nullptr && *overridden != '\0';
}

std::string SpecialFolderPath(int folderId, int /*flags*/) {
  if (folderId != 46) return "";
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') return "";
  const std::string xdg = XdgDocumentsFolder(home);
  return xdg.empty() ? std::string(home) + "/Documents" : xdg;
}

}  // namespace kova3
