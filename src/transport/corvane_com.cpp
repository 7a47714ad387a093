// Creation and destruction of the transport object, and the board table with its routes and
// local switches.
#include "transport/corvane_com.h"

#include <time.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <thread>

#include "common/error.h"
#include "common/text_encoding.h"
#include "transport/ansi_text.h"

namespace kova3 {

CorvaneCom::CorvaneCom(TransportHooks hooks)
    : hooks_(std::move(hooks)),
      repeats_(
          [this](std::size_t block, std::int64_t times, std::int64_t first, std::int64_t last) {
            // Stamped with the end of the last repetition, so that the log stays in time order.
            const std::string what = block == 1 ? std::string("THE EXCHANGE ABOVE")
                                                : "THE " + std::to_string(block) + " ENTRIES ABOVE";
            return "\r\n" + StampText(last) + ":  EVENT:" + what + " REPEATED " +
                   std::to_string(times) + (times == 1 ? " MORE TIME" : " MORE TIMES") + " FROM " +
                   StampText(first) + " TO " + StampText(last);
          }) {
  if (!hooks_.make_port) hooks_.make_port = MakeTermiosPort;
  counter_frequency_ = hooks_.counter_frequency > 0 ? hooks_.counter_frequency : 1000000000;
  creation_count_ = Counter();
  entry_start_count_ = creation_count_;
  millisecond_ticks_ = (counter_frequency_ + 500) / 1000;
  base_time_ = WallSeconds();
  results_.clear();
  SetMaxBoardCount(10);
  long_commands_.assign(1, 'I');
  copyright_.clear();
  last_comma_result_.clear();
  last_response_ = "This has never contacted remote";
  flush_char_ = '0';
  port_name_.clear();
  DefineBoard(0, "I", 60000, "");
}

CorvaneCom::~CorvaneCom() {
  // A destructor must not throw: a failing close or log write at program end is dropped.
  try {
    PortClose();
  } catch (...) {
  }
  try {
    LogFileClose();
  } catch (...) {
  }
  if (log_stream_ != nullptr && !log_console_) std::fclose(log_stream_);
  log_stream_ = nullptr;
  last_response_ = "Class has shut down";
  results_.clear();
  board_count_ = 0;
}

std::int64_t CorvaneCom::Counter() const {
  if (hooks_.counter) return hooks_.counter();
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

std::int64_t CorvaneCom::WallSeconds() const {
  if (hooks_.wall_seconds) return hooks_.wall_seconds();
  return static_cast<std::int64_t>(::time(nullptr));
}

void CorvaneCom::Yield() const {
  if (hooks_.yield) {
    hooks_.yield();
    return;
  }
  // The busy waits give the processor away on every pass; a short sleep instead of a bare yield
  // keeps a drain of a slow line from burning a core.
  std::this_thread::sleep_for(std::chrono::microseconds(100));
}

// --- board table

void CorvaneCom::SetMaxBoardCount(std::int32_t cNewMaxBoards) {
  max_board_id_ = cNewMaxBoards;
  // The current board keeps its entry even when the table is made smaller than it, so that its
  // verbose flag can always be read.
  const std::int64_t last = std::max<std::int64_t>({cNewMaxBoards, current_board_, 0});
  boards_.resize(static_cast<std::size_t>(last) + 1);
}

void CorvaneCom::DefineBoard(std::int32_t idBoard, const std::string& strLongCommands,
                             std::int32_t lReqIdleWait, const std::string& strRoute) {
  if (idBoard < 0) {
    ErrRaise(-5, "CorvaneCom.DefineBoard",
             "Cannot define a negative board id - <" + std::to_string(idBoard) + "> was requested");
  }
  if (idBoard > max_board_id_) {
    SetMaxBoardCount(static_cast<std::int32_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(idBoard) + 10, INT32_MAX)));
  }
  Board& b = boards_[static_cast<std::size_t>(idBoard)];
  // "I" is always a long command. (Built with assign/append: GCC 12 at -O3 warns falsely on
  // copying a literal here.)
  b.long_commands.assign(1, 'I');
  b.long_commands.append(Utf8ToAnsi(strLongCommands));
  b.idle_wait = lReqIdleWait;
  b.route = Utf8ToAnsi(strRoute);
  b.flush_char = '0';
  b.verbose = true;
}

std::int32_t CorvaneCom::AddBoard(const std::string& strLongCommands, std::int32_t lReqIdleWait,
                                  const std::string& strRoute) {
  const std::int32_t id = board_count_ + 1;
  DefineBoard(id, strLongCommands, lReqIdleWait, strRoute);
  board_count_ = id;
  return id;
}

