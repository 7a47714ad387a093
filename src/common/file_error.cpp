#include "common/file_error.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace kova3 {
namespace {

struct FileErrorEntry {
  int errno_value;
  int number;
};

// errno -> the runtime's numbers for file operations.
constexpr FileErrorEntry kFileErrors[] = {
    {ENOENT, 53},        // File not found (76 when a folder of the path is missing, see below)
    {ENOTDIR, 76},       // Path not found: a part of the path is not a folder
    {EACCES, 70},        // Permission denied
    {EPERM, 70},         // Permission denied
    {EROFS, 70},         // Permission denied: the medium is write-protected
    {ETXTBSY, 70},       // Permission denied: in use as a program
    {ENOSPC, 61},        // Disk full
    {EDQUOT, 61},        // Disk full: the user's quota is used up
    {EIO, 57},           // Device I/O error
    {EMFILE, 67},        // Too many files
    {ENFILE, 67},        // Too many files
    {EEXIST, 58},        // File already exists
    {ENAMETOOLONG, 52},  // Bad file name or number
    {ENXIO, 68},         // Device unavailable
    {ENODEV, 68},        // Device unavailable
    {EXDEV, 74},         // Can't rename with different drive
};

constexpr int kPathFileAccessError = 75;
constexpr int kPathNotFound = 76;

bool FolderOfPathExists(std::string_view path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string_view::npos) return true;  // the current folder
  const std::string folder(slash == 0 ? std::string_view("/") : path.substr(0, slash));
  struct stat st {};
  return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

int FileErrorNumber(int errnoValue, std::string_view path) {
  if (errnoValue == ENOENT && !path.empty() && !FolderOfPathExists(path)) return kPathNotFound;
  for (const FileErrorEntry& e : kFileErrors) {
    if (e.errno_value == errnoValue) return e.number;
  }
  return kPathFileAccessError;
}

std::string SystemErrorText(int errnoValue) {
  // strerrordesc_np does not follow the locale: the report reads the same on every machine.
  const char* description = ::strerrordesc_np(errnoValue);
  return description != nullptr ? description : "Error " + std::to_string(errnoValue);
}

KovaError FileError(const std::string& source, int errnoValue, std::string_view path) {
  return KovaError(FileErrorNumber(errnoValue, path), source, SystemErrorText(errnoValue));
}

}  // namespace kova3
