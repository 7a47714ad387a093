// The termios back end of the byte port: plain serial ttys, FTDI ttys (ftdi_sio) and
// pseudo-terminals. The descriptor stays non-blocking; every wait is a poll with a limit, so a
// device that vanishes (EIO, hang-up, end of file) is reported at once and never spun on.
//
// Reads take whatever the driver holds in one call and hand it out a byte at a time: an answer
// that arrived while the program was busy costs one read, not one per byte. The bytes come out
// in the order received, and a byte already taken in is there at once, as it was in the driver.
//
// On a slow line the board's answer arrives a byte every millisecond or so: woken for each, the
// program would spend more time waking than reading. Once an answer has begun to arrive, the read
// lets a few bytes' time pass before it looks again, so each wake-up takes in several bytes; the
// answer is complete at most those few byte times later than it would be otherwise.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>

#include "transport/byte_port.h"
#include "transport/termios_custom_speed.h"

namespace kova3 {
namespace {

// A write that makes no progress for this long is given up; the caller reports how much left.
constexpr int kWriteStallMsec = 60000;
// In the middle of an answer, the bytes to let gather before looking again, and the slowest byte
// time (microseconds, 10 bits a byte) at which that is worth it: on fast lines a whole answer
// takes less time than a wake-up.
constexpr std::int64_t kGatherBytes = 3;
constexpr std::int64_t kGatherFromByteMicros = 200;  // up to about 50000 baud

speed_t StandardSpeed(std::int32_t baud) {
  switch (baud) {
    case 50:
      return B50;
    case 75:
      return B75;
    case 110:
      return B110;
    case 134:
      return B134;
    case 150:
      return B150;
    case 200:
      return B200;
    case 300:
      return B300;
    case 600:
      return B600;
    case 1200:
      return B1200;
    case 1800:
      return B1800;
    case 2400:
      return B2400;
    case 4800:
      return B4800;
    case 9600:
      return B9600;
    case 19200:
      return B19200;
    case 38400:
      return B38400;
    case 57600:
      return B57600;
    case 115200:
      return B115200;
    default:
      return B0;
  }
}

class TermiosPort : public BytePort {
 public:
  ~TermiosPort() override { Close(); }

  bool Open(const std::string& device) override {
    Close();
    error_ = 0;
    if (device.empty()) return Fail(ENOENT);
    fd_ = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) return Fail(errno);
    // One program per line: refuse other openers while we hold it (where the driver allows).
    (void)::ioctl(fd_, TIOCEXCL);
    termios t{};
    if (::tcgetattr(fd_, &t) != 0) {
      const int e = errno;
      Close();
      return Fail(e);
    }
    ::cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cflag &= ~(CSTOPB | PARENB | CRTSCTS);
    t.c_iflag &= ~(IXON | IXOFF | IXANY);
    // VMIN 1 with a non-blocking descriptor: "no byte yet" is EAGAIN, so a read of 0 bytes can
    // only mean end of file (VMIN 0 would return 0 for both).
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    if (::tcsetattr(fd_, TCSANOW, &t) != 0) {
      const int e = errno;
      Close();
      return Fail(e);
    }
    return true;
  }

  SpeedResult SetSpeed(std::int32_t baud) override {
    if (fd_ < 0) {
      Fail(EBADF);
      return SpeedResult::kCannotRead;
    }
    termios t{};
    if (::tcgetattr(fd_, &t) != 0) {
      Fail(errno);
      return SpeedResult::kCannotRead;
    }
    t.c_cflag &= ~(CSIZE | CSTOPB | PARENB);
    t.c_cflag |= CS8;
    const speed_t code = StandardSpeed(baud);
    if (code != B0) {
      ::cfsetispeed(&t, code);
      ::cfsetospeed(&t, code);
      if (::tcsetattr(fd_, TCSANOW, &t) != 0) {
        Fail(errno);
        return SpeedResult::kCannotSet;
      }
      byte_micros_ = 10'000'000 / baud;
      return SpeedResult::kOk;
    }
    // A rate outside the table: set the line format first, then ask the driver for the exact
    // rate; drivers that cannot produce it refuse.
    if (baud <= 0 || ::tcsetattr(fd_, TCSANOW, &t) != 0) {
      Fail(baud <= 0 ? EINVAL : errno);
      return SpeedResult::kCannotSet;
    }
    const int e = SetCustomSpeed(fd_, baud);
    if (e != 0) {
      Fail(e);
      return SpeedResult::kCannotSet;
    }
    byte_micros_ = 10'000'000 / baud;
    return SpeedResult::kOk;
  }

  bool SetReadLimit(std::int32_t msec) override {
    if (fd_ < 0) return Fail(EBADF);
    read_limit_ = msec < 0 ? 0 : msec;
    return true;
  }

