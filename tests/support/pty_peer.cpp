/*
 * Opens a pseudo-terminal pair, puts both ends in raw mode, and runs a background thread that
 * reads whatever the program writes to the slave side into received_. A script of expect, skip,
 * send and hang-up steps is matched against those bytes under one mutex, advancing whenever a step
 * is added or bytes arrive, while standing answers reply to each new occurrence of a trigger.
 * Tests block on the condition variable until the script finishes or enough bytes arrive, then
 * read Failure or Received. TempDataDir gives each test a scratch directory named by
 * KOVA3_DATA_DIR, with a ports.cfg mapping COM numbers to devices, and restores the environment
 * afterwards.
 */
#include "support/pty_peer.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kova3::testing {
namespace {

// Speeds not listed here, B0 included, come back as 0.
int SpeedToBaud(speed_t s) {
  switch (s) {
    case B1200:
      return 1200;
    case B2400:
      return 2400;
    case B4800:
      return 4800;
    case B9600:
      return 9600;
    case B19200:
      return 19200;
    case B38400:
      return 38400;
    case B57600:
      return 57600;
    case B115200:
      return 115200;
    case B230400:
      return 230400;
    default:
      return 0;
  }
}

// If tcgetattr fails the descriptor keeps its current mode.
void MakeRaw(int fd) {
  termios t{};
  if (::tcgetattr(fd, &t) != 0) return;
  ::cfmakeraw(&t);
  ::tcsetattr(fd, TCSANOW, &t);
}

}  // namespace

PtyPeer::PtyPeer() {
  char name[256] = {};
  if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0) {
    throw std::runtime_error("openpty failed");
  }
  // openpty wrote the slave's device path into name.
  slave_path_ = name;
  MakeRaw(master_);
  MakeRaw(slave_);
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
  ::fcntl(master_, F_SETFD, FD_CLOEXEC);
  ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
  // The thread starts only after both descriptors are configured, since Run reads master_ at once.
  thread_ = std::thread([this] { Run(); });
}

// stop_ is set under the lock and Run polls with a 5 ms timeout, so the join returns promptly;
// descriptors are closed only after the thread has finished.
PtyPeer::~PtyPeer() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  thread_.join();
  if (master_ >= 0) ::close(master_);
  if (slave_ >= 0) ::close(slave_);
}

void PtyPeer::AddStep(Step step) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    steps_.push_back(std::move(step));
    // Processing here lets a leading Send go out immediately and lets an Expect already met by
    // buffered bytes complete without waiting for more input.
    ProcessLocked();
  }
  changed_.notify_all();
}

PtyPeer& PtyPeer::Expect(std::string bytes) {
  AddStep({Step::kExpect, std::move(bytes)});
  return *this;
}

PtyPeer& PtyPeer::Send(std::string bytes) {
  AddStep({Step::kSend, std::move(bytes)});
  return *this;
}

PtyPeer& PtyPeer::Reply(std::string expect, std::string reply) {
  Expect(std::move(expect));
  return Send(std::move(reply));
}

PtyPeer& PtyPeer::Skip(std::size_t count) {
  Step s{Step::kSkip, {}};
  s.count = count;
  AddStep(std::move(s));
  return *this;
}

PtyPeer& PtyPeer::HangUp() {
  AddStep({Step::kHangUp, {}});
  return *this;
}

void PtyPeer::Answer(std::string trigger, std::function<std::string(int)> responder) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Scanning starts at the current end of received_, so only bytes arriving after this call can
  // fire the trigger.
  standing_.push_back({std::move(trigger), std::move(responder), received_.size()});
}

void PtyPeer::EchoAll(bool on) {
  std::lock_guard<std::mutex> lock(mutex_);
  echo_ = on;
}

void PtyPeer::WriteAll(const std::string& bytes) {
  std::size_t off = 0;
  // master_ is nonblocking: on EAGAIN or EINTR this waits up to 10 ms for room and retries, and
  // any other result abandons the remaining bytes.
  while (off < bytes.size() && master_ >= 0) {
    const ssize_t n = ::write(master_, bytes.data() + off, bytes.size() - off);
    if (n > 0) {
      off += static_cast<std::size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      pollfd p{master_, POLLOUT, 0};
      ::poll(&p, 1, 10);
    } else {
      return;
    }
  }
}

