/*
 * Splits a path into folder, file name, base name and extension by finding its last "/" or "\",
 * and rebuilds a path with a new extension from those parts.
 */
#include "common/paths.h"

namespace kova3 {
namespace {

bool IsSeparator(char c) {
  // Settings written on other systems may name folders with "\"; only the file name counts.
  return c == '/' || c == '\\';
}

std::size_t LastSeparator(std::string_view path) {
  // Scans from the end, so the last separator wins; npos when there is none.
  for (std::size_t i = path.size(); i > 0; --i) {
    if (IsSeparator(path[i - 1])) return i - 1;
  }
  return std::string_view::npos;
}

}  // namespace

std::string CutAtNul(std::string_view text) {
  return std::string(text.substr(0, text.find('\0')));
}

std::string FileNamePart(std::string_view path) {
  const auto sep = LastSeparator(path);
  return std::string(sep == std::string_view::npos ? path : path.substr(sep + 1));
}

std::string FileExtension(std::string_view path) {
  const std::string name = FileNamePart(path);
  // The last dot splits the name: "a.tar.gz" has extension "gz" and base "a.tar"; a name without a
  // dot has an empty extension.
  const auto dot = name.find_last_of('.');
  return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

std::string FileBaseName(std::string_view path) {
  const std::string name = FileNamePart(path);
  const auto dot = name.find_last_of('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string ParentFolder(std::string_view path) {
  const auto sep = LastSeparator(path);
  if (sep == std::string_view::npos) return "";
  // A separator at index 0 is the root: "/run.log" has parent "/", not the empty string, which
  // would mean no folder.
  if (sep == 0) return std::string(path.substr(0, 1));
  return std::string(path.substr(0, sep));
}

std::string ChangeExtension(std::string_view path, std::string_view ext) {
  const std::string parent = ParentFolder(path);
  const std::string base = FileBaseName(path) + "." + std::string(ext);
  if (parent.empty()) return base;
  // Avoids "//": "/run.log" with "fin" gives "/run.fin".
  if (parent == "/") return parent + base;
  return parent + "/" + base;
}

}  // namespace kova3
