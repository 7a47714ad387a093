// Folding of repeated exchanges in the event log. A board that is polled while nothing changes
// answers the same to the same question for as long as it waits; writing every one of those
// exchanges fills a disk. Each finished log record (one event, or one exchange: the bytes queued,
// the flush and the reply) passes through here. A record identical to the one before, or a block of
// records identical to the block just above it (a wait loop asks several questions in turn), is
// counted instead of written; when something different comes, one entry says how many times the
// block above was repeated and over which time span, and then the new record is written as always.
// Records that differ are never held back longer than until the next one, and a block that holds
// only events (no bytes to or from the board) is always written out.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace kova3 {

struct LogRecord {
  std::string key;         // what makes two records the same: types and text, no time stamps
  std::string text;        // the entries as they go into the log, time stamps included
  std::int64_t first = 0;  // counter value of the record's first entry ...
  std::int64_t last = 0;   // ... and of its last
  bool exchange = false;   // bytes to or from the board (not only events)
};

class LogRepeats {
 public:
  // The longest block of records that is recognised as repeating.
  static constexpr std::size_t kMaxBlock = 32;

  // Composes the entry that reports a repetition: the block of `block` records above was repeated
  // `times` more times, from the counter value `first` to `last`.
  using SummaryWriter = std::function<std::string(std::size_t block, std::int64_t times,
                                                  std::int64_t first, std::int64_t last)>;
  explicit LogRepeats(SummaryWriter summary);

  // Takes a finished record and appends to out what goes into the log now.
  void Add(LogRecord record, std::string& out);
  // Appends whatever is held back (at the end of a log).
  void Flush(std::string& out);
  // Forgets the history (a new log).
  void Clear();

 private:
  // The longest block that holds an exchange, that the history shows twice in a row and whose
  // first record comes again with this one; else 1 when this exchange is the one before again;
  // else the shortest block of exchanges alone above that begins with this record; else 0.
  std::size_t RepeatingBlock(const LogRecord& record) const;
  void Count(LogRecord record);
  void Remember(const LogRecord& record);
  void EndRepeat(std::string& out);

  SummaryWriter summary_;
  struct Seen {
    std::string key;
    bool exchange = false;
  };
  std::deque<Seen> history_;        // the latest records, written or counted, at most 2 x kMaxBlock
  std::size_t block_ = 0;           // length of the repeating block; 0 while nothing repeats
  std::int64_t times_ = 0;          // whole blocks counted
  std::int64_t first_ = 0;          // counter value of the first counted record
  std::int64_t last_ = 0;           // ... and of the end of the last whole block counted
  std::vector<LogRecord> partial_;  // counted records of a block not yet complete
};

}  // namespace kova3
