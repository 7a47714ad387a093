/*
 * Provides the shared driver for both firmware families. Every command goes through the CorvaneCom
 * transport after this board's route is selected, in one of a few forms: immediate, value then
 * command, value then queued, or the queued twin marked by a leading "-". A DriverProfile supplies
 * the command letters, motor letters and bits and the firmware names, and virtual hooks
 * (PollLetter, SendsExtendedCommands, ResendsFailedPoll, the message hooks,
 * Before/AfterQueuedCommand, AfterPoll) let a subclass adjust the behaviour. Queued commands and
 * IdleWait both parse the board's wait reply into a state letter and a free-place count. A
 * transport must be set through SetCorvaneRef or CreateCorvaneConnection before any command is
 * sent.
 */
#include "machine/millrun_driver.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <thread>

#include "common/error.h"
#include "transport/corvane_com.h"

namespace kova3 {
namespace {

// EEPROM elements are read through queries from this number on, and written as this number plus
// the element (so the board knows a value follows), then the value.
constexpr std::int32_t kEEPromQueryOffset = 16384;
// For example, element 3 is read with query 16387 and written by sending 65539 and then the value.
constexpr std::int32_t kEEPromWriteOffset = 65536;

// Uses the steady clock, so wall-clock changes do not affect it; only differences between two
// readings are used, as in IdleWait's elapsed-time checks.
std::int64_t RealNowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// A zero or negative duration returns at once without sleeping.
void RealSleepMs(std::int64_t ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Only ASCII a to z are changed and other bytes pass through, so motor letters match
// case-insensitively only for ASCII.
std::string AsciiUpperText(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// The idle wait hands the transport its own wait limit for the poll's answer; whatever happens
// (an answer, a synch error of ours, a port error of the transport) the board's limit is put back.
class IdleTimeOverride {
 public:
  // Saves the transport's current idle time before setting the new limit; the destructor restores
  // it, also when an exception leaves the scope.
  IdleTimeOverride(CorvaneCom& com, std::int32_t msec) : com_(com), saved_(com.IdleTime()) {
    com_.SetIdleTime(msec);
  }
  ~IdleTimeOverride() { com_.SetIdleTime(saved_); }
  IdleTimeOverride(const IdleTimeOverride&) = delete;
  IdleTimeOverride& operator=(const IdleTimeOverride&) = delete;

 private:
  CorvaneCom& com_;
  std::int32_t saved_;
};

}  // namespace

// Accepts spaces or tabs around the text, one sign, digits and an optional fraction, with no
// exponent; at least one digit must appear somewhere. On failure, value is left untouched. For
// example, " -12.5 " gives -12.5, "5." gives 5 and ".5" gives 0.5, while "", ".", "-", "1e3" and
// "12a" all fail.
bool ParseDecimal(std::string_view text, double& value) {
  std::size_t i = 0;
  auto blank = [&](std::size_t k) { return text[k] == ' ' || text[k] == '\t'; };
  while (i < text.size() && blank(i)) ++i;
  std::size_t end = text.size();
  while (end > i && blank(end - 1)) --end;
  bool negative = false;
  if (i < end && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  double v = 0;
  bool digits = false;
  for (; i < end && text[i] >= '0' && text[i] <= '9'; ++i) {
    v = v * 10 + (text[i] - '0');
    digits = true;
  }
  if (i < end && text[i] == '.') {
    double scale = 0.1;
    // Each fraction digit adds digit times scale, and scale shrinks tenfold per digit: "0.25"
    // gives 0.2 + 0.05.
    for (++i; i < end && text[i] >= '0' && text[i] <= '9'; ++i, scale /= 10) {
      v += (text[i] - '0') * scale;
      digits = true;
    }
  }
  // Any character left unconsumed, such as a second dot or a letter, makes the whole text fail.
  if (!digits || i != end) return false;
  value = negative ? -v : v;
  return true;
}

MillrunDriver::MillrunDriver(const DriverProfile& profile) : profile_(profile) {
  // Passing an empty clock installs the real steady clock and sleep.
  SetClock({});
}

// Each empty function is filled in separately, so a test can replace only now_ms or only sleep_ms.
void MillrunDriver::SetClock(DriverClock clock) {
  if (!clock.now_ms) clock.now_ms = RealNowMs;
  if (!clock.sleep_ms) clock.sleep_ms = RealSleepMs;
  clock_ = std::move(clock);
}

MillrunDriver::~MillrunDriver() = default;

// --- connection

void MillrunDriver::SetCorvaneRef(CorvaneCom* hNewLink) {
  corvane_ = hNewLink;
  // Clearing the board id makes the next DefineRoute register the board again on the new transport
  // instead of reusing the old one's id.
  id_board_ = 0;
}

void MillrunDriver::CreateCorvaneConnection(const std::string& strComPort,
                                            const std::string& strRoute) {
  // An owned transport is created only when none has been given; a transport set by SetCorvaneRef
  // stays in use. The owned one lives as long as the driver.
  if (corvane_ == nullptr) {
    owned_corvane_ = std::make_unique<CorvaneCom>();
    SetCorvaneRef(owned_corvane_.get());
  }
  Com().PortOpenAndTestWithException(strComPort);
  // The route is defined only after the port has been opened and tested.
  DefineRoute(strRoute);
}

void MillrunDriver::DefineRoute(const std::string& strRoute) {
  CorvaneCom& com = Com();
  // A board that is already registered only has its route changed; otherwise AddBoard registers it
  // and returns the id used by every later SelectThisBoard.
  if (id_board_ != 0) {
    SelectThisBoard();
    com.SetRoute(strRoute);
  } else {
    // Long commands are answered only when the motion they wait for allows; the router gives
    // them a second to do so.
    id_board_ = com.AddBoard(std::string(profile_.long_commands), 1000, strRoute);
    SelectThisBoard();
  }
  // The flush character is set on every call, for a new board and for an existing one alike.
  com.SetFlushChar('~');
}

void MillrunDriver::SelectThisBoard() {
  Com().MayConnectToBoard(id_board_);
}

CorvaneCom& MillrunDriver::Com() const {
  if (corvane_ == nullptr) {
    // Not a board error: the driver was used before it was given a transport.
    throw KovaError(91, Source("CorvaneRef"), "The driver has no connection to the transport");
  }
  return *corvane_;
}

// --- errors and numbers

std::string MillrunDriver::Source(std::string_view operation) const {
  // Builds error sources such as "<class_name>.IdleWait".
  return std::string(profile_.class_name) + "." + std::string(operation);
}

void MillrunDriver::Raise(std::int32_t code, std::string_view operation,
                          const std::string& message) const {
  Com().ErrRaise(code, Source(operation), message);
}

// Widens to 64 bits first, so sums like the EEPROM offsets are range-checked rather than wrapped;
// for example, 2147483647 + 16384 raises kErrOverflow.
std::int32_t MillrunDriver::Checked(std::int64_t value, std::string_view operation) const {
  if (value < std::numeric_limits<std::int32_t>::min() ||
      value > std::numeric_limits<std::int32_t>::max()) {
    Raise(kErrOverflow, operation,
          "Overflow: " + std::to_string(value) + " does not fit in a signed 32-bit board value");
  }
  return static_cast<std::int32_t>(value);
}

std::int32_t MillrunDriver::CheckedRound(double value, std::string_view operation) const {
  const double r = std::nearbyint(value);  // halves to even
  // The negated comparison also catches NaN, because NaN fails both bounds.
  if (!(r >= -2147483648.0 && r <= 2147483647.0)) {
    char text[64];
    // Seventeen significant digits are enough to print the double exactly as it was.
    std::snprintf(text, sizeof text, "%.17g", value);
    Raise(kErrOverflow, operation,
          std::string("Overflow: ") + text + " does not fit in a signed 32-bit board value");
  }
  return static_cast<std::int32_t>(r);
}

// Reads the transport's last comma result as decimal text and rounds it, so "12.5" gives 12 and
// "13.5" gives 14; text that is not a number raises kErrTypeMismatch.
std::int32_t MillrunDriver::AnswerAsInt32(std::string_view operation) const {
  const std::string answer = Com().LastCommaResult();
  double v = 0;
  if (!ParseDecimal(answer, v)) {
    Raise(kErrTypeMismatch, operation, "Type mismatch: expected a number, saw <" + answer + ">");
  }
  return CheckedRound(v, operation);
}

std::string MillrunDriver::LastResponseWithoutLineEnds() const {
  std::string text;
  for (const char c : Com().LastResponse()) {
    // Removes every CR and LF, not only those at the ends.
    if (c != '\r' && c != '\n') text.push_back(c);
  }
  return text;
}

// --- command forms

std::int32_t MillrunDriver::SendImmediate(const std::string& strCmd) {
  SelectThisBoard();
  // Returns the transport's status for the written sequence.
  return Com().StringWriteCommandSequence(strCmd);
}

std::int32_t MillrunDriver::SendMotorValueCommand(const std::string& strWhichMotor,
                                                  std::int32_t lValue, const std::string& strCmd) {
  // This may first send a motor-selection command; an empty name keeps the previous selection.
  SelectMotor(strWhichMotor);
  return Com().StringWriteDataThenSingleCommand(lValue, strCmd);
}

std::int32_t MillrunDriver::SendValueCommand(std::int32_t lValue, const std::string& strCmd) {
  // The empty motor name selects the board but leaves the motor selection as it is.
  return SendMotorValueCommand("", lValue, strCmd);
}

// Unlike SendValueCommand, this never goes through SelectMotor.
std::int32_t MillrunDriver::SendDirectValue(std::int32_t lValue, const std::string& strCmd) {
  SelectThisBoard();
  return Com().StringWriteDataThenSingleCommand(lValue, strCmd);
}

void MillrunDriver::SendValueThenQueued(std::int32_t lValue, const std::string& strCmd) {
  SelectThisBoard();
  // The value is written with no command letter, so the queued command that follows carries it and
  // its wait reply is read and parsed.
  Com().StringWriteDataThenSingleCommand(lValue, "");
  SendQueuedCommand(strCmd);
}

void MillrunDriver::SendQueuedVariant(std::int32_t lValue, const std::string& strCmd) {
  // "-" before the number turns an immediate command into its queued twin ("-250000p" queues
  // the pause "250000p" would make at once).
  SelectThisBoard();
  // The "-" has to precede the number, which is why it is written separately before the value.
  Com().StringWrite("-");
  Com().StringWriteDataThenSingleCommand(lValue, "");
  SendQueuedCommand(strCmd);
}

std::string MillrunDriver::LocationLetter(char upper) const {
  // Absolute mode keeps the upper-case letter and relative mode uses lower case, so 'X' becomes
  // "x" in relative mode.
  const char c = is_absolute_ ? upper : static_cast<char>(upper - 'A' + 'a');
  return std::string(1, c);
}

// --- motor selection and queries

void MillrunDriver::SelectMotor(const std::string& strWhichMotor) {
  SelectThisBoard();
  // The board is still selected above even when the motor selection is kept.
  if (strWhichMotor.empty()) return;  // the previous selection stays
  const std::string upper = AsciiUpperText(strWhichMotor);
  std::int32_t mask = 0;
  double numeric = 0;
  // A numeric name is taken as the mask itself ("5" gives mask 5); otherwise each letter ORs in
  // its profile bit, so "XY" combines both motors' bits.
  if (ParseDecimal(upper, numeric)) {
    mask = CheckedRound(numeric, "SelectMotor");
  } else {
    for (const char c : upper) {
      const std::size_t at = profile_.motor_letters.find(c);
      if (at == std::string_view::npos) {
        Raise(kErrUnknownMotor, "SelectMotor",
              "Unknown motor requested: Command was <" + strWhichMotor + ">");
      }
      // A letter named twice ("XX") still means that one motor.
      mask |= profile_.motor_bits[at];
    }
  }
  // A mask of 0, as in "0", selects all motors.
  if (mask == 0) mask = profile_.all_motors_mask;
  const std::string text = std::to_string(mask);
  // motor_mask_ caches the text last sent; it is updated only after SendImmediate returns, so an
  // unchanged selection sends nothing.
  if (text == motor_mask_) return;  // the board still has this selection
  SendImmediate(text + std::string(profile_.motor_select_cmd));
  motor_mask_ = text;
}

std::int32_t MillrunDriver::ReportNumericSingleValueForMotor(const std::string& strWhichMotor,
                                                             std::int32_t lidWhich) {
  // The query id goes out as the value of a "?" command, after the motor selection.
  SendMotorValueCommand(strWhichMotor, lidWhich, "?");
  return AnswerAsInt32("ReportNumericSingleValueForMotor");
}

bool MillrunDriver::LastAnswerHadValue() const {
  // Returns false instead of throwing when there is no transport.
  return corvane_ != nullptr && corvane_->LastResponseHadValue();
}

std::int32_t MillrunDriver::ReportNumericSingleValue(std::int32_t lidWhich) {
  // Always asks through motor "X", so the board's motor selection becomes X.
  return ReportNumericSingleValueForMotor("X", lidWhich);
}

// --- operations both firmwares have

void MillrunDriver::GoToCurrentRequestedLocation() {
  SendQueuedCommand(std::string(profile_.commands.go));
}
void MillrunDriver::GoToCurrentRequestedLocationWithVectorLength(std::int32_t lVectorLength) {
  // The vector length is written as the value of the queued go command.
  SendValueThenQueued(lVectorLength, std::string(profile_.commands.go));
}
void MillrunDriver::SetRequestedXLocation(std::int32_t lX) {
  SendDirectValue(lX, LocationLetter('X'));
}
void MillrunDriver::SetRequestedYLocation(std::int32_t lY) {
  SendDirectValue(lY, LocationLetter('Y'));
}
void MillrunDriver::PauseMotors() {
  SendImmediate(std::string(profile_.commands.pause));
}
void MillrunDriver::ResumeMotors() {
  SendImmediate(std::string(profile_.commands.resume));
}
void MillrunDriver::StopMotors() {
  SendImmediate(std::string(profile_.commands.stop));
}
void MillrunDriver::SetRunRate(std::int32_t lRunRate) {
  SendValueCommand(lRunRate, std::string(profile_.commands.run_rate));
}
void MillrunDriver::SetStopOKRate(std::int32_t lStopOKRate) {
  SendValueCommand(lStopOKRate, std::string(profile_.commands.stop_ok_rate));
}
void MillrunDriver::SetRampRate(std::int32_t lRampRate) {
  SendValueCommand(lRampRate, std::string(profile_.commands.ramp_rate));
}
void MillrunDriver::SetLimitSwitchEnables(std::int32_t fsLimitSwitchesToBlock) {
  SendValueCommand(fsLimitSwitchesToBlock, std::string(profile_.commands.limit_enables));
}
void MillrunDriver::BlockLimitSwitches(std::int32_t fsLimitSwitchesToBlock) {
  // Sends the very same command as SetLimitSwitchEnables.
  SetLimitSwitchEnables(fsLimitSwitchesToBlock);
}
std::int32_t MillrunDriver::ReportLatchedData() {
  // A bare immediate command whose answer is read as a number.
  SendImmediate(std::string(profile_.commands.latched));
  return AnswerAsInt32("ReportLatchedData");
}
std::int32_t MillrunDriver::ReportLimitSwitches() {
  return ReportNumericSingleValue(profile_.commands.limit_switches);
}
std::int32_t MillrunDriver::ReportIOConfig() {
  return ReportNumericSingleValue(profile_.commands.io_config_query);
}
std::int32_t MillrunDriver::ReportCurrentLocation(const std::string& strWhichMotor) {
  return ReportNumericSingleValueForMotor(strWhichMotor, profile_.commands.current_location);
}
std::int32_t MillrunDriver::ReportCurrentX() {
  return ReportCurrentLocation("X");
}
std::int32_t MillrunDriver::ReportCurrentY() {
  return ReportCurrentLocation("Y");
}
std::int32_t MillrunDriver::RelaySet(std::int32_t lRelayBits) {
  return SendDirectValue(lRelayBits, std::string(profile_.commands.relay_set));
}
std::int32_t MillrunDriver::RelayOpen(std::int32_t lRelayBits) {
  return SendDirectValue(lRelayBits, std::string(profile_.commands.relay_open));
}
std::int32_t MillrunDriver::RelayClose(std::int32_t lRelayBits) {
  return SendDirectValue(lRelayBits, std::string(profile_.commands.relay_close));
}

// --- extended commands

std::int32_t MillrunDriver::EEPromReadData(std::int32_t idWhichElement) {
  // Without extended commands, nothing is sent and 0 is returned.
  if (!SendsExtendedCommands()) return 0;
  const std::int32_t query =
      Checked(std::int64_t{idWhichElement} + kEEPromQueryOffset, "EEPromReadData");
  return ReportNumericSingleValue(query);
}
void MillrunDriver::EEPromReset() {
  if (SendsExtendedCommands()) SendImmediate(std::string(profile_.commands.eeprom_reset));
}
void MillrunDriver::EEPromSaveCurrentSettings() {
  if (SendsExtendedCommands()) SendImmediate(std::string(profile_.commands.eeprom_save));
}
void MillrunDriver::EEPromWriteData(std::int32_t idWhichElement, std::int32_t lValue) {
  if (!SendsExtendedCommands()) return;
  const std::int32_t element =
      Checked(std::int64_t{idWhichElement} + kEEPromWriteOffset, "EEPromWriteData");
  // Two writes of the same command: first the element plus 65536, then the value.
  SendValueCommand(element, std::string(profile_.commands.eeprom));
  SendValueCommand(lValue, std::string(profile_.commands.eeprom));
}
void MillrunDriver::StartMultiVectorSequence(std::int32_t lTotalLength) {
  if (SendsExtendedCommands()) {
    SendValueThenQueued(lTotalLength, std::string(profile_.commands.multi_vector));
  }
}
void MillrunDriver::PauseMotorsWithTTLRestart(std::int32_t lTTLRestartOptions,
                                              std::int32_t lidTTLPort) {
  if (!SendsExtendedCommands()) return;
  // Combines the options with the port times eight; for example, options 3 with port 2 give 19.
  const std::int32_t value = Checked(
      std::int64_t{lTTLRestartOptions} + std::int64_t{lidTTLPort} * 8, "PauseMotorsWithTTLRestart");
  // The immediate pause command carries the combined value; QueuePauseMotorsWithTTLRestart sends
  // its queued twin instead.
  SendValueCommand(value, std::string(profile_.commands.pause));
}
void MillrunDriver::QueuePause(std::int32_t lPauseInMicroseconds) {
  if (SendsExtendedCommands()) {
    // Uses the "-" form, so the pause_now command is queued rather than run at once.
    SendQueuedVariant(lPauseInMicroseconds, std::string(profile_.commands.pause_now));
  }
}
void MillrunDriver::QueuePauseMotorsWithTTLRestart(std::int32_t lTTLRestartOptions,
                                                   std::int32_t lidTTLPort) {
  if (!SendsExtendedCommands()) return;
  const std::int32_t value =
      Checked(std::int64_t{lTTLRestartOptions} + std::int64_t{lidTTLPort} * 8,
              "QueuePauseMotorsWithTTLRestart");
  SendQueuedVariant(value, std::string(profile_.commands.pause));
}
void MillrunDriver::QueueRateSet(std::int32_t lQueuedRate) {
  if (SendsExtendedCommands()) {
    // Here the value precedes an ordinary queued command, unlike the "-" twins below.
    SendValueThenQueued(lQueuedRate, std::string(profile_.commands.queued_rate));
  }
}
void MillrunDriver::QueueRelaySet(std::int32_t lRelayBits) {
  if (SendsExtendedCommands())
    SendQueuedVariant(lRelayBits, std::string(profile_.commands.relay_set));
}
void MillrunDriver::QueueRelayOpen(std::int32_t lRelayBits) {
  if (SendsExtendedCommands()) {
    SendQueuedVariant(lRelayBits, std::string(profile_.commands.relay_open));
  }
}
void MillrunDriver::QueueRelayClose(std::int32_t lRelayBits) {
  if (SendsExtendedCommands()) {
    SendQueuedVariant(lRelayBits, std::string(profile_.commands.relay_close));
  }
}
std::int32_t MillrunDriver::ReportAToDValue(std::int32_t lIdChannel) {
  if (!SendsExtendedCommands()) return 0;
  // The channel is sent as the value, and the board's answer is read back as the reading.
  SendValueCommand(lIdChannel, std::string(profile_.commands.a_to_d));
  return AnswerAsInt32("ReportAToDValue");
}
std::int32_t MillrunDriver::ReportCurrentEncoderLocation(const std::string& strWhichMotor) {
  if (!SendsExtendedCommands()) return 0;
  return ReportNumericSingleValueForMotor(strWhichMotor, profile_.commands.encoder_location);
}
void MillrunDriver::SetBoardBaudRate(std::int32_t lRate) {
  if (!SendsExtendedCommands()) return;
  SendValueCommand(lRate, std::string(profile_.commands.baud));
  // The board answers with the rate it switched to; the line follows.
  Com().BaudRateSelect(AnswerAsInt32("SetBoardBaudRate"));
}
void MillrunDriver::SetEncoderCoordinate(const std::string& strWhichMotor, std::int32_t lValue) {
  if (!SendsExtendedCommands()) return;
  SelectMotor(strWhichMotor);
  // The encoder coordinate is queued for the motor just selected.
  SendValueThenQueued(lValue, std::string(profile_.commands.encoder));
}
void MillrunDriver::SetIOConfig(std::int32_t lIOConfig) {
  if (SendsExtendedCommands())
    SendValueCommand(lIOConfig, std::string(profile_.commands.io_config));
}
void MillrunDriver::SetNextQueueElementLongID(std::int32_t lidNew) {
  if (SendsExtendedCommands()) {
    SendValueCommand(lidNew, std::string(profile_.commands.next_element_id));
  }
}
void MillrunDriver::SetReportQueueElementSnapshot(std::int32_t lQueueElement) {
  if (SendsExtendedCommands()) {
    SendValueCommand(lQueueElement, std::string(profile_.commands.snapshot));
  }
}

// --- identification and reset

std::int32_t MillrunDriver::IdentifyFirmware() {
  CorvaneCom& com = Com();
  SelectThisBoard();
  com.SetCopyright("NO VALID COPYRIGHT");
  com.StringWriteCommandSequence("-12?");
  std::string names;
  // The names are joined by single spaces, in profile order.
  for (const FirmwareName& f : profile_.firmwares) {
    names += (names.empty() ? "" : " ") + std::string(f.name);
  }
  com.CheckCopyright(names, Source("CheckCopyright"));
  // WhichCopyright is used as a 1-based position: 1 picks firmwares[0], whose board_type is
  // returned.
  return profile_.firmwares[static_cast<std::size_t>(com.WhichCopyright(names)) - 1].board_type;
}

void MillrunDriver::ResetLine() {
  CorvaneCom& com = Com();
  SelectThisBoard();
  // The "!" is written raw, not as a command sequence.
  com.StringWrite("!");
  // The board restarts and greets within 400 ms; a board that does not may have dropped the line
  // (a USB bridge re-enumerates), so the port is opened again.
  if (com.ReadToDone(400) != kStatusDone) com.PortOpenAndTest(com.PortName());
}

// --- wait responses

std::int32_t MillrunDriver::ParseLastWaitResponse() {
  // Parses the transport's last reply in packed form, updating the state and the free-place count.
  return ParseWaitText(PackedLastResponse());
}

// Drops every '*', reads the first character as the state and the rest as the free-place count.
// For example, "G12" gives moving with 12 free places, "*I30*" gives idle with 30, "X5" gives
// unknown with 0, and "" gives no answer with 0. Returns the count.
std::int32_t MillrunDriver::ParseWaitText(const std::string& packed) {
  // Reset first, so any path without a valid count leaves 0.
  last_queue_count_ = 0;
  std::string s;
  for (const char c : packed) {
    if (c != '*') s.push_back(c);
  }
  if (s.empty()) {
    last_wait_type_ = kWaitNoAnswer;
    return last_queue_count_;
  }
  double count = 0;
  // s is not empty here, so substr(1) is valid; a lone letter such as "G" leaves the count at 0.
  if (ParseDecimal(std::string_view(s).substr(1), count)) {
    const double r = std::nearbyint(count);
    // The count is the board's 16-bit number of free places; anything beyond is line noise.
    if (r >= -32768.0 && r <= 32767.0) last_queue_count_ = static_cast<std::int32_t>(r);
  }
  // The state letter, case-sensitive.
  switch (s[0]) {
    case 'A':
      last_wait_type_ = kWaitMovingArc;
      break;
    case 'G':
    case 'D':
      last_wait_type_ = kWaitMoving;
      break;
    case 'I':
      last_wait_type_ = kWaitIdle;
      break;
    case 'P':
      last_wait_type_ = kWaitPaused;
      break;
    case 'S':
      last_wait_type_ = kWaitStopped;
      break;
    default:
      last_wait_type_ = kWaitUnknown;
      last_queue_count_ = 0;
  }
  return last_queue_count_;
}

std::int32_t MillrunDriver::IdleWait(std::int32_t lMaxWait, bool fWaitForRoom) {
  CorvaneCom& com = Com();
  SelectThisBoard();
  const DriverClock& clock = clock_;
  const std::int64_t start = clock.now_ms();
  // A limit below 1 becomes 1000 ms, so IdleWait(0) waits up to a second.
  if (lMaxWait < 1) lMaxWait = 1000;
  // The override lasts for the whole call, across every repeated poll.
  const IdleTimeOverride idle_time(com, lMaxWait);

  // Each round sends one poll; a round repeats only for a full queue while waiting for room.
  for (;;) {
    std::int32_t status = com.StringWriteCommandSequence(PollLetter());
    AfterPoll();
    bool read_on = false;
    // An answer still missing is read on for; a board that stays silent, or keeps sending bare
    // end marks past the wait limit, has lost the thread, and waiting longer cannot help.
    auto read_on_for_answer = [&](const std::string& packed) {
      // The first read-on happens without a time check; later read-ons raise once the wait limit
      // has passed since the call began.
      if (read_on && clock.now_ms() - start >= lMaxWait) {
        Raise(kErrIdleSynch, "IdleWait", FailedPollMessage(packed));
      }
      read_on = true;
      status = com.ReadToDone(lMaxWait);
      // A read that brings back nothing at all raises at once.
      if (com.LastResponse().empty()) {
        Raise(kErrIdleSynch, "IdleWait", FailedPollMessage(LastResponseWithoutLineEnds()));
      }
    };

    std::int32_t result = 0;
    // Only a reply that ended normally goes on to the full-queue check.
    bool check_queue = false;
    for (;;) {
      std::string packed = PackedLastResponse();
      ParseWaitText(packed);
      // A tilde status counts as paused, whatever the reply text says.
      if (status == kStatusTilde) {
        result = kWaitPaused;
        break;
      }
      if (status != kStatusDone) {
        // The reply did not end normally: clear the route of what is left of it and ask again.
        com.FlushRoute();
        if (ResendsFailedPoll()) {
          // The resent poll is not followed by AfterPoll.
          status = com.StringWriteCommandSequence(PollLetter());
          packed = PackedLastResponse();
          ParseWaitText(packed);
          if (status == kStatusTilde) {
            result = kWaitPaused;
            break;
          }
        }
        if (last_wait_type_ == kWaitNoAnswer) {
          read_on_for_answer(packed);
          continue;
        }
        if (last_wait_type_ == kWaitUnknown) {
          Raise(kErrIdleSynch, "IdleWait", FailedPollMessage(packed));
        }
        // Still moving after a failed poll counts as not ready.
        result = (last_wait_type_ == kWaitMoving || last_wait_type_ == kWaitMovingArc)
                     ? kWaitTimedOut
                     : last_wait_type_;
        break;
      }
      if (last_wait_type_ == kWaitNoAnswer) {
        read_on_for_answer(packed);
        continue;
      }
      // A normally ended reply with an unrecognised state letter raises.
      if (last_wait_type_ == kWaitUnknown) Raise(kErrIdleSynch, "IdleWait", BadReplyMessage());
      result = last_wait_type_;
      check_queue = true;
      break;
    }

    if (check_queue && (result == kWaitMoving || result == kWaitMovingArc) &&
        last_queue_count_ == 0) {
      // Moving with a full queue: poll again until a place frees or the limit passes.
      if (!fWaitForRoom || clock.now_ms() - start >= lMaxWait) return kWaitTimedOut;
      // Sleeps 1 ms through the injected clock, so a test can replace the pause between polls.
      clock.sleep_ms(1);
      continue;
    }
    return result;
  }
}

void MillrunDriver::IdleWaitForFullyStopped() {
  const std::string source(profile_.fully_stopped_source);
  // Polls with the 1000 ms default; moving or timed-out answers just poll again with no overall
  // limit, while paused or stopped raise.
  std::int32_t r = IdleWait(0);
  while (r != kWaitIdle) {
    if (r == kWaitPaused) Com().ErrRaise(kErrNotRunning, source, "Controller is paused!");
    if (r == kWaitStopped) Com().ErrRaise(kErrNotRunning, source, "Controller is stopped!");
    r = IdleWait(0);
  }
}

std::int32_t MillrunDriver::ReadMoveReply(std::string_view operation, const std::string& what) {
  CorvaneCom& com = Com();
  // The reply limit is the shorter of the transport's idle time and kMoveReplyLimitMs.
  const std::int32_t limit = std::min(com.IdleTime(), kMoveReplyLimitMs);
  const std::int32_t status = com.ReadToDone(limit);
  // Only a timeout with an empty reply raises; a partial reply returns its status to the caller.
  if (status == kStatusTimeout && com.LastResponse().empty()) {
    Raise(kErrIdleSynch, operation,
          "No answer from the board within " + std::to_string(limit) + " ms to " + what +
              ": the board or its line is lost");
  }
  return status;
}

void MillrunDriver::SendQueuedCommand(const std::string& strCmd) {
  CorvaneCom& com = Com();
  BeforeQueuedCommand();
  com.StringWrite(strCmd);
  const std::int32_t status = ReadMoveReply("SendQueuedCommand", "command '" + strCmd + "'");
  // Runs after the reply is read and before its status is checked, so it is called even when the
  // reply ended badly.
  AfterQueuedCommand(strCmd);
  if (status != kStatusDone) {
    com.FlushRoute();
  } else {
    // A normal reply is parsed, so LastQueueCount reflects this command.
    ParseLastWaitResponse();
  }
  // Auto-wait blocks until the board is idle, whatever the reply status was.
  if (auto_wait_) {
    IdleWaitForFullyStopped();
    return;
  }
  if (status == kStatusDone) return;
  // The answer did not end normally: find out whether the board took the command.
  for (;;) {
    // Timed-out answers retry without limit; idle or moving means the board took the command.
    const std::int32_t r = IdleWait(1000);
    if (r == kWaitIdle || r == kWaitMoving || r == kWaitMovingArc) return;
    if (r == kWaitPaused) {
      Raise(kErrNotRunning, "SendQueuedCommand",
            "Controller is paused during command '" + strCmd + "'");
    }
    if (r == kWaitStopped) {
      Raise(kErrNotRunning, "SendQueuedCommand",
            "Controller is stopped during command '" + strCmd + "'");
    }
  }
}

}  // namespace kova3