void PtyPeer::ProcessLocked() {
  // Once hung up, or after the first mismatch, no further steps run.
  while (failure_.empty() && next_step_ < steps_.size() && !hung_up_) {
    Step& s = steps_[next_step_];
    if (s.kind == Step::kExpect) {
      const std::size_t have = received_.size() - consumed_;
      const std::size_t check = std::min(have, s.bytes.size());
      // Only the bytes received so far are compared, so a mismatch is reported early: expecting
      // "ATZ" with "AX" received fails now, while "AT" just waits.
      if (received_.compare(consumed_, check, s.bytes, 0, check) != 0) {
        failure_ = "expected <" + s.bytes + "> but received <" + received_.substr(consumed_) + ">";
        return;
      }
      if (have < s.bytes.size()) return;
      consumed_ += s.bytes.size();
    } else if (s.kind == Step::kSkip) {
      // A skip waits until at least count unconsumed bytes exist.
      if (received_.size() - consumed_ < s.count) return;
      consumed_ += s.count;
    } else if (s.kind == Step::kSend) {
      WriteAll(s.bytes);
    } else {
      ::close(master_);
      master_ = -1;
      hung_up_ = true;
    }
    ++next_step_;
  }
}

void PtyPeer::Run() {
  for (;;) {
    int fd = -1;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stop_) return;
      fd = master_;
    }
    // After a hang-up there is nothing to read, so the thread idles until stopped.
    if (fd < 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      continue;
    }
    pollfd p{fd, POLLIN, 0};
    const int r = ::poll(&p, 1, 5);
    if (r <= 0 || (p.revents & POLLIN) == 0) {
      // POLLHUP alone: nobody has the slave open besides us; keep serving.
      if (r > 0 && (p.revents & POLLIN) == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      continue;
    }
    char buf[4096];
    std::unique_lock<std::mutex> lock(mutex_);
    // A hang-up may have closed master_ between the poll and taking the lock.
    if (master_ < 0) continue;
    const ssize_t n = ::read(master_, buf, sizeof buf);
    if (n <= 0) continue;
    const std::string chunk(buf, static_cast<std::size_t>(n));
    received_ += chunk;
    if (echo_) WriteAll(chunk);
    for (Standing& s : standing_) {
      for (;;) {
        const std::size_t at = received_.find(s.trigger, s.scanned);
        if (at == std::string::npos) break;
        // Scanning resumes after the match, so each occurrence is answered once and overlapping
        // ones are not: trigger "AA" in "AAA" fires once.
        s.scanned = at + s.trigger.size();
        // The responder runs with the lock held and receives the slave's current input speed.
        WriteAll(s.responder(LineSpeed()));
      }
    }
    ProcessLocked();
    lock.unlock();
    changed_.notify_all();
  }
}

// True only when every step completed without failure; a timeout or mismatch gives false.
bool PtyPeer::WaitScriptDone(int timeout_ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [this] {
    return !failure_.empty() || next_step_ >= steps_.size();
  }) && failure_.empty();
}

bool PtyPeer::WaitReceived(std::size_t n, int timeout_ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                           [&] { return received_.size() >= n; });
}

std::string PtyPeer::Failure() const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!failure_.empty()) return failure_;
  if (next_step_ < steps_.size()) {
    return "script stopped at step " + std::to_string(next_step_) + "; received <" +
           received_.substr(consumed_) + ">";
  }
  return "";
}

std::string PtyPeer::Received() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return received_;
}

// consumed_ and every scanned offset are reset so they stay within the now empty buffer.
void PtyPeer::ClearReceived() {
  std::lock_guard<std::mutex> lock(mutex_);
  received_.clear();
  consumed_ = 0;
  for (Standing& s : standing_) s.scanned = 0;
}

int PtyPeer::LineSpeed() const {
  termios t{};
  // The slave's settings are read, as that is the end whose speed the program sets.
  if (::tcgetattr(slave_, &t) != 0) return 0;
  return SpeedToBaud(::cfgetispeed(&t));
}

TempDataDir::TempDataDir() {
  std::string templ = (std::filesystem::temp_directory_path() / "kova3-test-XXXXXX").string();
  if (::mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = templ;
  // The old value is kept so the destructor can put it back.
  if (const char* old = std::getenv("KOVA3_DATA_DIR")) {
    had_old_ = true;
    old_value_ = old;
  }
  ::setenv("KOVA3_DATA_DIR", path_.c_str(), 1);
}

TempDataDir::~TempDataDir() {
  if (had_old_) {
    ::setenv("KOVA3_DATA_DIR", old_value_.c_str(), 1);
  } else {
    ::unsetenv("KOVA3_DATA_DIR");
  }
  std::error_code ec;
  // The error_code form keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ec);
}

void TempDataDir::MapPort(int com, const std::string& device) {
  ports_[com] = device;
  WritePortsConfig();
}

void TempDataDir::WritePortsConfig() {
  // The whole file is rewritten on every MapPort, one COMn=device line each, ending in CRLF.
  std::ofstream out(File("ports.cfg"), std::ios::binary | std::ios::trunc);
  for (const auto& [com, device] : ports_) out << "COM" << com << "=" << device << "\r\n";
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace kova3::testing
