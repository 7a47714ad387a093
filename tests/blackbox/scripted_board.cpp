#include "scripted_board.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace kova3::blackbox {

namespace {

// Characters that carry a number and are not answered; "{", "}" and everything from 123 up are
// not answered either.
bool IsData(unsigned char c) {
  return std::isdigit(c) != 0 || c == '-' || c == '+' || c == '<' || c == '>' || c == '$' ||
         c == '.' || c == ',' || c == ';';
}

// The number typed before the command letter: the trailing digits and signs after the last "}"
// (the flush character "0" that the host sends before "{}" belongs to no command).
long NumberBefore(const std::string& token) {
  std::string body = token.substr(0, token.size() - 1);
  if (const auto brace = body.rfind('}'); brace != std::string::npos) body.erase(0, brace + 1);
  std::size_t at = body.size();
  while (at > 0 && (std::isdigit(static_cast<unsigned char>(body[at - 1])) || body[at - 1] == '-'))
    --at;
  const std::string digits = body.substr(at);
  if (digits.empty() || digits == "-") return 0;
  return std::strtol(digits.c_str(), nullptr, 10);
}

void WriteAll(int fd, const std::string& s) {
  std::size_t done = 0;
  while (done < s.size()) {
    const ssize_t n = write(fd, s.data() + done, s.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

ScriptedBoard::ScriptedBoard(const std::filesystem::path& link, std::vector<BoardEvent> events,
                             Firmware firmware)
    : link_(link), events_(std::move(events)), firmware_(firmware) {
  master_ = posix_openpt(O_RDWR | O_NOCTTY);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
    throw std::runtime_error("no pseudo-terminal");
  const char* name = ptsname(master_);
  if (name == nullptr) throw std::runtime_error("no pseudo-terminal name");
  // Keep the device side open so that the line stays up between the host's opens.
  slave_ = open(name, O_RDWR | O_NOCTTY);
  termios t{};
  tcgetattr(slave_, &t);
  cfmakeraw(&t);
  tcsetattr(slave_, TCSANOW, &t);
  std::error_code ec;
  std::filesystem::remove(link_, ec);
  std::filesystem::create_symlink(name, link_);
  thread_ = std::thread([this] { Loop(); });
}

ScriptedBoard::~ScriptedBoard() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  std::error_code ec;
  std::filesystem::remove(link_, ec);
  if (slave_ >= 0) close(slave_);
  if (master_ >= 0) close(master_);
}

std::vector<std::string> ScriptedBoard::Tokens() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return tokens_;
}

void ScriptedBoard::Loop() {
  unsigned char buf[4096];
  while (!stop_) {
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    const ssize_t n = read(master_, buf, sizeof buf);
    if (n <= 0) {
      usleep(20000);  // no host on the line yet (or it just closed it)
      continue;
    }
    for (ssize_t i = 0; i < n; ++i) Take(buf[i]);
  }
}

void ScriptedBoard::Take(unsigned char byte) {
  std::string token;
  if (deltaHigh_ >= 0) {
    char text[16];
    std::snprintf(text, sizeof text, "<%02x %02x>", deltaHigh_, byte);
    token = text;
    deltaHigh_ = -1;
  } else if (byte >= 0x80) {
    deltaHigh_ = byte;  // first byte of a two-byte delta: answered after the second
    return;
  } else {
    pending_.push_back(static_cast<char>(byte));
    if (IsData(byte) || byte >= 123) return;
    token.swap(pending_);
  }
  std::string answer;
  bool silent = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    tokens_.push_back(token);
    silent = muted_ > 0;
    answer = Handle(token);
    if (silent) --muted_;
  }
  if (!silent) WriteAll(master_, answer);
}

namespace {
double SteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
}  // namespace

void ScriptedBoard::Advance() {
  if (paused_ || stopped_) return;
  const double now = SteadySeconds();
  while (queued_ > 0 && now >= headEnd_) {
    --queued_;
    headEnd_ += kMoveSeconds;
  }
}

std::string ScriptedBoard::WaitAnswer(char command) const {
  const char moving = firmware_ == Firmware::kTwoAxis ? 'D' : 'G';
  const char state = stopped_ ? 'S' : paused_ ? 'P' : (queued_ > 0 ? moving : 'I');
  const int free = kQueuePlaces - queued_;
  // The 2.1x firmware leaves out the state letter when it is the one the host assumes; the newer
  // firmwares always send it.
  const bool assumed = firmware_ == Firmware::kFourAxis212 &&
                       ((command == 'i' && state == 'I') || (command == 'G' && state == 'G'));
  if (assumed && free >= 0 && free <= 9) return std::to_string(free) + "*";
  return std::string(1, state) + std::to_string(free) + "*";
}

std::string ScriptedBoard::Handle(const std::string& token) {
  const std::string answer = Answer(token);
  int seen = 1;
  bool found = false;
  for (auto& [t, n] : counts_) {
    if (t == token) {
      seen = ++n;
      found = true;
    }
  }
  if (!found) counts_.emplace_back(token, 1);
  for (const BoardEvent& e : events_) {
    if (e.token != token || e.occurrence != seen) continue;
    switch (e.action) {
      case BoardEvent::Action::kPress:
        pressed_ |= e.bits;
        break;
      case BoardEvent::Action::kRelease:
        pressed_ &= ~e.bits;
        break;
      case BoardEvent::Action::kLatch:
        latched_ |= 1;
        break;
      case BoardEvent::Action::kMute:
        muted_ = e.bits;
        break;
    }
  }
  return answer;
}

std::string ScriptedBoard::Answer(const std::string& token) {
  if (token.front() == '<') return "*";
  const char c = token.back();
  switch (c) {
    case '?': {
      const long q = NumberBefore(token);
      if (q == -12) {
        switch (firmware_) {
          case Firmware::kFourAxis212:
            return "X,-12\r\nKL4MMillrun 2.12 \xA9 2009\r\n*";
          case Firmware::kFourAxisHalvex520:
            return "X,-12\r\nKL4MMillrunHalvex 5.20 \xA9 2014\r\n*";
          case Firmware::kTwoAxis:
            return "X,-12\r\nTZ2K20MillrunHalvex 1.07 \xA9 2011\r\n*";
        }
      }
      if (q == -27) return "X,-27\r\nP27TEXT\r\n*";
      long value = 0;
      if (firmware_ == Firmware::kTwoAxis) {
        // Four limit inputs only (active low: none active), and the switches among other TTL
        // inputs that read high.
        if (q == 5) value = 15;
        if (q == 6) value = 0xF0 | (15 & ~pressed_);
      } else {
        if (q == 6) value = 255;  // limit inputs, active low: none active
        if (q == 7) value = 15 & ~pressed_;
        if (q == -15) value = 46012;
      }
      if (q == 16416) value = 3;
      if (q == 16417) value = 7;
      if (q == 16418) value = (66L << 16) | 4660;
      if (q == 16419) value = 2;
      if (q == 16420) value = 5;
      return "X," + std::to_string(q) + "," + std::to_string(value) + "*";
    }
    case 'i':
    case 'h':
      Advance();
      return WaitAnswer('i');
    case 'G':
      Advance();
      if (queued_ == 0) headEnd_ = SteadySeconds() + kMoveSeconds;
      ++queued_;
      return WaitAnswer('G');
    case '!':
      queued_ = 0;
      pausedAt_ = -1;
      paused_ = stopped_ = false;
      latched_ = 0;
      return "*";
    case 'L': {
      // The two-axis board reports its latched input event in bit 4.
      const int word = firmware_ == Firmware::kTwoAxis && latched_ != 0 ? 0x10 : latched_;
      latched_ = 0;
      return "L," + std::to_string(word) + "*";
    }
    case 'q':
      Advance();
      if (!paused_) pausedAt_ = SteadySeconds();
      paused_ = true;
      return "*";
    case 'r':
      // The move at the head goes on where it stopped.
      if (paused_ && pausedAt_ >= 0) headEnd_ += SteadySeconds() - pausedAt_;
      pausedAt_ = -1;
      paused_ = stopped_ = false;
      return "*";
    case 'Q':
      stopped_ = true;
      queued_ = 0;
      return "*";
    default:
      return "*";
  }
}

}  // namespace kova3::blackbox
