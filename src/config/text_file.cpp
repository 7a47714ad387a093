#include "config/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace kova3 {
namespace {

template <typename Char>
std::vector<std::basic_string_view<Char>> SplitAny(std::basic_string_view<Char> text) {
  std::vector<std::basic_string_view<Char>> lines;
  std::size_t start = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const Char c = text[i];
    if (c == Char('\r') || c == Char('\n')) {
      lines.push_back(text.substr(start, i - start));
      if (c == Char('\r') && i + 1 < text.size() && text[i + 1] == Char('\n')) ++i;
      ++i;
      start = i;
    } else {
      ++i;
    }
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

}  // namespace

int ReadFileBytes(const std::string& path, std::string& bytes) {
  bytes.clear();
  // O_NONBLOCK so that a named pipe given as a file cannot hold the program at the open; only
  // regular files are read, and only up to a size no real settings file comes near, so that a
  // device such as /dev/zero cannot fill the memory.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return errno;
  struct stat st {};
  int error = 0;
  if (::fstat(fd, &st) != 0) {
    error = errno;
  } else if (S_ISDIR(st.st_mode)) {
    error = EISDIR;
  } else if (!S_ISREG(st.st_mode)) {
    error = EINVAL;
  } else if (st.st_size > kMaxTextFileBytes) {
    error = EFBIG;
  }
  if (error != 0) {
    ::close(fd);
    return error;
  }
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      break;
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
    if (static_cast<long long>(bytes.size()) > kMaxTextFileBytes) {
      error = EFBIG;
      break;
    }
  }
  ::close(fd);
  if (error != 0) bytes.clear();
  return error;
}

std::vector<std::string_view> SplitLines(std::string_view text) {
  return SplitAny(text);
}

std::vector<std::u16string_view> SplitLines(std::u16string_view text) {
  return SplitAny(text);
}

std::string_view TrimBlanks(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

std::string RemoveBlanks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c != ' ') out.push_back(c);
  }
  return out;
}

bool FileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

}  // namespace kova3
