/*
 * Runs the simulated board on its own thread, which polls the master end of a pseudo-terminal and
 * an eventfd that other threads use to wake it. Each pass reads host bytes into a paced inbox and
 * hands the due ones to the firmware. The firmware's responses go through the fault settings into
 * a paced outbox, and the bytes that are due are written. Every public member takes the same mutex
 * as the loop's pass. Start creates the firmware and descriptors before the thread exists, and
 * Stop joins the thread before closing them.
 */
#include "sim/sim_board.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "sim/firmware.h"
#include "sim/line_speed.h"
#include "sim/personality.h"
#include "sim/report.h"

namespace kova3::sim {

namespace {

using Clock = std::chrono::steady_clock;

// Line noise that ends like a response, so that the host reads it whole and has to judge it.
constexpr char kGarbage[] = "\xFEZq#%&*";

// Called right after the failing call, so errno still holds that call's error.
std::runtime_error SystemError(const std::string& what) {
  return std::runtime_error(what + ": " + std::strerror(errno));
}

}  // namespace

struct SimBoard::Impl {
  explicit Impl(const SimOptions& o) : options(o) {}

  const SimOptions options;
  const Personality* personality = nullptr;

  mutable std::mutex mu;
  std::unique_ptr<Firmware> firmware;
  Clock::time_point t0;

  int master = -1;
  int slaveKeep = -1;  // our own slave descriptor: the master never sees a hang-up when the host
                       // closes and reopens the port
  int wake = -1;
  std::string slavePath;
  std::string linkMade;
  std::thread thread;
  std::atomic<bool> running{false};

  // The line.
  int boardBaud = 0;  // the board answers at this speed only (0: any)
  int lineSpeed = 0;
  std::deque<std::pair<char, Clock::time_point>> inbox;  // received, not yet due (throttle)
  std::string pending;                                   // due, not yet consumed
  std::deque<std::pair<char, Clock::time_point>> outbox;
  Clock::time_point lastIn{}, lastOut{};
  std::int64_t bytesReceived = 0;
  std::int64_t responses = 0;

  // Faults.
  int noReply = 0, garbage = 0, tilde = 0;  // responses still to spoil; -1 = until cleared
  std::function<bool(const std::string&)> garbleNext;  // picks the one reply still to spoil
  bool echo = false;
  bool closeRequested = false;

  // Real time since t0 scaled by speedFactor: 2 s of real time at factor 10 is 20 simulated
  // seconds.
  double SimNow(Clock::time_point now) const {
    return std::chrono::duration<double>(now - t0).count() * options.speedFactor;
  }
  // Inverse of SimNow, rounded up so a wait never ends before the event: at factor 10, 5 simulated
  // seconds is t0 + 0.5 s. Past 1e7 real seconds it returns the latest time point instead of
  // adding so large a duration to t0.
  Clock::time_point RealAt(double simSeconds) const {
    const double real = simSeconds / options.speedFactor;
    if (real > 1e7) return Clock::time_point::max();
    return t0 + std::chrono::ceil<Clock::duration>(std::chrono::duration<double>(real));
  }
  // Ten bit times per byte, at the board's fixed speed, else the host's speed, else 9600; at 9600
  // baud that is about 1.04 ms.
  Clock::duration ByteTime() const {
    const int baud = boardBaud > 0 ? boardBaud : (lineSpeed > 0 ? lineSpeed : 9600);
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(10.0 / baud));
  }
  void Wake() const {
    if (wake >= 0) {
      const std::uint64_t one = 1;
      [[maybe_unused]] ssize_t n = write(wake, &one, sizeof one);
    }
  }

  // Without throttle every byte is due now. With throttle each byte is due one byte time after the
  // previous one, carried across calls in lastOut, so three bytes on an idle 9600 line are due at
  // now, +1.04 ms and +2.08 ms.
  void Queue(const std::string& bytes, Clock::time_point now) {
    for (char c : bytes) {
      Clock::time_point at = now;
      if (options.throttle) {
        at = std::max(now, lastOut + ByteTime());
        lastOut = at;
      }
      outbox.emplace_back(c, at);
    }
  }

