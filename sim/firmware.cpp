#include "sim/firmware.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace kova3::sim {

namespace {

// What a command letter does. The letters differ between the four-axis and the two-axis
// firmware (and a few exist only in some four-axis generations), so each board kind has a
// table from letter to action; the interpreter switches on the action.
enum class Action {
  kUnknown,
  kSelectMotors,       // mask, "M" (four-axis) / "B" (two-axis)
  kRunRate,            // "R"
  kStopOkRate,         // "K"
  kRampRate,           // "P"
  kSetting,            // a value the board keeps and reports back, nothing more
  kBacklash,           // per selected motor
  kMotorCurrent,       // two-axis "W" (idle) / "H" (in motion), per selected motor
  kSnapshot,           // selects the queue element that queries -3.. report
  kNextElementId,      // "n"
  kBaud,               // "b"
  kVerbose,            // "V"
  kEeprom,             // "e"
  kOutputsSet,         // "E" / "D"; with a leading "-" queued
  kOutputsLow,         // "U"
  kOutputsHigh,        // "J" / "C"
  kAbsolute,           // "W" "X" "Y" "Z"
  kRelative,           // "w" "x" "y" "z"
  kSetCoordinates,     // "=" immediate (four-axis)
  kQueuedCoordinates,  // "=" queued (two-axis)
  kGo,                 // "G" queued move
  kArc,                // "A" queued arc
  kArcParameter,       // "B" "C" "D" "c" (four-axis), "S" "d" "c" (two-axis)
  kMultiVector,        // "m" / "M" queued marker
  kQueuedRate,         // "k"
  kQueuedEncoder,      // "#"
  kPause,              // "q"; with a leading "-" queued
  kResume,             // "r"
  kStop,               // "Q"
  kPauseNow,           // "p"; with a leading "-" queued
  kReset,              // "!"
  kPoll,               // "i" / "h"
  kQuery,              // "?"
  kLatched,            // "L"
  kIoEvents,           // "l"
  kAtoD,               // "a"
};

constexpr unsigned kTwoAxisBit = 1u << static_cast<int>(Family::kTwoAxis);
constexpr unsigned kClassicBit = 1u << static_cast<int>(Family::kClassic);
constexpr unsigned kFifoBit = 1u << static_cast<int>(Family::kFifo);
constexpr unsigned kExtendedBit = 1u << static_cast<int>(Family::kExtended);
constexpr unsigned kFourAxis = kClassicBit | kFifoBit | kExtendedBit;
constexpr unsigned kAll = kFourAxis | kTwoAxisBit;

struct LetterEntry {
  char letter;
  unsigned families;  // which firmwares know the letter
  Action action;
  int axis;  // axis index for location letters, slot for arc parameters
};

// clang-format off
const LetterEntry kLetters[] = {
  // Four-axis firmware.
  {'M', kFourAxis, Action::kSelectMotors, 0},
  {'R', kAll, Action::kRunRate, 0},
  {'K', kAll, Action::kStopOkRate, 0},
  {'P', kAll, Action::kRampRate, 0},
  {'f', kExtendedBit, Action::kSetting, 0},
  {'H', kFourAxis, Action::kBacklash, 0},
  {'O', kAll, Action::kSetting, 0},          // pulse polarities; two-axis: winding update mode
  {'N', kFourAxis, Action::kSetting, 0},     // pulse width
  {'T', kAll, Action::kSetting, 0},          // limit switch enables
  {'t', kAll, Action::kSetting, 0},          // instant stop sensor / IO configuration
  {'F', kFourAxis, Action::kSetting, 0},     // IO port directions
  {'n', kExtendedBit | kTwoAxisBit, Action::kNextElementId, 0},
  {'s', kExtendedBit, Action::kSnapshot, 0},
  {'d', kFifoBit | kExtendedBit, Action::kSetting, 0},  // DAC
  {'S', kClassicBit | kFifoBit, Action::kSetting, 0},   // SPI data
  {'b', kExtendedBit | kTwoAxisBit, Action::kBaud, 0},
  {'V', kAll, Action::kVerbose, 0},
  {'e', kExtendedBit | kTwoAxisBit, Action::kEeprom, 0},
  {'E', kFourAxis, Action::kOutputsSet, 0},
  {'U', kAll, Action::kOutputsLow, 0},
  {'J', kFourAxis, Action::kOutputsHigh, 0},
  {'W', kFourAxis, Action::kAbsolute, 0},
  {'X', kAll, Action::kAbsolute, 1},
  {'Y', kAll, Action::kAbsolute, 2},
  {'Z', kFourAxis, Action::kAbsolute, 3},
  {'w', kFourAxis, Action::kRelative, 0},
  {'x', kAll, Action::kRelative, 1},
  {'y', kAll, Action::kRelative, 2},
  {'z', kFourAxis, Action::kRelative, 3},
  {'=', kFourAxis, Action::kSetCoordinates, 0},
  {'G', kAll, Action::kGo, 0},
  {'A', kAll, Action::kArc, 0},
  {'B', kFourAxis, Action::kArcParameter, 0},
  {'C', kFourAxis, Action::kArcParameter, 1},
  {'D', kFourAxis, Action::kArcParameter, 2},
  {'c', kAll, Action::kArcParameter, 3},
  {'m', kExtendedBit, Action::kMultiVector, 0},
  {'k', kExtendedBit | kTwoAxisBit, Action::kQueuedRate, 0},
  {'#', kExtendedBit | kTwoAxisBit, Action::kQueuedEncoder, 0},
  {'q', kAll, Action::kPause, 0},
  {'r', kAll, Action::kResume, 0},
  {'Q', kAll, Action::kStop, 0},
  {'p', kExtendedBit | kTwoAxisBit, Action::kPauseNow, 0},
  {'!', kAll, Action::kReset, 0},
  {'i', kAll, Action::kPoll, 0},
  {'h', kAll, Action::kPoll, 0},
  {'?', kAll, Action::kQuery, 0},
  {'L', kAll, Action::kLatched, 0},
  {'l', kFourAxis, Action::kIoEvents, 0},
  {'a', kExtendedBit | kTwoAxisBit, Action::kAtoD, 0},
  // Two-axis firmware.
  {'B', kTwoAxisBit, Action::kSelectMotors, 0},
  {'F', kTwoAxisBit, Action::kBacklash, 0},
  {'E', kTwoAxisBit, Action::kSnapshot, 0},
  {'D', kTwoAxisBit, Action::kOutputsSet, 0},
  {'C', kTwoAxisBit, Action::kOutputsHigh, 0},
  {'W', kTwoAxisBit, Action::kMotorCurrent, 0},
  {'H', kTwoAxisBit, Action::kMotorCurrent, 1},
  {'=', kTwoAxisBit, Action::kQueuedCoordinates, 0},
  {'M', kTwoAxisBit, Action::kMultiVector, 0},
  {'S', kTwoAxisBit, Action::kArcParameter, 0},
  {'d', kTwoAxisBit, Action::kArcParameter, 1},
};
// clang-format on

const LetterEntry* FindLetter(Family family, unsigned char letter) {
  const unsigned bit = 1u << static_cast<int>(family);
  for (const LetterEntry& e : kLetters) {
    if (static_cast<unsigned char>(e.letter) == letter && (e.families & bit)) return &e;
  }
  return nullptr;
}

// What a query number reports, per board kind.
enum class Item {
  kZero,
  kCopyright,
  kParameter27,
  kPosition,
  kSpeed,
  kRampRate,
  kTargetPosition,
  kTargetSpeed,
  kScratchPad,
  kPendingLocation,
  kStepAction,
  kRunRate,
  kStopOkRate,
  kEncoder,
  kIoConfig,
  kMicrostep,
  kMaxRate,
  kPulsePolarities,
  kBacklash,
  kLimits,
  kSlew,
  kIoPorts,
  kTtl,
  kExecutingId,
  kElementId,
  kElementCommand,
  kElementWord,
  kElementLong,  // parameter index in `index`
};

struct QueryEntry {
  std::int64_t number;
  unsigned families;
  Item item;
  int index;
};

// clang-format off
const QueryEntry kQueries[] = {
  {-12, kAll, Item::kCopyright, 0},
  {-27, kAll, Item::kParameter27, 0},
  {-1, kAll, Item::kPosition, 0},
  {-2, kClassicBit | kFifoBit, Item::kSpeed, 0},
  {-3, kClassicBit | kFifoBit, Item::kRampRate, 0},
  {-4, kClassicBit | kFifoBit, Item::kTargetPosition, 0},
  {-5, kClassicBit | kFifoBit, Item::kTargetSpeed, 0},
  {-6, kClassicBit | kFifoBit, Item::kScratchPad, 0},
  {-7, kClassicBit | kFifoBit, Item::kPendingLocation, 0},
  {-8, kClassicBit | kFifoBit, Item::kStepAction, 0},
  {-10, kClassicBit | kFifoBit, Item::kRunRate, 0},
  {-11, kClassicBit | kFifoBit, Item::kStopOkRate, 0},
  {-11, kExtendedBit | kTwoAxisBit, Item::kEncoder, 0},
  {-13, kAll, Item::kIoConfig, 0},
  {-14, kTwoAxisBit, Item::kMicrostep, 0},
  {-15, kExtendedBit, Item::kMaxRate, 0},
  {-20, kFifoBit | kExtendedBit | kTwoAxisBit, Item::kMaxRate, 0},
  {-17, kClassicBit | kFifoBit, Item::kPulsePolarities, 0},
  {8, kExtendedBit, Item::kPulsePolarities, 0},
  {-18, kClassicBit | kFifoBit | kTwoAxisBit, Item::kBacklash, 0},
  {-28, kExtendedBit, Item::kBacklash, 0},
  {6, kFourAxis, Item::kLimits, 0},
  {5, kTwoAxisBit, Item::kLimits, 0},
  {7, kFourAxis, Item::kSlew, 0},
  {9, kFourAxis, Item::kIoPorts, 0},
  {11, kExtendedBit, Item::kTtl, 0},
  {6, kTwoAxisBit, Item::kTtl, 0},
  {-2, kTwoAxisBit, Item::kExecutingId, 0},
  {-3, kExtendedBit | kTwoAxisBit, Item::kElementId, 0},
  {-4, kExtendedBit | kTwoAxisBit, Item::kElementCommand, 0},
  {-5, kExtendedBit | kTwoAxisBit, Item::kElementWord, 0},
  {-6, kExtendedBit | kTwoAxisBit, Item::kElementLong, 1},
  {-7, kExtendedBit | kTwoAxisBit, Item::kElementLong, 2},
  {-8, kExtendedBit | kTwoAxisBit, Item::kElementLong, 3},
  {-9, kExtendedBit, Item::kElementLong, 4},
  {-10, kExtendedBit, Item::kElementLong, 5},
};
// clang-format on

// EEPROM reads are queries at this offset; writes select an element at the other offset.
constexpr std::int64_t kEepromQueryOffset = 16384;
constexpr std::int64_t kEepromWriteOffset = 65536;
constexpr std::int64_t kEepromResetCode = 987654321;
constexpr std::int64_t kEepromSaveCode = 123456789;

// The board's factory EEPROM: elements 32 to 36 describe the board (type, serial number suffix,
// serial number with its letter in the high word, motor reference, flags).
std::map<std::int64_t, std::int64_t> FactoryEeprom(const Personality& p) {
  return {{32, IsTwoAxis(p) ? 2 : 4},
          {33, 7},
          {34, (static_cast<std::int64_t>('S') << 16) | 4242},
          {35, IsTwoAxis(p) ? 1500 : 2500},
          {36, 0}};
}

constexpr std::int64_t kMagnitudeCap = 1'000'000'000'000LL;

std::string Decimal(std::int64_t v) {
  return std::to_string(v);
}

}  // namespace

