#include "run/follow_on.h"

#include <cctype>
#include <filesystem>
#include <string_view>

namespace kova3 {

namespace {

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// "fin" with the letter case of model, letter by letter ("CFG" gives "FIN", "Cfg" "Fin").
std::string FinInTheCaseOf(std::string_view model) {
  std::string fin = "fin";
  for (std::size_t i = 0; i < fin.size() && i < model.size(); ++i) {
    if (std::isupper(static_cast<unsigned char>(model[i]))) {
      fin[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(fin[i])));
    }
  }
  return fin;
}

bool Exists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

}  // namespace

std::string FindFollowOnShell(const std::string& shellPath) {
  // "/a/b/" + "ball" + "." + "cfg"; the result keeps the folder part exactly as given.
  const std::size_t slash = shellPath.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : shellPath.substr(0, slash + 1);
  const std::string name = shellPath.substr(folder.size());
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos ||
      !SameIgnoringCase(std::string_view(name).substr(dot + 1), "cfg")) {
    return {};
  }
  const std::string base = name.substr(0, dot + 1);  // with its dot
  for (const std::string& fin : {std::string("fin"), FinInTheCaseOf(name.substr(dot + 1))}) {
    if (Exists(folder + base + fin)) return folder + base + fin;
  }
  // Any other letter case: look through the shell's folder for the name.
  std::string best;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder.empty() ? "." : folder, ec), end;
       !ec && it != end; it.increment(ec)) {
    const std::string entry = it->path().filename().string();
    if (entry.size() == base.size() + 3 && entry.compare(0, base.size(), base) == 0 &&
        SameIgnoringCase(std::string_view(entry).substr(base.size()), "fin") &&
        (best.empty() || entry < best)) {
      best = entry;
    }
  }
  return best.empty() ? std::string() : folder + best;
}

}  // namespace kova3
