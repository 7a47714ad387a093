#include "run/queue_pacer.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace kova3 {

WaitClock RealWaitClock() {
  WaitClock c;
  c.now_ms = [] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  };
  c.sleep_ms = [](std::int64_t ms) {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  };
  return c;
}

namespace {

// The scale never goes below this: a board ten thousand times faster than its rates is polled as
// fast as the line answers anyway.
constexpr double kMinScale = 1e-4;

}  // namespace

void QueuePacer::Reset(std::int64_t now_ms) {
  moves_.clear();
  head_start_ms_ = now_ms;
  room_ = true;
}

double QueuePacer::MoveQueued(double seconds, std::int32_t in_use, std::int32_t capacity,
                              std::int64_t now_ms) {
  if (moves_.empty()) head_start_ms_ = now_ms;
  moves_.push_back(seconds > 0 ? seconds : 0.0);
  const double finished = Observed(in_use, now_ms);
  room_ = in_use < capacity;
  return finished;
}

double QueuePacer::Observed(std::int32_t in_use, std::int64_t now_ms) {
  const std::size_t held = in_use > 0 ? static_cast<std::size_t>(in_use) : 0;
  if (held >= moves_.size()) {
    // Nothing finished. Past the model's end the board is slower than the model thinks.
    if (!moves_.empty() && now_ms > NextFreeMs() && scale_ < 1.0) {
      scale_ = std::min(1.0, scale_ * 1.5);
    }
    return 0.0;
  }
  const std::size_t finished = moves_.size() - held;
  // How many the model expected to be finished by now.
  std::size_t expected = 0;
  double end = static_cast<double>(head_start_ms_);
  for (const double s : moves_) {
    end += s * scale_ * 1000.0;
    if (end > static_cast<double>(now_ms)) break;
    ++expected;
  }
  // One more than expected is the poll's own lateness; two more is a board faster than the model.
  if (finished >= expected + 2) scale_ = std::max(kMinScale, scale_ / 2);
  const auto done = moves_.begin() + static_cast<std::ptrdiff_t>(finished);
  double seconds = 0;
  for (auto it = moves_.begin(); it != done; ++it) seconds += *it;
  moves_.erase(moves_.begin(), done);
  head_start_ms_ = now_ms;
  return seconds;
}

void QueuePacer::Resumed(std::int64_t now_ms) {
  head_start_ms_ = now_ms;
  room_ = false;
}

std::int64_t QueuePacer::NextFreeMs() const {
  if (moves_.empty()) return head_start_ms_;
  return head_start_ms_ + static_cast<std::int64_t>(moves_.front() * scale_ * 1000.0);
}

}  // namespace kova3