Firmware::Firmware(const Personality& personality, std::string version, int queueCapacity)
    : personality_(personality),
      version_(std::move(version)),
      capacity_(queueCapacity > 0 ? queueCapacity : personality.queueCapacity),
      eeprom_(FactoryEeprom(personality)) {}

void Firmware::Consume(std::string& input, double now, std::vector<std::string>& responses) {
  Advance(now);
  std::size_t i = 0;
  while (i < input.size()) {
    const unsigned char c = static_cast<unsigned char>(input[i]);
    if (personality_.binaryDeltas && (c & 0x80)) {
      // Two raw bytes: 1, axis (2 bits), 0, delta bits 11..8; then delta bits 7..0. The second
      // byte may have bit 7 set too; it belongs to the delta.
      if (i + 1 >= input.size()) break;
      BinaryDelta(c, static_cast<unsigned char>(input[i + 1]));
      responses.push_back("*");
      i += 2;
      continue;
    }
    if (c >= '0' && c <= '9') {
      if (number_.magnitude < kMagnitudeCap) number_.magnitude = number_.magnitude * 10 + (c - '0');
      number_.digits = true;
    } else if (c == '-') {
      // A "-" after digits starts a new number. Several before the digits are kept: the
      // queued variants put one "-" in front of a value that may carry its own sign.
      if (number_.digits) number_ = Number{};
      ++number_.minus;
    } else if (c == '{' || c == '}' || c == '~') {
      // Route brackets and the flush character: nothing to answer; a half-typed number
      // before them is dropped, so a stray flush digit cannot join the next command.
      number_ = Number{};
    } else if (c >= 123 || c == '+' || c == '<' || c == '>' || c == '$' || c == '.' || c == ',' ||
               c == ';') {
      // Data characters without meaning here, and line noise: no answer.
    } else {
      const std::size_t before = responses.size();
      if (Command(c, now, responses) == Step::kBlocked) break;
      number_ = Number{};
      // In verbose mode (bit 0 of "V") every answer starts on a new line, so that the host can
      // tell a synchronised answer from line noise by its line feed.
      if (verbose_ & 1) {
        for (std::size_t k = before; k < responses.size(); ++k) responses[k].insert(0, "\r\n");
      }
    }
    ++i;
  }
  input.erase(0, i);
}

