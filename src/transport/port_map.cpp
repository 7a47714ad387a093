#include "transport/port_map.h"

#include <sys/stat.h>

#include <cctype>
#include <charconv>
#include <cstdlib>
#include <fstream>

namespace kova3 {
namespace {

std::string Trim(const std::string& s) {
  std::size_t b = 0;
  std::size_t e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {};
  struct stat sb {};
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::function<std::string()>& Provider() {
  static std::function<std::string()> provider;
  return provider;
}

}  // namespace

void SetTransportDataDirectoryProvider(std::function<std::string()> provider) {
  Provider() = std::move(provider);
}

std::string TransportDataDirectory() {
  if (Provider()) return Provider()();
  if (const char* d = std::getenv("KOVA3_DATA_DIR"); d != nullptr && *d != '\0') return d;
  if (const char* d = std::getenv("XDG_DOCUMENTS_DIR"); d != nullptr && *d != '\0') {
    return std::string(d) + "/KOVA3";
  }
  const char* home = std::getenv("HOME");
  return std::string(home != nullptr ? home : "") + "/Documents/KOVA3";
}

std::map<int, std::string> ReadPortsConfig() {
  std::map<int, std::string> config;
  std::ifstream in(TransportDataDirectory() + "/ports.cfg", std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = Trim(line.substr(0, eq));
    for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (key.size() < 4 || key.compare(0, 3, "COM") != 0) continue;
    int n = 0;
    const char* first = key.data() + 3;
    const char* last = key.data() + key.size();
    const auto [ptr, ec] = std::from_chars(first, last, n);
    if (ec != std::errc() || ptr != last || n < 1) continue;
    config[n] = Trim(line.substr(eq + 1));
  }
  return config;
}

std::string ComPortDevice(int com, const std::map<int, std::string>& config) {
  if (const auto it = config.find(com); it != config.end()) return it->second;
  if (com >= 1 && com <= 32) return "/dev/ttyS" + std::to_string(com - 1);
  if (com >= 33 && com <= 64) return "/dev/ttyUSB" + std::to_string(com - 33);
  if (com >= 65 && com <= 96) return "/dev/ttyACM" + std::to_string(com - 65);
  return "";
}

int ComNumberForDevice(const std::string& path, const std::map<int, std::string>& config) {
  for (const auto& [com, device] : config) {
    if (!device.empty() && SameFile(device, path)) return com;
  }
  for (int com = 1; com <= 96; ++com) {
    if (config.count(com) != 0) continue;
    if (SameFile(ComPortDevice(com, config), path)) return com;
  }
  return -1;
}

}  // namespace kova3
