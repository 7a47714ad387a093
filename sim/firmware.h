// The board's firmware: the byte parser, the command interpreter, the motion queue running in
// simulated time and the operator panel. It knows nothing of threads or file descriptors: the
// board thread (sim_board.cpp) feeds it bytes and the time, and sends the responses it returns.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "sim/personality.h"
#include "sim/sim_board.h"

namespace kova3::sim {

class Firmware {
 public:
  Firmware(const Personality& personality, std::string version, int queueCapacity);

  // Interprets bytes from the front of `input`, erasing what it consumed, and appends one
  // response per command to `responses`. Stops early, leaving the rest in `input`, when a queued
  // command meets a full queue (the board holds its answer until a place frees) or when a
  // binary delta has only its first byte so far. `now` is simulated seconds.
  void Consume(std::string& input, double now, std::vector<std::string>& responses);

  // Runs the motion queue up to `now`.
  void Advance(double now);
  // Simulated time at which the queue next changes by itself (an element ends, a timed pause
  // ends); a huge value when nothing is due.
  double NextEventSeconds() const;

  // A reset that did not come from the host (fault injection).
  void SpontaneousReset(double now);

  void Press(Switch which, bool closed);
  void SetLimit(int input, bool active);
  void Latch(std::uint32_t bits);

  const Personality& personality() const { return personality_; }
  void FillState(SimState& state) const;
  // A line speed the host asked for with "b" since the last call, or 0.
  int TakeBaudChange() {
    const int b = baudChange_;
    baudChange_ = 0;
    return b;
  }
  void FillReport(SimReport& report) const;

 private:
  // One element of the motion queue.
  struct Element {
    char kind = 'G';
    std::array<std::int32_t, 4> deltas{};
    std::int32_t rate = 0;   // run rate in force when queued (moves, arcs)
    std::int64_t value = 0;  // the element's number (pause microseconds, outputs, rate ...)
    double seconds = 0;      // total duration
    double done = 0;         // seconds executed so far
    double startedAt = -1;   // simulated time it started, -1 before
    std::int64_t id = 0;     // queue element id (settable with "n" on the extended firmware)
  };

  // The number being accumulated: "-" and digits, consumed by the next command letter.
  struct Number {
    int minus = 0;  // "-" signs seen before the digits
    bool digits = false;
    std::int64_t magnitude = 0;
    std::int64_t Value() const { return minus > 0 ? -magnitude : magnitude; }
  };

  enum class Step { kDone, kBlocked };
  Step Command(unsigned char letter, double now, std::vector<std::string>& responses);
  void BinaryDelta(unsigned char high, unsigned char low);
  std::string Query(std::int64_t which);
  std::string WaitResponse(char queuedLetter) const;
  bool Enqueue(Element e, double now);
  double StepRate(std::int32_t rate) const;  // steps per second a rate gives
  double DurationOf(const Element& e) const;
  void Finish(Element& e, double at, bool completed);
  void ApplyElement(const Element& e, double at);
  void ResetBoard(double now, std::int64_t data);
  void AbandonQueue(double at);
  void SetOutputs(std::uint32_t word, double now);
  char StateLetter() const;
  int FreePlaces() const { return capacity_ - static_cast<int>(queue_.size()); }
  char ReplyKey() const;
  int MotorIndexForReport() const;
  std::uint32_t SlewWord() const;
  std::uint32_t LimitWord() const;
  std::uint32_t TakeLatched();

  const Personality& personality_;
  const std::string version_;
  const int capacity_;

  Number number_;
  bool blockedCounted_ = false;

  // Motion state.
  std::deque<Element> queue_;
  double clock_ = 0;  // queue simulated up to here
  bool paused_ = false;
  bool stopped_ = false;
  double holdUntil_ = -1;                    // an immediate timed pause ("p") runs until here
  std::array<std::int64_t, 4> position_{};   // executed
  std::array<std::int64_t, 4> requested_{};  // end of the pending request
  std::array<std::int64_t, 4> queuedEnd_{};  // end of everything queued
  bool absolute_ = true;
  std::int32_t runRate_ = 1000;
  std::int32_t stopOkRate_ = 0;
  std::int32_t rampRate_ = 0;
  std::int64_t nextElementId_ = 1;
  std::int64_t snapshot_ = -1;

  // Settings the host writes and reads back.
  std::uint32_t motorMask_ = 0;            // 0 until the host selects
  std::map<char, std::int64_t> settings_;  // last value per setting letter
  std::array<std::int64_t, 4> backlash_{};
  std::map<std::int64_t, std::int64_t> eeprom_;
  std::int64_t eepromElement_ = -1;  // selected by "e" with an offset value
  std::int64_t microstep_ = 1;
  std::int64_t verbose_ = 0;
  int baudChange_ = 0;
  std::array<std::int32_t, 8> arc_{};  // arc parameters by letter slot

  // Panel.
  std::uint32_t outputWord_ = 0;
  bool outputsWritten_ = false;
  std::array<bool, 5> switches_{};
  std::array<bool, 8> limits_{};
  std::uint32_t latched_ = 0;
  std::uint32_t ioEvents_ = 0;

  // What the report shows.
  std::vector<ExecutedMove> executed_;
  std::array<std::int64_t, 4> axisTotals_{};
  std::vector<LampChange> lamps_;
  std::vector<StarvationGap> gaps_;
  double starvationSeconds_ = 0;
  bool runWindow_ = false;  // from the first move after a reset to the stop ("Q") or reset
  double emptySince_ = -1;  // the queue ran empty here (within the window)
  double emptyAccum_ = 0;   // empty, unpaused time since then
  std::int64_t resets_ = 0;
  std::int64_t queueFullWaits_ = 0;
};

}  // namespace kova3::sim