void Firmware::BinaryDelta(unsigned char high, unsigned char low) {
  const int axis = (high >> 5) & 3;
  std::int32_t delta = ((high & 0x0F) << 8) | low;
  if (delta & 0x800) delta -= 0x1000;  // 12-bit two's complement
  requested_[axis] += delta;
}

Firmware::Step Firmware::Command(unsigned char letter, double now,
                                 std::vector<std::string>& responses) {
  const LetterEntry* entry = FindLetter(personality_.family, letter);
  const Action action = entry ? entry->action : Action::kUnknown;
  const std::int64_t value = number_.Value();
  const bool queuedVariant = number_.minus > 0;
  // The queued twin of an immediate command carries one extra "-" in front of its value.
  const std::int64_t queuedValue = number_.minus >= 2 ? -number_.magnitude : number_.magnitude;

  auto enqueue = [&](Element e) -> Step {
    if (!Enqueue(std::move(e), now)) return Step::kBlocked;
    responses.push_back(WaitResponse(static_cast<char>(letter)));
    return Step::kDone;
  };
  auto ack = [&]() { responses.push_back("*"); };

  switch (action) {
    case Action::kSelectMotors: {
      const std::uint32_t all = IsTwoAxis(personality_) ? 3u : 15u;
      const std::uint32_t mask = static_cast<std::uint32_t>(value) & all;
      motorMask_ = mask == 0 ? all : mask;
      ack();
      break;
    }
    case Action::kRunRate:
      runRate_ = static_cast<std::int32_t>(value);
      ack();
      break;
    case Action::kStopOkRate:
      stopOkRate_ = static_cast<std::int32_t>(value);
      ack();
      break;
    case Action::kRampRate:
      rampRate_ = static_cast<std::int32_t>(value);
      ack();
      break;
    case Action::kSetting:
      settings_[static_cast<char>(letter)] = value;
      ack();
      break;
    case Action::kBacklash:
    case Action::kMotorCurrent: {
      const int motors = IsTwoAxis(personality_) ? 2 : 4;
      for (int m = 0; m < motors; ++m) {
        if (!(motorMask_ & (1u << m))) continue;
        const int axis = IsTwoAxis(personality_) ? m + 1 : m;
        if (action == Action::kBacklash) {
          backlash_[axis] = value;
        } else {
          settings_[static_cast<char>(entry->axis == 0 ? 'W' : 'H')] = value;
        }
      }
      ack();
      break;
    }
    case Action::kSnapshot:
      snapshot_ = value;
      ack();
      break;
    case Action::kNextElementId:
      nextElementId_ = value;
      ack();
      break;
    case Action::kBaud:
      if (value > 0) baudChange_ = static_cast<int>(value);
      responses.push_back("b," + Decimal(value) + "\r\n*");
      break;
    case Action::kVerbose:
      verbose_ = value;
      ack();
      break;
    case Action::kEeprom:
      if (value == kEepromResetCode) {
        eeprom_ = FactoryEeprom(personality_);
      } else if (value == kEepromSaveCode) {
        // The settings are written to the chip; nothing to model.
      } else if (value >= kEepromWriteOffset) {
        eepromElement_ = value - kEepromWriteOffset;
      } else if (eepromElement_ >= 0) {
        eeprom_[eepromElement_] = value;
        eepromElement_ = -1;
      }
      ack();
      break;
    case Action::kOutputsSet:
    case Action::kOutputsLow:
    case Action::kOutputsHigh: {
      const char kind = static_cast<char>(letter);
      if (queuedVariant) {
        Element e;
        e.kind = kind;
        e.value = queuedValue;
        return enqueue(e);
      }
      Element e;
      e.kind = kind;
      e.value = value;
      ApplyElement(e, now);
      ack();
      break;
    }
    case Action::kAbsolute:
      // A bare axis letter carries no value: the board leaves the request alone.
      if (number_.digits) requested_[entry->axis] = value;
      ack();
      break;
    case Action::kRelative:
      if (number_.digits) requested_[entry->axis] += value;
      ack();
      break;
    case Action::kSetCoordinates:
      Advance(now);
      position_ = requested_;
      queuedEnd_ = requested_;
      ack();
      break;
    case Action::kQueuedCoordinates: {
      Element e;
      e.kind = '=';
      for (int a = 0; a < 4; ++a) e.deltas[a] = static_cast<std::int32_t>(requested_[a]);
      return enqueue(e);
    }
    case Action::kGo: {
      Element e;
      e.kind = 'G';
      e.value = value;  // the vector length, when given
      return enqueue(e);
    }
    case Action::kArc: {
      Element e;
      e.kind = 'A';
      e.value = value;  // radius
      return enqueue(e);
    }
    case Action::kArcParameter:
      arc_[entry->axis] = static_cast<std::int32_t>(value);
      ack();
      break;
    case Action::kMultiVector: {
      Element e;
      e.kind = 'm';
      e.value = value;
      return enqueue(e);
    }
    case Action::kQueuedRate: {
      Element e;
      e.kind = 'k';
      e.value = value;
      return enqueue(e);
    }
    case Action::kQueuedEncoder: {
      Element e;
      e.kind = '#';
      e.value = value;
      return enqueue(e);
    }
    case Action::kPause:
      if (queuedVariant) {
        Element e;
        e.kind = 'q';
        e.value = queuedValue;
        return enqueue(e);
      }
      Advance(now);
      paused_ = true;
      ack();
      break;
    case Action::kResume:
      Advance(now);
      paused_ = false;
      stopped_ = false;
      holdUntil_ = -1;
      ack();
      break;
    case Action::kStop:
      AbandonQueue(now);
      stopped_ = true;
      ack();
      break;
    case Action::kPauseNow:
      if (queuedVariant) {
        Element e;
        e.kind = 'p';
        e.value = queuedValue;
        return enqueue(e);
      }
      Advance(now);
      if (value > 0) holdUntil_ = std::max(now, holdUntil_) + static_cast<double>(value) / 1e6;
      ack();
      break;
    case Action::kReset:
      ResetBoard(now, number_.digits ? value : -1);
      ack();
      break;
    case Action::kPoll:
      Advance(now);
      responses.push_back(WaitResponse('I'));
      break;
    case Action::kQuery:
      Advance(now);
      responses.push_back(Query(value));
      break;
    case Action::kLatched:
      responses.push_back("L," + Decimal(TakeLatched()) + "\r\n*");
      break;
    case Action::kIoEvents: {
      const std::uint32_t events = ioEvents_;
      ioEvents_ = 0;
      responses.push_back("l," + Decimal(events) + "\r\n*");
      break;
    }
    case Action::kAtoD:
      // The analogue inputs float at mid scale on the bench.
      responses.push_back("a," + Decimal(value) + ",512\r\n*");
      break;
    case Action::kUnknown:
      // Every command character gets an answer, even one the firmware does not know (a space,
      // a control character, a letter of another firmware).
      ack();
      break;
  }
  blockedCounted_ = false;
  return Step::kDone;
}

