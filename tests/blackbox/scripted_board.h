// A scripted board on a pseudo-terminal, written from the board's side and sharing nothing with
// the program. By default it says it is "KL4MMillrun 2.12" (board type 1: "i" poll with short
// "digit*" answers, two-byte binary deltas); it can also be a four-axis "KL4MMillrunHalvex 5.20"
// (type 3: "h" poll, full "G3*" answers, text deltas) or a two-axis "TZ2K20MillrunHalvex 1.07"
// (limits on query 5, switches among the TTL values of query 6, latched events in bit 4 of "L",
// "D" for in motion). It keeps a small motion queue in which each move takes a few milliseconds
// of the board's own time (paused while the board is), and records every byte it receives as
// tokens: the bytes up to and including one command character (each of which it answers once), or
// "<hh hh>" for a two-byte delta. Switches and latched events are driven by a script of events
// keyed on the tokens it has seen, so every command of a whole run is deterministic whatever the
// speed of the machine; only the number of status polls depends on it.
#pragma once

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kova3::blackbox {

// Operator switches on slew inputs 0-3, active low.
enum SwitchBit : int { kStart = 1, kPause = 2, kStop = 4, kBurnish = 8 };

struct BoardEvent {
  enum class Action { kPress, kRelease, kLatch, kMute };
  std::string token;  // after the n-th time this token has been answered ...
  int occurrence;     // ... (1-based) ...
  Action action;      // ... press or release the switches in bits, or raise a latched event
  int bits = 0;       // switches; for kMute the number of answers left out
};

enum class Firmware { kFourAxis212, kFourAxisHalvex520, kTwoAxis };

class ScriptedBoard {
 public:
  ScriptedBoard(const std::filesystem::path& link, std::vector<BoardEvent> events,
                Firmware firmware = Firmware::kFourAxis212);
  ~ScriptedBoard();
  ScriptedBoard(const ScriptedBoard&) = delete;
  ScriptedBoard& operator=(const ScriptedBoard&) = delete;

  std::vector<std::string> Tokens() const;

  // The answer the board gives to one token (and the state change it makes); public so that the
  // board's own rules can be checked without a line.
  std::string Handle(const std::string& token);

 private:
  std::string Answer(const std::string& token);
  std::string WaitAnswer(char command) const;
  void Loop();
  void Take(unsigned char byte);

  std::filesystem::path link_;
  std::vector<BoardEvent> events_;
  Firmware firmware_;
  int master_ = -1;
  int slave_ = -1;
  std::thread thread_;
  std::atomic<bool> stop_{false};

  mutable std::mutex mutex_;
  std::vector<std::string> tokens_;
  std::vector<std::pair<std::string, int>> counts_;

  // Board state.
  static constexpr int kQueuePlaces = 4;
  static constexpr double kMoveSeconds = 0.004;
  // Moves the queue up to now: each queued move ends kMoveSeconds after the one before.
  void Advance();
  int queued_ = 0;
  double headEnd_ = 0;    // when the move at the head of the queue ends (steady seconds)
  double pausedAt_ = -1;  // when the board paused, while it is
  bool paused_ = false;
  bool stopped_ = false;
  int pressed_ = 0;
  int latched_ = 0;
  int muted_ = 0;  // answers still to leave out (a silent board)

  // Line state.
  std::string pending_;
  int deltaHigh_ = -1;
};

}  // namespace kova3::blackbox
