/*
 * Finds the shipped folder and, on a data directory's first use, copies the example shells into
 * it. ShellFiles scans both folders, keeping only regular .cfg and .fin files in any letter case,
 * without ports.cfg. The same test therefore decides both whether the data directory is still new
 * and which shipped shells are copied.
 */
#include "app/shipped_files.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "common/paths.h"

namespace fs = std::filesystem;

namespace kova3 {

namespace {

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// A shell, follow-on or parameter file; ports.cfg is the port map an operator may well write
// before the first start, not a shell.
bool IsShellFile(const fs::path& path) {
  const std::string ext = Lower(path.extension().string());
  return (ext == ".cfg" || ext == ".fin") && Lower(path.filename().string()) != "ports.cfg";
}

// The shell and parameter files directly in folder, sorted by name.
std::vector<fs::path> ShellFiles(const fs::path& folder) {
  std::vector<fs::path> files;
  std::error_code ec;
  // The loop stops at the first error, so a missing or unreadable folder gives an empty or partial
  // list instead of throwing.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file(ec) && IsShellFile(it->path())) files.push_back(it->path());
  }
  // Sorting makes the copy order, and so the order of the returned names, independent of the
  // directory's own order.
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

std::string ShippedFolder(const std::string& executablePath) {
  const std::string bin = ParentFolder(executablePath);
  if (bin.empty()) return "";
  std::error_code ec;
  const fs::path folder = fs::path(bin).parent_path() / "share" / "kova3";
  if (!fs::is_directory(folder, ec)) return "";
  const fs::path canonical = fs::canonical(folder, ec);
  // When the canonical path cannot be found, the path as built is returned.
  return ec ? folder.string() : canonical.string();
}

std::vector<std::string> CopyExampleShells(const std::string& shippedFolder,
                                           const std::string& dataDirectory) {
  std::vector<std::string> copied;
  if (shippedFolder.empty() || dataDirectory.empty()) return copied;
  if (!ShellFiles(dataDirectory).empty()) return copied;
  for (const fs::path& shell : ShellFiles(fs::path(shippedFolder) / "shells")) {
    std::error_code ec;
    // skip_existing leaves a file of the same name untouched; copy_file then returns false, so
    // that name is not listed.
    if (fs::copy_file(shell, fs::path(dataDirectory) / shell.filename(),
                      fs::copy_options::skip_existing, ec)) {
      copied.push_back(shell.filename().string());
    }
  }
  return copied;
}

}  // namespace kova3