bool Firmware::Enqueue(Element e, double now) {
  Advance(now);
  if (FreePlaces() <= 0) {
    // The firmware holds its answer (and reads nothing more) until a place frees.
    if (!blockedCounted_) {
      ++queueFullWaits_;
      blockedCounted_ = true;
    }
    return false;
  }
  blockedCounted_ = false;
  if (e.kind == 'G') {
    for (int a = 0; a < 4; ++a) {
      e.deltas[a] = static_cast<std::int32_t>(requested_[a] - queuedEnd_[a]);
    }
    queuedEnd_ = requested_;
  } else if (e.kind == '=') {
    queuedEnd_ = requested_;
  } else if (e.kind == 'k') {
    // The queued rate governs the moves queued after it.
    runRate_ = static_cast<std::int32_t>(e.value);
  }
  e.rate = runRate_;
  e.id = nextElementId_++;
  e.seconds = DurationOf(e);
  queue_.push_back(e);
  Advance(now);
  return true;
}

double Firmware::StepRate(std::int32_t rate) const {
  // Rates beyond the board's maximum are clamped; a rate of 0 moves at the start/stop rate
  // (or 1000 steps/s when that is unset), so a move never stalls the queue for ever.
  double r = std::abs(static_cast<double>(rate));
  if (r == 0) r = stopOkRate_ > 0 ? stopOkRate_ : 1000;
  return std::min(r, static_cast<double>(personality_.maxRate));
}

