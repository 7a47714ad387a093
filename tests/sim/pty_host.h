// A tiny host for the simulator tests: it opens the board's serial device, writes bytes and
// reads responses, the way the program's transport does (but written separately, so a misreading
// in the transport is not repeated here).
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace kova3::sim::testing {

class PtyHost {
 public:
  explicit PtyHost(const std::string& path, speed_t speed = B9600) {
    fd_ = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd_ >= 0) SetSpeed(speed);
  }
  ~PtyHost() {
    if (fd_ >= 0) close(fd_);
  }
  PtyHost(const PtyHost&) = delete;
  PtyHost& operator=(const PtyHost&) = delete;

  bool ok() const { return fd_ >= 0; }
  int fd() const { return fd_; }

  void SetSpeed(speed_t speed) {
    termios t{};
    tcgetattr(fd_, &t);
    cfmakeraw(&t);
    cfsetspeed(&t, speed);
    tcsetattr(fd_, TCSANOW, &t);
  }

  void Write(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = write(fd_, bytes.data() + done, bytes.size() - done);
      if (n <= 0) return;
      done += static_cast<std::size_t>(n);
    }
  }

  // One byte within `ms` milliseconds, or -1.
  int ReadByte(int ms) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0 || !(p.revents & POLLIN)) return -1;
    unsigned char c;
    return read(fd_, &c, 1) == 1 ? c : -1;
  }

  // One response: every byte up to and including "*" or "~". The limit applies to each byte,
  // as on the real line; on a timeout the bytes read so far are returned.
  std::string ReadResponse(int ms = 3000) {
    std::string r;
    for (;;) {
      const int c = ReadByte(ms);
      if (c < 0) return r;
      r += static_cast<char>(c);
      if (c == '*' || c == '~') return r;
    }
  }

  // Whatever arrives until the line is quiet for `ms`.
  std::string ReadQuiet(int ms) {
    std::string r;
    for (int c; (c = ReadByte(ms)) >= 0;) r += static_cast<char>(c);
    return r;
  }

  // Writes `text` and reads one response per command character: the digits, "-+<>$.,;" and
  // bytes of 123 and above are data and get none.
  std::vector<std::string> Ask(const std::string& text, int ms = 3000) {
    Write(text);
    std::vector<std::string> responses;
    for (unsigned char c : text) {
      if (IsData(c)) continue;
      responses.push_back(ReadResponse(ms));
    }
    return responses;
  }

  // The response to the last command character of `text`.
  std::string AskLast(const std::string& text, int ms = 3000) {
    const std::vector<std::string> r = Ask(text, ms);
    return r.empty() ? std::string() : r.back();
  }

  static bool IsData(unsigned char c) {
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '<' || c == '>' || c == '$' ||
           c == '.' || c == ',' || c == ';' || c >= 123;
  }

 private:
  int fd_ = -1;
};

}  // namespace kova3::sim::testing