  // The response is counted even when a fault swallows it. At most one fault acts per response,
  // checked in this order: no reply, the garble predicate, the garbage count, the tilde count. A
  // count of -1 is never decremented, so it lasts until cleared.
  void SendResponse(std::string r, Clock::time_point now) {
    ++responses;
    if (noReply != 0) {
      if (noReply > 0) --noReply;
      return;
    }
    if (garbleNext && garbleNext(r)) {
      // Cleared once it matches, so the predicate spoils exactly one reply.
      garbleNext = nullptr;
      r = kGarbage;
    } else if (garbage != 0) {
      if (garbage > 0) --garbage;
      r = kGarbage;
    } else if (tilde != 0) {
      if (tilde > 0) --tilde;
      // Only a trailing '*' becomes '~'. An empty reply, or one ending otherwise, goes out
      // unchanged, though the count still drops.
      if (!r.empty() && r.back() == '*') r.back() = '~';
    }
    Queue(r, now);
  }

  void CloseLine() {
    if (master >= 0) close(master);
    if (slaveKeep >= 0) close(slaveKeep);
    master = slaveKeep = -1;
    if (!linkMade.empty()) unlink(linkMade.c_str());
    linkMade.clear();
    inbox.clear();
    outbox.clear();
    pending.clear();
  }

  void ReadLine(Clock::time_point now) {
    char buf[4096];
    for (;;) {
      const ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0) return;
      bytesReceived += n;
      // The host may change the speed on the slave end at any time, so the speed is read back
      // after each chunk.
      const int speed = ReadLineSpeed(master);
      if (speed > 0) lineSpeed = speed;
      if (echo) {
        // In echo mode the bytes go straight back out and never reach the firmware.
        Queue(std::string(buf, static_cast<std::size_t>(n)), now);
        continue;
      }
      // At another speed the board's UART sees only framing errors: nothing it can answer.
      if (boardBaud > 0 && lineSpeed != boardBaud) continue;
      for (ssize_t i = 0; i < n; ++i) {
        Clock::time_point at = now;
        if (options.throttle) {
          at = std::max(now, lastIn + ByteTime());
          lastIn = at;
        }
        inbox.emplace_back(buf[i], at);
      }
    }
  }

  void WriteLine(Clock::time_point now) {
    if (master < 0) {
      outbox.clear();
      return;
    }
    std::string ready;
    for (const auto& [c, at] : outbox) {
      if (at > now) break;
      ready += c;
    }
    if (ready.empty()) return;
    const ssize_t n = write(master, ready.data(), ready.size());
    // A partial write removes only the bytes the line took; the rest waits for the next POLLOUT.
    if (n > 0) outbox.erase(outbox.begin(), outbox.begin() + n);
  }

  // One pass of the board: take the due bytes, interpret them, run the queue, send.
  void Step(Clock::time_point now) {
    // The close happens here, on the board's thread after its poll has returned, not in
    // InjectFault while the poll may still hold the descriptor.
    if (closeRequested) {
      closeRequested = false;
      CloseLine();
    }
    if (master >= 0) ReadLine(now);
    while (!inbox.empty() && inbox.front().second <= now) {
      pending += inbox.front().first;
      inbox.pop_front();
    }
    std::vector<std::string> out;
    const double simNow = SimNow(now);
    // Responses are filtered and queued before the firmware advances, and WriteLine runs last, so
    // a reply made in this pass can go out in the same pass.
    firmware->Consume(pending, simNow, out);
    for (std::string& r : out) SendResponse(std::move(r), now);
    // A speed change is taken only by a board with a fixed speed; a board that answers at any
    // speed keeps 0.
    if (const int b = firmware->TakeBaudChange(); b > 0 && boardBaud > 0) boardBaud = b;
    firmware->Advance(simNow);
    WriteLine(now);
  }

  // When the board next has something to do by itself. Output that is already due is not
  // counted: it waits for the line to take it (POLLOUT), not for a timer.
  Clock::time_point NextDue(Clock::time_point now) const {
    Clock::time_point next = RealAt(firmware->NextEventSeconds());
    if (!inbox.empty()) next = std::min(next, inbox.front().second);
    if (!outbox.empty() && outbox.front().second > now)
      next = std::min(next, outbox.front().second);
    return next;
  }

  void Run() {
    while (running.load()) {
      // The wait is capped at 50 ms, so a missed wake-up delays a pass or a stop by at most that.
      int timeoutMs = 50;
      bool wantWrite = false;
      int fd = -1;
      {
        std::lock_guard<std::mutex> lock(mu);
        const Clock::time_point now = Clock::now();
        const Clock::time_point due = NextDue(now);
        if (due <= now) {
          timeoutMs = 0;
        } else if (due - now < std::chrono::milliseconds(50)) {
          // Rounded up so the loop does not wake just before the due time: 12.3 ms ahead waits 13
          // ms.
          timeoutMs = static_cast<int>(
              std::ceil(std::chrono::duration<double, std::milli>(due - now).count()));
        }
        // The descriptor is copied under the lock and polled without it, so other threads can take
        // the lock while the loop waits.
        fd = master;
        wantWrite = !outbox.empty() && outbox.front().second <= now;
      }
      pollfd fds[2] = {{wake, POLLIN, 0},
                       {fd, static_cast<short>(POLLIN | (wantWrite ? POLLOUT : 0)), 0}};
      const int nfds = fd >= 0 ? 2 : 1;
      if (poll(fds, nfds, timeoutMs) < 0 && errno != EINTR) break;
      if (fds[0].revents & POLLIN) {
        std::uint64_t v;
        [[maybe_unused]] ssize_t n = read(wake, &v, sizeof v);
      }
      std::lock_guard<std::mutex> lock(mu);
      Step(Clock::now());
    }
  }
};