double Firmware::DurationOf(const Element& e) const {
  auto speed = [&]() { return StepRate(e.rate); };
  switch (e.kind) {
    case 'G': {
      // A negative rate is the rate of the fastest axis (what the program sends); a positive
      // one is the rate along the path.
      double longest = 0, sum = 0;
      for (std::int32_t d : e.deltas) {
        longest = std::max(longest, std::abs(static_cast<double>(d)));
        sum += static_cast<double>(d) * d;
      }
      const double steps = e.rate < 0 ? longest : std::sqrt(sum);
      return steps / speed();
    }
    case 'A': {
      // Arcs take their time but their path is not traced: length from radius and the delta
      // angle (millionths of a degree) where the firmware has one, else steps × step size.
      double length = 0;
      if (IsTwoAxis(personality_)) {
        length = std::abs(static_cast<double>(e.value) * arc_[1]) * std::numbers::pi / 180e6;
      } else if (personality_.family == Family::kExtended) {
        length = std::abs(static_cast<double>(e.value) * arc_[1]) * std::numbers::pi / 180e6;
      } else {
        length = std::abs(static_cast<double>(arc_[1]) * std::max(1, arc_[2]));
      }
      return length / speed();
    }
    case 'p':
      return e.value > 0 ? static_cast<double>(e.value) / 1e6 : 0;
    default:
      return 0;
  }
}

