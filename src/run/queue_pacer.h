// When the board's motion queue will next have room. The wait loop between moves used to ask the
// board as fast as the line answered; it now knows how long each queued move takes (its longest
// axis over its rate) and how many places the board reported free, sleeps until shortly before the
// oldest queued move should end, and asks then. The board's own answer always decides: the model
// only chooses the moment to ask.
//
// A board may run faster than its rates say (a simulator's time factor): when an answer shows more
// moves finished than the model expected, the model's time scale is halved, and it grows back
// toward real time when the board turns out to be slower again.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>

namespace kova3 {

// The run engine's clock: monotonic milliseconds and a sleep. Tests replace it.
struct WaitClock {
  std::function<std::int64_t()> now_ms;
  std::function<void(std::int64_t)> sleep_ms;
};
// The steady clock and a real sleep.
WaitClock RealWaitClock();

class QueuePacer {
 public:
  // The board was reset: nothing is queued, and it has room.
  void Reset(std::int64_t now_ms);
  // A move of `seconds` (at the board's rate) was queued; the board's answer says in_use places
  // are taken, and whether that leaves room (in_use below capacity). Returns the seconds of the
  // moves the answer shows finished, as Observed does.
  double MoveQueued(double seconds, std::int32_t in_use, std::int32_t capacity,
                    std::int64_t now_ms);
  // A poll answered: in_use places are taken. Returns the seconds (at their rates) of the moves
  // the board has finished since the answer before: the run's progress counts only those.
  double Observed(std::int32_t in_use, std::int64_t now_ms);
  // The board resumes after a pause: the move at the head starts over, as far as the model knows.
  void Resumed(std::int64_t now_ms);

  // The board said it has room after the last move, and nobody has used that answer yet: the next
  // move needs no poll. TakeRoom uses the answer up.
  bool HasRoom() const { return room_; }
  void TakeRoom() { room_ = false; }

  // When the oldest queued move should end (now or earlier when the model knows of none).
  std::int64_t NextFreeMs() const;
  std::size_t QueuedMoves() const { return moves_.size(); }
  double TimeScale() const { return scale_; }

 private:
  std::deque<double> moves_;  // seconds of the moves believed on the board, oldest first
  std::int64_t head_start_ms_ = 0;
  double scale_ = 1.0;  // board seconds per model second, 1 or less
  bool room_ = false;
};

}  // namespace kova3