void CorvaneCom::MayConnectToBoard(std::int32_t idBoard) {
  if (idBoard > max_board_id_ || idBoard < 0) {
    ErrRaise(-5, "CorvaneCom.MayConnectToBoard",
             "Attempt to connect to board (" + std::to_string(idBoard) +
                 "), which has not yet been defined.");
  }
  if (idBoard == current_board_) return;
  const Board& b = boards_[static_cast<std::size_t>(idBoard)];
  route_ = b.route;
  flush_char_ = b.flush_char;
  long_commands_ = b.long_commands;
  current_board_ = idBoard;
  idle_time_ = b.idle_wait;
  SendRoute();
}

void CorvaneCom::SetRoute(const std::string& strRoute) {
  route_ = Utf8ToAnsi(strRoute);
  boards_[static_cast<std::size_t>(current_board_)].route = route_;
  SendRoute();
}

void CorvaneCom::SetFlushChar(unsigned char ch) {
  flush_char_ = ch;
  boards_[static_cast<std::size_t>(current_board_)].flush_char = ch;
}

void CorvaneCom::SetLongCommands(const std::string& strLetters) {
  std::string letters(1, 'I');
  letters.append(Utf8ToAnsi(strLetters));
  long_commands_ = AnsiUpper(letters);
  boards_[static_cast<std::size_t>(current_board_)].long_commands = long_commands_;
}

void CorvaneCom::SetIdleTime(std::int32_t msec) {
  idle_time_ = msec;
  boards_[static_cast<std::size_t>(current_board_)].idle_wait = msec;
}

bool CorvaneCom::VerboseResponse() const {
  return boards_[static_cast<std::size_t>(current_board_)].verbose;
}

void CorvaneCom::SetVerboseResponse(bool f) {
  boards_[static_cast<std::size_t>(current_board_)].verbose = f;
}

void CorvaneCom::SendRoute() {
  if (route_.empty()) return;
  // The route is already board bytes; queue them as they are.
  for (const char c : route_) CharWrite(static_cast<unsigned char>(c));
  FlushInput();
}

std::int32_t CorvaneCom::FlushRouteWait(std::int32_t baud, std::size_t route_length) {
  // 10000 / baud is the time of one 10-bit character in milliseconds: the flush character and the
  // route's echo of it (one more character) must have time to come back. A line without a
  // positive speed has no character time; it gets the floor rather than an endless wait.
  if (baud <= 0) return 16;
  const double wait =
      10000.0 / static_cast<double>(baud) * (static_cast<double>(route_length) + 2.0) + 0.5;
  double rounded = std::nearbyint(wait);
  if (!(rounded >= 16.0)) rounded = 16.0;  // also catches NaN and negative rates
  if (rounded > INT32_MAX) rounded = INT32_MAX;
  return static_cast<std::int32_t>(rounded);
}

void CorvaneCom::FlushRoute() {
  CharWrite(flush_char_);
  WaitForTransmitEmpty();
  const std::int32_t limit = FlushRouteWait(baud_rate_, route_.size());
  LogFileWriteTime(kLogEvent,
                   "Corvane.FlushRoute wait time is " + std::to_string(limit) + " milliseconds");
  std::int32_t count = 0;
  while (count <= 1000) {
    if (CharReadRaw(limit) == -1) break;
    ++count;
  }
  LogFileWriteTime(
      kLogEvent, "Corvane.FlushRoute purged " + std::to_string(count) + " characters received...");
}

namespace {

// The numeric value of a local switch, as the language's conversion reads it: blanks around a
// decimal number, halves rounded to even. Anything else is a conversion error to the caller.
std::int32_t SwitchNumber(const std::string& text) {
  std::size_t b = 0;
  std::size_t e = text.size();
  while (b < e && text[b] == ' ') ++b;
  while (e > b && text[e - 1] == ' ') --e;
  const std::string t = text.substr(b, e - b);
  double value = 0;
  const char* first = t.data();
  const char* last = t.data() + t.size();
  if (first != last && *first == '+') ++first;
  const auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::fixed);
  if (t.empty() || ec != std::errc() || ptr != last) {
    throw KovaError(13, "CorvaneCom.InterpretSwitch", "Type mismatch");
  }
  const double r = std::nearbyint(value);
  if (r < INT32_MIN || r > INT32_MAX) throw KovaError(6, "CorvaneCom.InterpretSwitch", "Overflow");
  return static_cast<std::int32_t>(r);
}

}  // namespace

void CorvaneCom::InterpretSwitch(const std::string& strBuffer) {
  const std::string value = strBuffer.size() > 2 ? strBuffer.substr(2) : std::string();
  const char which = strBuffer.size() > 1 ? strBuffer[1] : '\0';
  switch (which) {
    case 'b':
    case 'B':
      BaudRateSelect(SwitchNumber(value));
      return;
    case 'c':
    case 'C':
      SetLongCommands(value);
      return;
    case 'i':
    case 'I':
      SetIdleTime(SwitchNumber(value));
      return;
    case 'p':
    case 'P':
      PortOpen(value);
      return;
    default:
      ErrRaise(5, "CorvaneCom.InterpretSwitch",
               "Unknown command requested: Command was <" + strBuffer + ">");
  }
}

}  // namespace kova3