void Firmware::Advance(double now) {
  for (;;) {
    if (stopped_ || paused_) {
      clock_ = std::max(clock_, now);
      return;
    }
    if (holdUntil_ > clock_) {
      if (now < holdUntil_) {
        clock_ = std::max(clock_, now);
        return;
      }
      clock_ = holdUntil_;
      holdUntil_ = -1;
      continue;
    }
    if (queue_.empty()) {
      if (now > clock_ && runWindow_) {
        if (emptySince_ < 0) emptySince_ = clock_;
        emptyAccum_ += now - clock_;
      }
      clock_ = std::max(clock_, now);
      return;
    }
    Element& e = queue_.front();
    if (e.startedAt < 0) {
      e.startedAt = clock_;
      if (runWindow_ && emptySince_ >= 0 && emptyAccum_ > 0) {
        // The queue stood empty and the host then sent more: it was late by this much.
        gaps_.push_back({emptySince_, emptyAccum_});
        starvationSeconds_ += emptyAccum_;
      }
      emptySince_ = -1;
      emptyAccum_ = 0;
      if (e.kind == 'G' && !runWindow_) runWindow_ = true;
    }
    const double left = e.seconds - e.done;
    if (clock_ + left <= now) {
      clock_ += left;
      e.done = e.seconds;
      Element finished = e;
      queue_.pop_front();
      Finish(finished, clock_, true);
      continue;
    }
    e.done += now - clock_;
    clock_ = now;
    return;
  }
}

double Firmware::NextEventSeconds() const {
  constexpr double kNever = std::numeric_limits<double>::max();
  if (stopped_ || paused_) return kNever;
  if (holdUntil_ > clock_) return holdUntil_;
  if (queue_.empty()) return kNever;
  const Element& e = queue_.front();
  return clock_ + (e.seconds - e.done);
}

void Firmware::Finish(Element& e, double at, bool completed) {
  (void)at;
  ExecutedMove m;
  m.number = static_cast<std::int64_t>(executed_.size()) + 1;
  m.kind = e.kind;
  m.startSeconds = e.startedAt;
  m.seconds = e.done;
  m.rate = e.rate;
  m.completed = completed;
  if (e.kind == 'G') {
    const double fraction = e.seconds > 0 ? std::min(1.0, e.done / e.seconds) : 1.0;
    for (int a = 0; a < 4; ++a) {
      const std::int32_t d =
          completed ? e.deltas[a] : static_cast<std::int32_t>(std::trunc(e.deltas[a] * fraction));
      m.deltas[a] = d;
      position_[a] += d;
      axisTotals_[a] += d;
    }
  } else {
    ApplyElement(e, e.startedAt >= 0 ? e.startedAt : at);
  }
  executed_.push_back(m);
}

void Firmware::ApplyElement(const Element& e, double at) {
  const std::uint32_t v = static_cast<std::uint32_t>(e.value);
  switch (e.kind) {
    case 'E':
    case 'D':
      SetOutputs(v, at);
      break;
    case 'U':
      SetOutputs(outputWord_ & ~v, at);
      break;
    case 'J':
    case 'C':
      SetOutputs(outputWord_ | v, at);
      break;
    case 'q':
      paused_ = true;
      break;
    case '=':
      for (int a = 0; a < 4; ++a) position_[a] = e.deltas[a];
      break;
    default:
      break;
  }
}

void Firmware::AbandonQueue(double at) {
  Advance(at);
  if (!queue_.empty() && queue_.front().startedAt >= 0) {
    Element head = queue_.front();
    queue_.pop_front();
    Finish(head, at, false);
  }
  queue_.clear();
  queuedEnd_ = position_;
  requested_ = position_;
  runWindow_ = false;
  emptySince_ = -1;
  emptyAccum_ = 0;
}

