#include "transport/log_repeats.h"

#include <algorithm>
#include <utility>

namespace kova3 {

LogRepeats::LogRepeats(SummaryWriter summary) : summary_(std::move(summary)) {}

void LogRepeats::Clear() {
  history_.clear();
  block_ = 0;
  times_ = 0;
  partial_.clear();
}

std::size_t LogRepeats::RepeatingBlock(const LogRecord& record) const {
  const std::size_t n = history_.size();
  // The longest block first: a wait loop's round of questions repeats as a whole, and within it a
  // shorter run (three switch reads in a row) would break off at the round's poll.
  for (std::size_t p = std::min(kMaxBlock, n / 2); p >= 2; --p) {
    if (history_[n - p].key != record.key) continue;
    bool same = true;
    bool exchange = false;
    for (std::size_t i = 0; i < p && same; ++i) {
      same = history_[n - 2 * p + i].key == history_[n - p + i].key;
      exchange = exchange || history_[n - p + i].exchange;
    }
    if (same && exchange) return p;
  }
  if (n >= 1 && record.exchange && history_[n - 1].key == record.key) return 1;
  // A round of exchanges seen once, now starting again: the shortest such block is counted from
  // its first repetition on, as a single exchange is. Between two moves the wait loop reads the
  // switches only a few times; waiting for the round to come twice would write most of them out.
  // Should the records that follow not complete the block, they are written as they came. A block
  // with an event in it (a retry and its message) is written until it has come twice.
  for (std::size_t p = 1; p <= std::min(kMaxBlock, n); ++p) {
    if (!history_[n - p].exchange) return 0;
    if (p >= 2 && history_[n - p].key == record.key) return p;
  }
  return 0;
}

void LogRepeats::Remember(const LogRecord& record) {
  history_.push_back({record.key, record.exchange});
  while (history_.size() > 2 * kMaxBlock) history_.pop_front();
}

void LogRepeats::Count(LogRecord record) {
  if (times_ == 0 && partial_.empty()) first_ = record.first;
  Remember(record);
  const std::int64_t last = record.last;
  partial_.push_back(std::move(record));
  if (partial_.size() == block_) {
    ++times_;
    last_ = last;
    partial_.clear();
  }
}

void LogRepeats::EndRepeat(std::string& out) {
  if (block_ == 0) return;
  if (times_ > 0) out += summary_(block_, times_, first_, last_);
  // A block cut short is written as it came: only whole repetitions are counted.
  for (const LogRecord& r : partial_) out += r.text;
  block_ = 0;
  times_ = 0;
  partial_.clear();
}

void LogRepeats::Add(LogRecord record, std::string& out) {
  if (block_ > 0) {
    if (history_[history_.size() - block_].key == record.key) {
      Count(std::move(record));
      return;
    }
    EndRepeat(out);
  }
  block_ = RepeatingBlock(record);
  if (block_ > 0) {
    Count(std::move(record));
    return;
  }
  out += record.text;
  Remember(record);
}

void LogRepeats::Flush(std::string& out) {
  EndRepeat(out);
}

}  // namespace kova3
