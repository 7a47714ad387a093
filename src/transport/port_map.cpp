/*
 * Maps COM numbers 1 to 255 to device paths and back. ReadPortsConfig reads ports.cfg from a data
 * directory, such as the one TransportDataDirectory gives, and ParsePortsConfig turns its
 * COMn=device lines into a map. Bad lines and read failures become problem texts, not errors, and
 * the numbers they affect keep their defaults. ComPortDevice gives a number's device from the map,
 * or else from fixed default blocks. ComNumberForDevice goes the other way by comparing device and
 * inode, so a symlink and its target count as the same device.
 */
#include "transport/port_map.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdlib>

#include "common/file_error.h"

namespace kova3 {
namespace {

// isspace also strips '\r', so files with CRLF line ends parse the same as LF files.
std::string Trim(const std::string& s) {
  std::size_t b = 0;
  std::size_t e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

// stat follows symlinks, so two different paths naming one device compare equal. A path that
// cannot be stat'ed never matches.
bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {};
  struct stat sb {};
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

// The directory is KOVA3_DATA_DIR if set, else XDG_DOCUMENTS_DIR/KOVA3, else
// $HOME/Documents/KOVA3. With HOME unset the result is "/Documents/KOVA3".
std::string TransportDataDirectory() {
  if (const char* d = std::getenv("KOVA3_DATA_DIR"); d != nullptr && *d != '\0') return d;
  if (const char* d = std::getenv("XDG_DOCUMENTS_DIR"); d != nullptr && *d != '\0') {
    return std::string(d) + "/KOVA3";
  }
  const char* home = std::getenv("HOME");
  return std::string(home != nullptr ? home : "") + "/Documents/KOVA3";
}

PortsConfig ParsePortsConfig(std::string_view text) {
  PortsConfig config;
  // A UTF-8 byte order mark at the start is dropped; Trim would not remove it.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::size_t lineNumber = 0;
  while (!text.empty()) {
    ++lineNumber;
    const std::size_t end = text.find('\n');
    const std::string line = Trim(std::string(text.substr(0, end)));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // Blank lines and lines starting with '#' or ';' are skipped, but they still count in the line
    // numbers used in problem texts.
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    const std::size_t eq = line.find('=');
    std::string key = Trim(line.substr(0, eq == std::string::npos ? line.size() : eq));
    for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    int n = 0;
    // The key must be COM plus digits only. For example, "com07 = /dev/ttyUSB1" maps 7, while
    // "COM0", "COM256", "COM 3" and a line without '=' become problems.
    bool ok = eq != std::string::npos && key.size() >= 4 && key.compare(0, 3, "COM") == 0;
    if (ok) {
      const char* first = key.data() + 3;
      const char* last = key.data() + key.size();
      const auto [ptr, ec] = std::from_chars(first, last, n);
      ok = ec == std::errc() && ptr == last && n >= 1 && n <= 255;
    }
    if (!ok) {
      config.problems.push_back("ports.cfg line " + std::to_string(lineNumber) +
                                " is not COMn=device (n from 1 to 255): " + line);
      continue;
    }
    // A later line for the same number replaces the earlier one. An empty value maps that number
    // to "", which DeviceForPortName treats as no device.
    config.devices[n] = Trim(line.substr(eq + 1));
  }
  return config;
}

PortsConfig ReadPortsConfig(const std::string& dataDirectory) {
  const std::string path = dataDirectory + "/ports.cfg";
  PortsConfig config;
  // O_NONBLOCK: a named pipe in its place cannot hold the scan at the open.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  // A missing file is the normal case and is not reported. Any other open failure is reported.
  if (fd < 0) {
    if (errno != ENOENT) {
      config.problems.push_back("ports.cfg cannot be read: " + SystemErrorText(errno));
    }
    return config;
  }
  struct stat st {};
  std::string bytes;
  std::string why;
  // Only regular files are read, so a device or directory named ports.cfg is refused.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    why = "not a regular file";
  } else {
    char buffer[4096];
    for (;;) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        why = SystemErrorText(errno);
        break;
      }
      if (n == 0) break;
      bytes.append(buffer, static_cast<std::size_t>(n));
      // Reading stops as soon as the size passes kMaxPortsConfigBytes.
      if (bytes.size() > kMaxPortsConfigBytes) {
        why = "larger than " + std::to_string(kMaxPortsConfigBytes) + " bytes";
        break;
      }
    }
  }
  ::close(fd);
  // Any read problem discards everything read so far, so no line of a partly read file takes
  // effect.
  if (!why.empty()) {
    config.problems.push_back("ports.cfg not read (" + why +
                              "): every COM number has its default device");
    return config;
  }
  return ParsePortsConfig(bytes);
}

// Map entries take precedence, even empty ones. Otherwise COM1-32 give /dev/ttyS0-31, COM33-64
// give /dev/ttyUSB0-31 and COM65-96 give /dev/ttyACM0-31, so COM34 is /dev/ttyUSB1. Above 96 the
// result is "".
std::string ComPortDevice(int com, const std::map<int, std::string>& config) {
  if (const auto it = config.find(com); it != config.end()) return it->second;
  if (com >= 1 && com <= 32) return "/dev/ttyS" + std::to_string(com - 1);
  if (com >= 33 && com <= 64) return "/dev/ttyUSB" + std::to_string(com - 33);
  if (com >= 65 && com <= 96) return "/dev/ttyACM" + std::to_string(com - 65);
  return "";
}

// Configured entries are checked first, in ascending COM order, then the defaults of numbers with
// no entry. With COM5=/dev/ttyUSB0 configured, /dev/ttyUSB0 gives 5, not 33. -1 means no number
// names the device.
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