void Firmware::ResetBoard(double now, std::int64_t data) {
  AbandonQueue(now);
  paused_ = false;
  stopped_ = false;
  holdUntil_ = -1;
  position_ = {};
  requested_ = {};
  queuedEnd_ = {};
  runRate_ = 1000;
  stopOkRate_ = 0;
  rampRate_ = 0;
  motorMask_ = 0;
  snapshot_ = -1;
  eepromElement_ = -1;
  latched_ = 0;
  ioEvents_ = 0;
  // The two-axis board takes its microstep size as the number before "!".
  if (IsTwoAxis(personality_) && data > 0) microstep_ = data;
  if (outputsWritten_) SetOutputs(0, now);
  ++resets_;
}

void Firmware::SpontaneousReset(double now) {
  ResetBoard(now, -1);
}

void Firmware::SetOutputs(std::uint32_t word, double now) {
  if (outputsWritten_ && word == outputWord_) return;
  outputsWritten_ = true;
  outputWord_ = word;
  lamps_.push_back({now, word, LampsFromOutputWord(personality_, word)});
}

char Firmware::StateLetter() const {
  if (stopped_) return 'S';
  if (paused_) return 'P';
  if (!queue_.empty()) return queue_.front().kind == 'A' ? 'A' : personality_.motionLetter;
  return 'I';
}

std::string Firmware::WaitResponse(char answered) const {
  const char state = StateLetter();
  const int free = FreePlaces();
  // The 2.1x firmware saves a byte on its busiest replies: when the state is the one the host
  // assumes for the command it sent (idle after a poll, moving after "G"), only the count and
  // "*" are sent. The host completes it from the command; a count of 10 or more never shrinks.
  const char assumed = (answered == 'i' || answered == 'h' || answered == 'I') ? 'I' : answered;
  if (personality_.shortReplies && state == assumed && free >= 0 && free <= 9) {
    return Decimal(free) + "*";
  }
  return std::string(1, state) + Decimal(free) + "*";
}

char Firmware::ReplyKey() const {
  static const char kFour[] = {'W', 'X', 'Y', 'Z'};
  static const char kTwo[] = {'X', 'Y'};
  const int n = IsTwoAxis(personality_) ? 2 : 4;
  for (int m = 0; m < n; ++m) {
    if (motorMask_ & (1u << m)) return IsTwoAxis(personality_) ? kTwo[m] : kFour[m];
  }
  return 'X';
}

int Firmware::MotorIndexForReport() const {
  const int n = IsTwoAxis(personality_) ? 2 : 4;
  for (int m = 0; m < n; ++m) {
    if (motorMask_ & (1u << m)) return IsTwoAxis(personality_) ? m + 1 : m;
  }
  return 1;  // X
}

std::uint32_t Firmware::SlewWord() const {
  // Active low: a closed switch pulls its input to 0.
  std::uint32_t word = 0xFF;
  for (int i = 0; i < 4; ++i) {
    if (switches_[i]) word &= ~(1u << i);
  }
  return word;
}

std::uint32_t Firmware::LimitWord() const {
  std::uint32_t word = (1u << personality_.limitInputs) - 1;
  for (int i = 0; i < personality_.limitInputs; ++i) {
    if (limits_[i]) word &= ~(1u << i);
  }
  return word;
}

std::uint32_t Firmware::TakeLatched() {
  // Reading clears the latch; an ABORT switch still held latches again at once.
  const std::uint32_t held =
      switches_[static_cast<int>(Switch::kAbort)] ? personality_.abortLatchBit : 0;
  const std::uint32_t v = latched_ | held;
  latched_ = 0;
  return v;
}