  int ReadByte(unsigned char& ch) override {
    if (fd_ < 0) {
      Fail(EBADF);
      return -1;
    }
    if (in_next_ < in_end_) {
      ch = in_[in_next_++];
      return 1;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(read_limit_);
    if (in_drained_) {
      // The last read emptied the driver's queue, so a read now would most likely find nothing:
      // wait for a byte first, or, in the middle of an answer on a slow line, for a few bytes.
      // Whatever the wait ends on (bytes, the limit, a signal, a hang-up), the loop below looks at
      // the line as it always does.
      const std::chrono::microseconds byte_time(byte_micros_);
      if (byte_micros_ >= kGatherFromByteMicros &&
          std::chrono::steady_clock::now() - last_bytes_at_ < 2 * byte_time) {
        const std::int64_t ns = kGatherBytes * byte_micros_ * 1000;
        timespec gather{static_cast<time_t>(ns / 1'000'000'000),
                        static_cast<long>(ns % 1'000'000'000)};
        (void)::nanosleep(&gather, nullptr);
      } else {
        pollfd p{fd_, POLLIN, 0};
        (void)::poll(&p, 1, read_limit_);
      }
    }
    for (;;) {
      const ssize_t n = ::read(fd_, in_, sizeof in_);
      if (n > 0) {
        last_bytes_at_ = std::chrono::steady_clock::now();
        in_end_ = static_cast<std::size_t>(n);
        in_next_ = 1;
        in_drained_ = in_end_ < sizeof in_;
        ch = in_[0];
        return 1;
      }
      in_drained_ = false;
      if (n == 0) {
        // End of file on a tty in raw mode: the other end is gone (pty master closed, USB
        // device unplugged). Treat it as the vanished device it is.
        Fail(EIO);
        return -1;
      }
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) {
        Fail(errno);
        return -1;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return 0;
      pollfd p{fd_, POLLIN, 0};
      const int r = ::poll(&p, 1, static_cast<int>(left.count()));
      if (r < 0) {
        if (errno == EINTR) continue;
        Fail(errno);
        return -1;
      }
      if (r == 0) {
        // One more look: a byte may have arrived just as the limit ran out.
        continue;
      }
      if ((p.revents & (POLLERR | POLLNVAL)) != 0 ||
          ((p.revents & POLLHUP) != 0 && (p.revents & POLLIN) == 0)) {
        Fail(EIO);
        return -1;
      }
    }
  }

  bool Write(const unsigned char* data, std::size_t n, std::size_t& written) override {
    written = 0;
    if (fd_ < 0) return Fail(EBADF);
    // What comes next is a new answer: its first byte is waited for, not gathered.
    last_bytes_at_ = {};
    while (written < n) {
      const ssize_t w = ::write(fd_, data + written, n - written);
      if (w > 0) {
        written += static_cast<std::size_t>(w);
        continue;
      }
      if (w < 0 && errno == EINTR) continue;
      if (w < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return Fail(errno);
      pollfd p{fd_, POLLOUT, 0};
      const int r = ::poll(&p, 1, kWriteStallMsec);
      if (r < 0) {
        if (errno == EINTR) continue;
        return Fail(errno);
      }
      if (r == 0) return true;  // stalled: report the part that left
      if ((p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return Fail(EIO);
    }
    return true;
  }

  bool PurgeInput() override {
    if (fd_ < 0) return Fail(EBADF);
    // The bytes already taken in are received and unread as much as the driver's are.
    DropInput();
    if (::tcflush(fd_, TCIFLUSH) != 0) return Fail(errno);
    return true;
  }

  bool PendingOutput(std::int32_t& count) override {
    count = 0;
    if (fd_ < 0) return Fail(EBADF);
    int pending = 0;
    if (::ioctl(fd_, TIOCOUTQ, &pending) != 0) return Fail(errno);
    // A hung-up line cannot drain; say so instead of letting the caller wait for it.
    pollfd p{fd_, 0, 0};
    if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
      return Fail(EIO);
    }
    count = pending;
    return true;
  }

  void Close() override {
    DropInput();
    if (fd_ >= 0) {
      // The exclusive mark stays on the tty while any other descriptor holds it open; clear it so
      // the next open of the line (ours or another program's) is not refused.
      (void)::ioctl(fd_, TIOCNXCL);
      ::close(fd_);
      fd_ = -1;
    }
  }

  int LastError() const override { return error_; }

 private:
  bool Fail(int e) {
    error_ = e;
    return false;
  }

  void DropInput() {
    in_next_ = in_end_ = 0;
    in_drained_ = false;
  }

  int fd_ = -1;
  int error_ = 0;
  std::int32_t read_limit_ = 0;
  // Bytes read from the driver and not yet handed out: in_[in_next_] up to in_[in_end_]. Small:
  // the board's longest answer is a few hundred bytes and arrives over milliseconds anyway.
  unsigned char in_[64] = {};
  std::size_t in_next_ = 0;
  std::size_t in_end_ = 0;
  // The last read returned less than it asked for: the driver held nothing more then.
  bool in_drained_ = false;
  // The line's byte time (0 until a speed is set) and when bytes last came in.
  std::int64_t byte_micros_ = 0;
  std::chrono::steady_clock::time_point last_bytes_at_{};
};

}  // namespace

std::unique_ptr<BytePort> MakeTermiosPort() {
  return std::make_unique<TermiosPort>();
}

}  // namespace kova3