// options_ is declared before impl_, so it is initialized first, and Impl copies the moved-in
// options, not the moved-from parameter.
SimBoard::SimBoard(SimOptions options)
    : options_(std::move(options)), impl_(std::make_unique<Impl>(options_)) {}

SimBoard::~SimBoard() {
  Stop();
}

// Does nothing while the board already runs. The checks come first, so an unknown personality or a
// speed factor of 0 or below throws before any descriptor is opened.
void SimBoard::Start() {
  Impl& d = *impl_;
  if (d.running.load()) return;
  d.personality = FindPersonality(options_.personality);
  if (!d.personality) throw std::runtime_error("unknown personality: " + options_.personality);
  if (!(options_.speedFactor > 0)) throw std::runtime_error("speed factor must be above 0");
  const std::string version =
      options_.firmwareVersion.empty() ? d.personality->version : options_.firmwareVersion;
  d.firmware = std::make_unique<Firmware>(*d.personality, version, options_.queueCapacity);
  d.boardBaud = options_.baudRate;

  int master = -1, slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) throw SystemError("openpty");
  termios t{};
  tcgetattr(slave, &t);
  // The slave starts raw at 9600, the same speed lineSpeed is set to below, so the board and the
  // line agree until the host changes it.
  cfmakeraw(&t);
  cfsetspeed(&t, B9600);
  tcsetattr(slave, TCSANOW, &t);
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  fcntl(master, F_SETFD, FD_CLOEXEC);
  fcntl(slave, F_SETFD, FD_CLOEXEC);
  const char* name = ttyname(slave);
  if (!name) {
    close(master);
    close(slave);
    throw SystemError("ttyname");
  }
  d.slavePath = name;
  d.master = master;
  d.slaveKeep = slave;
  d.lineSpeed = 9600;
  if (!options_.linkPath.empty()) {
    unlink(options_.linkPath.c_str());
    if (symlink(d.slavePath.c_str(), options_.linkPath.c_str()) != 0) {
      // Built before CloseLine, whose close and unlink calls could overwrite errno.
      const std::runtime_error e = SystemError("symlink " + options_.linkPath);
      d.CloseLine();
      throw e;
    }
    d.linkMade = options_.linkPath;
  }
  d.wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (d.wake < 0) {
    const std::runtime_error e = SystemError("eventfd");
    d.CloseLine();
    throw e;
  }
  d.t0 = Clock::now();
  d.running = true;
  // The lambda holds a reference to Impl. The destructor calls Stop, which joins the thread before
  // impl_ is destroyed.
  d.thread = std::thread([&d] { d.Run(); });
}

