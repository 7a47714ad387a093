// The simulated controller board: a firmware written from the board's side, running on its own
// thread behind the master end of a pseudo-terminal. The host under test opens the slave end
// (SlavePath(), or the symlink given as SimOptions::linkPath) with its ordinary serial code and
// talks to it exactly as it would to a real board.
//
// Every public member is safe to call from any thread while the board runs; the accessors return
// copies taken under the board's lock.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kova3::sim {

// The five operator switches of the machine's panel. START, PAUSE, STOP and BURNISH sit on the
// board's slew (or TTL) inputs, active low; ABORT is wired to a latched input, so pressing it
// shows up in the latched-data word ("L") rather than on the switch inputs.
enum class Switch { kStart = 0, kPause = 1, kStop = 2, kBurnish = 3, kAbort = 4 };

// Faults on demand.
enum class Fault {
  kNoReply,    // the next n responses are swallowed (the commands still take effect)
  kGarbage,    // the next n responses are replaced by line noise ending in "*"
  kTilde,      // the next n responses end with "~" instead of "*"
  kEcho,       // the line behaves as a modem: every byte comes back, nothing is executed
  kReset,      // the board resets by itself now (queue, positions and latches are lost)
  kCloseLine,  // the pseudo-terminal goes away for good (the host sees a vanished device)
};

struct SimOptions {
  // Key of the firmware table (see Personalities()), for example "KL4MMillrun-2".
  std::string personality = "KL4MMillrun-2";
  // Version text in the copyright; empty keeps the personality's own (for example "2.15" to get
  // a board the host must reject).
  std::string firmwareVersion;
  // Motion queue places; 0 keeps the personality's own.
  int queueCapacity = 0;
  // The board answers only when the line is set to this speed (as the host sets it on the
  // slave end); 0 answers at any speed.
  int baudRate = 0;
  // Pace received and sent bytes at 10 bits per byte of baudRate (when 0: of the speed the host
  // set on the line), so that line time is real.
  bool throttle = false;
  // Simulated seconds per real second for the motion queue (10 runs moves ten times faster).
  double speedFactor = 1.0;
  // When not empty, a symlink to the slave device is made here (replacing an old link).
  std::string linkPath;
};

// One firmware the simulator can be.
struct PersonalityInfo {
  std::string key;       // the SimOptions::personality key
  std::string firmware;  // name in the copyright text
  std::string version;   // default version text
  bool twoAxis;          // two-axis board (X, Y; "B" motor select, relay letters)
  int queueCapacity;     // default motion queue places
  std::string summary;   // one line for --help
};

const std::vector<PersonalityInfo>& Personalities();

// A motion element the board took off its queue: a move (kind 'G'), an arc ('A') or a queued
// non-motion element ('k' rate, 'p' pause, 'm' vector start, 'E'/'U'/'J' or 'D'/'U'/'C' outputs,
// '#' encoder set, '=' coordinates).
struct ExecutedMove {
  std::int64_t number = 0;  // 1, 2, ... in execution order
  char kind = 'G';
  double startSeconds = 0;               // simulated time the element started executing
  double seconds = 0;                    // simulated time it took (or ran until abandoned)
  std::int32_t rate = 0;                 // run rate in force, as the host sent it (sign included)
  std::array<std::int32_t, 4> deltas{};  // micro steps per axis W, X, Y, Z (two-axis: X, Y in 1, 2)
  bool completed = true;                 // false when a stop or reset abandoned it midway
};

// The lamp output word after each change.
struct LampChange {
  double simSeconds = 0;
  std::uint32_t outputWord = 0;  // the raw output word of the board
  int lamps = 0;                 // decoded: START 1, PAUSE 2, STOP 4, BURNISH 8, ABORT 16
};

// A time the queue stood empty, not paused, between two moves of a run: the host was late.
struct StarvationGap {
  double startSeconds = 0;
  double seconds = 0;
};

struct SimReport {
  std::string firmware;  // name and version as in the copyright
  std::vector<ExecutedMove> moves;
  std::array<std::int64_t, 4> axisTotals{};  // sum of executed deltas per axis W, X, Y, Z
  std::vector<LampChange> lamps;
  std::vector<StarvationGap> starvation;
  double starvationSeconds = 0;
  std::int64_t resets = 0;          // "!" commands and spontaneous resets
  std::int64_t queueFullWaits = 0;  // queued commands that had to wait for a free place
};

// A snapshot of the board.
struct SimState {
  char stateLetter = 'I';  // what a poll would report: I, G (D on two-axis), A, P or S
  int freePlaces = 0;
  int queued = 0;  // elements in the queue, the executing one included
  bool paused = false;
  bool stopped = false;
  std::array<std::int64_t, 4> position{};  // W, X, Y, Z micro steps
  std::uint32_t outputWord = 0;
  int lamps = 0;
  std::uint32_t latched = 0;
  int lineSpeed = 0;  // the speed the host set on the line
  std::int64_t bytesReceived = 0;
  std::int64_t responses = 0;  // responses sent (faulted ones included)
  double simSeconds = 0;
  bool lineOpen = false;
};

class SimBoard {
 public:
  explicit SimBoard(SimOptions options);
  ~SimBoard();  // stops the board
  SimBoard(const SimBoard&) = delete;
  SimBoard& operator=(const SimBoard&) = delete;

  // Opens the pseudo-terminal (raw), publishes the link and starts the board's thread.
  // Throws std::runtime_error on an unknown personality or a failing system call.
  void Start();
  // Stops the thread and closes the pseudo-terminal; removes the link. Safe to call twice.
  void Stop();

  std::string SlavePath() const;  // /dev/pts/N, empty before Start
  const SimOptions& Options() const { return options_; }

  // Operator panel.
  void Press(Switch which);
  void Release(Switch which);
  void SetLimit(int input, bool active);  // four-axis: inputs 0..7, two-axis: 0..3
  void Latch(std::uint32_t bits);         // raise latched input events (ORed into "L")

  // Faults: count applies to kNoReply, kGarbage and kTilde (0 = until ClearFaults).
  void InjectFault(Fault fault, int count = 1);
  void ClearFaults();
  // Spoils one reply only, the next one `which` picks (it sees the reply as the board would send
  // it), with the same line noise as kGarbage.
  void GarbleNextReply(std::function<bool(const std::string& reply)> which);

  SimState State() const;
  SimReport Report() const;
  std::string ReportText() const;  // the report as the program writes it

  // Waits (real time, at most `limit`) until `done(State())` holds; returns whether it did.
  bool WaitUntil(const std::function<bool(const SimState&)>& done,
                 std::chrono::milliseconds limit) const;

 private:
  struct Impl;
  SimOptions options_;
  std::unique_ptr<Impl> impl_;
};

// Parses a switch name (START, PAUSE, STOP, BURNISH, ABORT; any case); false when unknown.
bool ParseSwitch(const std::string& name, Switch* out);
// Parses a fault name (noreply, garbage, tilde, echo, reset, close); false when unknown.
bool ParseFault(const std::string& name, Fault* out);

}  // namespace kova3::sim
