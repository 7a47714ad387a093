/*
 * Lists the tty devices bound to the ftdi_sio driver under a given sysfs root, and reads or writes
 * each device's latency_timer file as a whole number of milliseconds. ListFtdiTtys yields the
 * names that the latency functions take, each path built under the same root.
 */
#include "transport/ftdi_sysfs.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

namespace kova3 {
namespace {

std::string LatencyPath(const std::string& root, const std::string& tty) {
  return root + "/bus/usb-serial/devices/" + tty + "/latency_timer";
}

// Number from the first run of digits: "ttyUSB10" gives 10; a name without digits gives -1.
long TtyNumber(const std::string& tty) {
  long n = -1;
  const std::size_t digits = tty.find_first_of("0123456789");
  if (digits == std::string::npos) return -1;
  std::from_chars(tty.data() + digits, tty.data() + tty.size(), n);
  return n;
}

}  // namespace

bool ListFtdiTtys(const std::string& sysfs_root, std::vector<std::string>& ttys) {
  ttys.clear();
  const std::string dir = sysfs_root + "/bus/usb-serial/drivers/ftdi_sio";
  DIR* d = ::opendir(dir.c_str());
  // A missing driver directory means no FTDI devices: success with an empty list.
  if (d == nullptr) return errno == ENOENT || errno == ENOTDIR;
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name.compare(0, 3, "tty") == 0) ttys.push_back(name);
  }
  ::closedir(d);
  // Numeric order puts ttyUSB2 before ttyUSB10; equal numbers fall back to name order.
  std::sort(ttys.begin(), ttys.end(), [](const std::string& a, const std::string& b) {
    const long na = TtyNumber(a);
    const long nb = TtyNumber(b);
    return na != nb ? na < nb : a < b;
  });
  return true;
}

bool ReadFtdiLatency(const std::string& sysfs_root, const std::string& tty, int& msec) {
  msec = 0;
  const int fd = ::open(LatencyPath(sysfs_root, tty).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buf[32];
  const ssize_t n = ::read(fd, buf, sizeof buf - 1);
  ::close(fd);
  if (n <= 0) return false;
  const char* end = buf + n;
  const auto [ptr, ec] = std::from_chars(buf, end, msec);
  // Only digits ending the text or followed by a newline count: "16\n" reads 16, "16x" fails.
  return ec == std::errc() && (ptr == end || *ptr == '\n');
}

bool WriteFtdiLatency(const std::string& sysfs_root, const std::string& tty, int msec,
                      std::string& why) {
  const int fd = ::open(LatencyPath(sysfs_root, tty).c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) {
    why = std::strerror(errno);
    return false;
  }
  const std::string text = std::to_string(msec) + "\n";
  const ssize_t n = ::write(fd, text.data(), text.size());
  // errno is kept before close, which may change it.
  const int e = errno;
  ::close(fd);
  if (n != static_cast<ssize_t>(text.size())) {
    why = n < 0 ? std::strerror(e) : "short write";
    return false;
  }
  return true;
}

}  // namespace kova3