void SimBoard::Stop() {
  Impl& d = *impl_;
  // exchange lets only the first caller join. Wake makes the poll return at once instead of after
  // its timeout.
  if (d.running.exchange(false)) {
    d.Wake();
    d.thread.join();
  }
  std::lock_guard<std::mutex> lock(d.mu);
  d.CloseLine();
  if (d.wake >= 0) close(d.wake);
  d.wake = -1;
}

std::string SimBoard::SlavePath() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->slavePath;
}

// Before Start there is no firmware, and the call does nothing; Release, SetLimit and Latch behave
// the same way.
void SimBoard::Press(Switch which) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  if (impl_->firmware) impl_->firmware->Press(which, true);
}

void SimBoard::Release(Switch which) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  if (impl_->firmware) impl_->firmware->Press(which, false);
}

void SimBoard::SetLimit(int input, bool active) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  if (impl_->firmware) impl_->firmware->SetLimit(input, active);
}

void SimBoard::Latch(std::uint32_t bits) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  if (impl_->firmware) impl_->firmware->Latch(bits);
}

void SimBoard::InjectFault(Fault fault, int count) {
  Impl& d = *impl_;
  std::lock_guard<std::mutex> lock(d.mu);
  // A count of 0 or below becomes -1, which SendResponse never decrements, so the fault lasts
  // until ClearFaults. kEcho, kReset and kCloseLine ignore the count.
  const int n = count > 0 ? count : -1;
  switch (fault) {
    case Fault::kNoReply:
      d.noReply = n;
      break;
    case Fault::kGarbage:
      d.garbage = n;
      break;
    case Fault::kTilde:
      d.tilde = n;
      break;
    case Fault::kEcho:
      d.echo = true;
      break;
    case Fault::kReset:
      if (d.firmware) d.firmware->SpontaneousReset(d.SimNow(Clock::now()));
      break;
    case Fault::kCloseLine:
      d.closeRequested = true;
      break;
  }
  // Wakes the loop so the change acts on its next pass, not after the timeout.
  d.Wake();
}

void SimBoard::GarbleNextReply(std::function<bool(const std::string& reply)> which) {
  Impl& d = *impl_;
  std::lock_guard<std::mutex> lock(d.mu);
  d.garbleNext = std::move(which);
  d.Wake();
}

void SimBoard::ClearFaults() {
  Impl& d = *impl_;
  std::lock_guard<std::mutex> lock(d.mu);
  d.noReply = d.garbage = d.tilde = 0;
  d.garbleNext = nullptr;
  d.echo = false;
  d.Wake();
}

SimState SimBoard::State() const {
  const Impl& d = *impl_;
  std::lock_guard<std::mutex> lock(d.mu);
  SimState s;
  if (d.firmware) {
    // The firmware is advanced to the current simulated time first, so the snapshot is current
    // even between the board's passes.
    d.firmware->Advance(d.SimNow(Clock::now()));
    d.firmware->FillState(s);
  }
  s.lineSpeed = d.lineSpeed;
  s.bytesReceived = d.bytesReceived;
  s.responses = d.responses;
  s.lineOpen = d.master >= 0;
  return s;
}

SimReport SimBoard::Report() const {
  const Impl& d = *impl_;
  std::lock_guard<std::mutex> lock(d.mu);
  SimReport r;
  if (d.firmware) {
    d.firmware->Advance(d.SimNow(Clock::now()));
    d.firmware->FillReport(r);
  }
  return r;
}

std::string SimBoard::ReportText() const {
  return FormatReport(Report());
}

bool SimBoard::WaitUntil(const std::function<bool(const SimState&)>& done,
                         std::chrono::milliseconds limit) const {
  const auto end = Clock::now() + limit;
  for (;;) {
    // done is checked before the deadline, so it runs at least once even with a zero limit. After
    // that it is checked about every millisecond.
    if (done(State())) return true;
    if (Clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace kova3::sim