std::string Firmware::Query(std::int64_t which) {
  if (which >= kEepromQueryOffset && which < kEepromWriteOffset) {
    auto it = eeprom_.find(which - kEepromQueryOffset);
    const std::int64_t v = it == eeprom_.end() ? 0 : it->second;
    return std::string(1, ReplyKey()) + "," + Decimal(which) + "," + Decimal(v) + "\r\n*";
  }
  const unsigned bit = 1u << static_cast<int>(personality_.family);
  const QueryEntry* entry = nullptr;
  for (const QueryEntry& q : kQueries) {
    if (q.number == which && (q.families & bit)) {
      entry = &q;
      break;
    }
  }
  const Item item = entry ? entry->item : Item::kZero;
  if (item == Item::kCopyright) return CopyrightResponse(personality_, version_, capacity_);
  if (item == Item::kParameter27) {
    // Motor parameter 27 is a text, on the line after the code line.
    return std::string(1, ReplyKey()) + ",-27\r\n" + (IsTwoAxis(personality_) ? "2D" : "4D") +
           "-SIM\r\n*";
  }
  const int axis = MotorIndexForReport();
  const Element* head = queue_.empty() ? nullptr : &queue_.front();
  const bool moving = head && head->startedAt >= 0 && !paused_ && !stopped_;
  const Element* snap = nullptr;
  if (snapshot_ < 0) {
    snap = head;
  } else if (snapshot_ < static_cast<std::int64_t>(queue_.size())) {
    snap = &queue_[static_cast<std::size_t>(snapshot_)];
  }
  std::int64_t v = 0;
  switch (item) {
    case Item::kPosition: {
      v = position_[axis];
      if (head && head->kind == 'G' && head->seconds > 0) {
        v += static_cast<std::int64_t>(
            std::trunc(head->deltas[axis] * (head->done / head->seconds)));
      }
      break;
    }
    case Item::kSpeed:
      v = moving && head->kind == 'G' ? static_cast<std::int64_t>(StepRate(head->rate)) : 0;
      break;
    case Item::kRampRate:
      v = rampRate_;
      break;
    case Item::kTargetPosition:
      v = queuedEnd_[axis];
      break;
    case Item::kTargetSpeed:
    case Item::kRunRate:
      v = runRate_;
      break;
    case Item::kPendingLocation:
      v = requested_[axis];
      break;
    case Item::kStepAction:
      v = moving ? 1 : 0;
      break;
    case Item::kStopOkRate:
      v = stopOkRate_;
      break;
    case Item::kEncoder:
      v = position_[axis];
      break;
    case Item::kIoConfig:
      v = settings_.count('t') ? settings_.at('t') : 0;
      break;
    case Item::kMicrostep:
      v = microstep_;
      break;
    case Item::kMaxRate:
      v = personality_.maxRate;
      break;
    case Item::kPulsePolarities:
      v = settings_.count('O') ? settings_.at('O') : 0;
      break;
    case Item::kBacklash:
      v = backlash_[axis];
      break;
    case Item::kLimits:
      v = LimitWord();
      break;
    case Item::kSlew:
    case Item::kTtl:
      v = SlewWord();
      break;
    case Item::kIoPorts:
      v = outputWord_ & 0xFFFF;
      break;
    case Item::kExecutingId:
      v = head ? head->id : 0;
      break;
    case Item::kElementId:
      v = snap ? snap->id : 0;
      break;
    case Item::kElementCommand:
      v = snap ? static_cast<unsigned char>(snap->kind) : 0;
      break;
    case Item::kElementWord:
      v = snap ? static_cast<std::int64_t>(StepRate(snap->rate)) : 0;
      break;
    case Item::kElementLong:
      v = snap && entry->index <= 4 ? snap->deltas[entry->index - 1] : (snap ? snap->value : 0);
      break;
    case Item::kScratchPad:
    case Item::kZero:
    case Item::kCopyright:
    case Item::kParameter27:
      break;
  }
  return std::string(1, ReplyKey()) + "," + Decimal(which) + "," + Decimal(v) + "\r\n*";
}

void Firmware::Press(Switch which, bool closed) {
  const int i = static_cast<int>(which);
  if (closed && !switches_[i]) {
    if (which == Switch::kAbort) {
      latched_ |= personality_.abortLatchBit;
    } else {
      ioEvents_ |= 1u << i;
    }
  }
  switches_[i] = closed;
}

void Firmware::SetLimit(int input, bool active) {
  if (input >= 0 && input < personality_.limitInputs) limits_[input] = active;
}

void Firmware::Latch(std::uint32_t bits) {
  latched_ |= bits;
}

void Firmware::FillState(SimState& s) const {
  s.stateLetter = StateLetter();
  s.freePlaces = FreePlaces();
  s.queued = static_cast<int>(queue_.size());
  s.paused = paused_;
  s.stopped = stopped_;
  s.position = position_;
  s.outputWord = outputWord_;
  s.lamps = LampsFromOutputWord(personality_, outputWord_);
  s.latched = latched_;
  s.simSeconds = clock_;
}

void Firmware::FillReport(SimReport& r) const {
  r.firmware = std::string(personality_.firmware) + " " + version_;
  r.moves = executed_;
  r.axisTotals = axisTotals_;
  r.lamps = lamps_;
  r.starvation = gaps_;
  r.starvationSeconds = starvationSeconds_;
  r.resets = resets_;
  r.queueFullWaits = queueFullWaits_;
}

}  // namespace kova3::sim
