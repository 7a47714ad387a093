#include "machine/four_axis/kl4m_millrun.h"

#include <cmath>

#include "transport/corvane_com.h"

namespace kova3 {
namespace {

constexpr std::int32_t kMotorBits[] = {1, 2, 4, 8, 15};

// Board types 1 and 2 by name; type 3 is either name from version 5 on.
constexpr FirmwareName kFirmwares[] = {{"KL4MMillrun", 1}, {"KL4MFifoMillstep", 2}};

constexpr DriverProfile kProfile{
    .class_name = "KL4MMillrun",
    .firmwares = kFirmwares,
    .long_commands = "AGKPRWXYZ",
    .motor_letters = "WXYZB",  // "B": both / all
    .motor_bits = kMotorBits,
    .all_motors_mask = 15,
    .motor_select_cmd = "M",
    .fully_stopped_source = "KL4MRouter4D.IdleWaitForFullyStopped",
    .commands = {.go = "G",
                 .pause = "q",
                 .resume = "r",
                 .stop = "Q",
                 .run_rate = "R",
                 .stop_ok_rate = "K",
                 .ramp_rate = "P",
                 .limit_enables = "T",
                 .latched = "L",
                 .relay_set = "E",
                 .relay_open = "U",
                 .relay_close = "J",
                 .eeprom = "e",
                 .eeprom_reset = "987654321e",
                 .eeprom_save = "123456789e",
                 .multi_vector = "m",
                 .pause_now = "p",
                 .queued_rate = "k",
                 .encoder = "#",
                 .a_to_d = "a",
                 .baud = "b",
                 .io_config = "t",
                 .next_element_id = "n",
                 .snapshot = "s",
                 .current_location = -1,
                 .io_config_query = -13,
                 .limit_switches = 6,
                 .encoder_location = -11},
};

constexpr double kDacCountsPerVolt = 51.0;  // 0 to 5 V in 255 counts
constexpr std::int32_t kBinaryDeltaMarker = 0x8000;

// The letters and query numbers only this firmware has (the shared ones are in kProfile's table).
namespace cmd {
constexpr const char* kArcBeginAngle = "B";
constexpr const char* kArcSteps = "C";
constexpr const char* kArcStepSize = "D";
constexpr const char* kArcStopSteps = "c";  // before type 3 only
constexpr const char* kArc = "A";           // queued
constexpr const char* kIOPortsRaw = "E";
constexpr const char* kIOPortsRawLow = "U";
constexpr const char* kIOPortsRawHigh = "J";
constexpr const char* kIOPortDirections = "F";
constexpr const char* kLatchedIOEvents = "l";
constexpr const char* kSPIData = "S";
constexpr const char* kDac = "d";
constexpr const char* kSetCoordinates = "=";  // immediate on this firmware
constexpr const char* kInstantStopSensor = "t";
constexpr const char* kBacklash = "H";
constexpr const char* kPulsePolarities = "O";
constexpr const char* kPulseWidth = "N";
constexpr const char* kRateScaleFactor = "f";
constexpr const char* kVerbose = "V";
}  // namespace cmd
namespace query {
constexpr std::int32_t kMaxRateType2 = -20;
constexpr std::int32_t kMaxRateType3 = -15;
constexpr std::int32_t kCurrentSpeed = -2;
constexpr std::int32_t kCurrentStepAction = -8;
constexpr std::int32_t kIOPorts = 9;
constexpr std::int32_t kBacklashType3 = -28;
constexpr std::int32_t kBacklash = -18;
constexpr std::int32_t kRampRate = -3;
constexpr std::int32_t kRunRate = -10;
constexpr std::int32_t kSlewSwitches = 7;
constexpr std::int32_t kStopOKRate = -11;
constexpr std::int32_t kPendingLocation = -7;
constexpr std::int32_t kRequestScratchPad = -6;
constexpr std::int32_t kTargetPosition = -4;
constexpr std::int32_t kTargetSpeed = -5;
constexpr std::int32_t kTTLValuesType3 = 11;
constexpr std::int32_t kTTLValues = 9;
// Extended items of the queue element snapshot (type 3).
constexpr std::int32_t kQueueElementID = -3;
constexpr std::int32_t kQueueElementCommand = -4;
constexpr std::int32_t kQueueElementWordParameter = -5;
constexpr std::int32_t kQueueElementLongParameter1 = -6;
constexpr std::int32_t kQueueElementLongParameter2 = -7;
constexpr std::int32_t kQueueElementLongParameter3 = -8;
constexpr std::int32_t kQueueElementLongParameter4 = -9;
constexpr std::int32_t kQueueElementLongParameter5 = -10;
}  // namespace query

}  // namespace

KL4MMillrun::KL4MMillrun() : MillrunDriver(kProfile) {}

// --- identity

void KL4MMillrun::CheckCopyright() {
  board_type_ = IdentifyFirmware();
  const std::string version = Com().FirmwareVersionFromCopyright();
  double v = 0;
  if (ParseDecimal(version, v)) {
    // Releases after 2 answer the "h" poll in full; from 5 on the firmware is a new generation
    // (type 3) whatever its name.
    const double whole = std::floor(v);
    new_idle_poll_ = whole > 2;
    if (whole >= 5) board_type_ = 3;
  } else {
    new_idle_poll_ = true;
  }
  switch (board_type_) {
    case 2:
      max_rate_ = ReportNumericSingleValue(query::kMaxRateType2);
      break;
    case 3:
      max_rate_ = ReportNumericSingleValue(query::kMaxRateType3);
      break;
    default:
      max_rate_ = kDefaultMaxRate;
  }
}

std::int32_t KL4MMillrun::CurrentBoardType() {
  SelectThisBoard();
  if (board_type_ == 0) CheckCopyright();
  return board_type_;
}

std::string KL4MMillrun::ReportCopyRightText() {
  CheckCopyright();
  return Com().Copyright();
}

std::string KL4MMillrun::ReportFirmwareVersion() {
  CheckCopyright();
  return Com().FirmwareVersionFromCopyright();
}

std::int32_t KL4MMillrun::MaxRate() {
  if (IsType3()) return ReportNumericSingleValue(query::kMaxRateType3);
  return max_rate_;
}

// --- wait responses

std::string KL4MMillrun::PollLetter() const {
  return new_idle_poll_ ? "h" : "i";
}

std::string KL4MMillrun::PackedLastResponse() {
  std::string text = LastResponseWithoutLineEnds();
  if (CurrentBoardType() == 3) return text;
  // The "i" poll of the early firmware answers with the count and the end mark only; the state
  // is that of the command answered (idle after a poll).
  if (!new_idle_poll_ && text.size() == 2 && text[0] >= '0' && text[0] <= '9') {
    text = last_command_ + text;
  }
  // Early firmware answers "G4*" while its last move runs with all four places free: nothing
  // waits in its queue any more, and the host treats it as idle.
  if (text == "G4*") text = "I4*";
  return text;
}

std::string KL4MMillrun::FailedPollMessage(const std::string& packed) const {
  return "Failed idle synch with board -- expected 'I', 'P', 'G' or 'A', saw " + packed;
}

std::string KL4MMillrun::BadReplyMessage() const {
  return "Failed idle synch with board -- expected 'Ix*', 'Px*', 'Sx', 'Gx*' or 'Ax*', saw " +
         Com().LastResponse();
}

void KL4MMillrun::WaitOrTrap(const std::string& strWhereFrom) {
  // Commands that change what the motion in progress relies on must not overlap it.
  if (auto_wait_) {
    IdleWaitForFullyStopped();
    return;
  }
  if (IdleWait(0) != kWaitIdle) {
    Raise(kErrPreTest, "WaitOrTrap",
          "Timed out on pre-testing for KL4MMillrun ready for call from " + strWhereFrom);
  }
}

// --- arcs

void KL4MMillrun::DrawArc(std::int32_t lRadius, std::int32_t lBeginAngleInDegroids,
                          std::int32_t cSteps, std::int32_t cStepSize, std::int32_t cStopSteps) {
  const bool type3 = IsType3();
  if (!type3) WaitOrTrap("DrawArc");
  SendDirectValue(lBeginAngleInDegroids, cmd::kArcBeginAngle);
  SendDirectValue(cSteps, cmd::kArcSteps);
  SendDirectValue(cStepSize, cmd::kArcStepSize);
  if (!type3) SendDirectValue(cStopSteps, cmd::kArcStopSteps);
  SendValueThenQueued(lRadius, cmd::kArc);
}

void KL4MMillrun::DrawArcD(std::int32_t lRadius, double zBeginAngleInDegrees,
                           double zDeltaAngleInDegrees, std::int32_t cSteps) {
  if (!IsType3()) return;
  // Type 3 takes the angles in millionths of a degree.
  const std::int32_t begin = CheckedRound(zBeginAngleInDegrees * 1000000.0, "DrawArcD");
  const std::int32_t delta = CheckedRound(zDeltaAngleInDegrees * 1000000.0, "DrawArcD");
  DrawArc(lRadius, begin, delta, cSteps, 0);
}

// --- motion

void KL4MMillrun::GoToLocation(std::int32_t lW, std::int32_t lX, std::int32_t lY, std::int32_t lZ) {
  SetRequestedLocation(lW, lX, lY, lZ);
  GoToCurrentRequestedLocation();
}

void KL4MMillrun::GoToLocationWithVectorLength(std::int32_t lW, std::int32_t lX, std::int32_t lY,
                                               std::int32_t lZ, std::int32_t lVectorLength) {
  SetRequestedLocation(lW, lX, lY, lZ);
  GoToCurrentRequestedLocationWithVectorLength(lVectorLength);
}

void KL4MMillrun::SetRequestedBinaryDeltaLocation(std::int32_t lDelta, std::int32_t lidWhich) {
  // Only axes 0 to 3 (W, X, Y, Z) exist; another number would land on a wrong axis in the
  // two-byte form, so it sends nothing on any type.
  static constexpr const char* kRelativeLetters[] = {"w", "x", "y", "z"};
  if (lidWhich < 0 || lidWhich > 3) return;
  if (IsType3()) {
    SendDirectValue(lDelta, kRelativeLetters[lidWhich]);
    return;
  }
  // Early firmware takes a one-axis relative move as two raw bytes:
  //   1 a a 0 d d d d   d d d d d d d d
  // marker bit, axis in bits 6-5, the delta's low 12 bits in two's complement. A delta outside
  // -2048..2047 would silently become another distance, so it is refused before anything goes.
  if (lDelta < -2048 || lDelta > 2047) {
    Raise(kErrOverflow, "SetRequestedBinaryDeltaLocation",
          "Overflow: delta " + std::to_string(lDelta) +
              " does not fit in the two-byte move (-2048 to 2047)");
  }
  const std::int32_t word = (lDelta & 4095) | kBinaryDeltaMarker | (lidWhich * 8192);
  CorvaneCom& com = Com();
  com.CharWrite(static_cast<unsigned char>((word >> 8) & 0xFF));
  com.CharWrite(static_cast<unsigned char>(lDelta & 0xFF));
  // The board acknowledges; the reply carries nothing the host needs.
  ReadMoveReply("SetRequestedBinaryDeltaLocation", "the two-byte delta " + std::to_string(lDelta) +
                                                       " for axis " + std::to_string(lidWhich));
}

void KL4MMillrun::SetRequestedLocation(std::int32_t lW, std::int32_t lX, std::int32_t lY,
                                       std::int32_t lZ) {
  SetRequestedWLocation(lW);
  SetRequestedXLocation(lX);
  SetRequestedYLocation(lY);
  SetRequestedZLocation(lZ);
}

void KL4MMillrun::SetRequestedWLocation(std::int32_t lW) {
  SendDirectValue(lW, LocationLetter('W'));
}
void KL4MMillrun::SetRequestedZLocation(std::int32_t lZ) {
  SendDirectValue(lZ, LocationLetter('Z'));
}

// --- pause, resume, stop

void KL4MMillrun::PauseNow(std::int32_t lPauseInMicroseconds) {
  if (IsType3()) {
    SendValueCommand(lPauseInMicroseconds, std::string(kProfile.commands.pause_now));
    return;
  }
  // Early firmware has no timed pause: the host waits instead.
  const double ms = std::nearbyint(static_cast<double>(lPauseInMicroseconds) / 1000.0);
  if (ms > 0) Clock().sleep_ms(static_cast<std::int64_t>(ms));
}

// --- outputs

std::int32_t KL4MMillrun::IOAndSDWord(std::int32_t io, std::int32_t slew, std::int32_t sd,
                                      std::int32_t ext, std::string_view operation) const {
  // byte 0 IO bits 0-7, byte 1 slew bits, byte 2 SD bits, byte 3 extended bits. The top byte is
  // the sign byte of the board's signed word: an extended byte of 128 or more does not fit.
  std::int64_t word = io & 255;
  word = Checked(word + std::int64_t{slew & 255} * 256, operation);
  word = Checked(word + Checked(std::int64_t{sd} * 65536, operation), operation);
  word = Checked(word + Checked(std::int64_t{ext & 255} * 16777216, operation), operation);
  return static_cast<std::int32_t>(word);
}

void KL4MMillrun::QueueSetIOAndSDPorts(std::int32_t io, std::int32_t slew, std::int32_t sd,
                                       std::int32_t ext) {
  QueueRelaySet(IOAndSDWord(io, slew, sd, ext, "QueueSetIOAndSDPorts"));
}
void KL4MMillrun::QueueSetIOAndSDPortsLow(std::int32_t io, std::int32_t slew, std::int32_t sd,
                                          std::int32_t ext) {
  QueueRelayOpen(IOAndSDWord(io, slew, sd, ext, "QueueSetIOAndSDPortsLow"));
}
void KL4MMillrun::QueueSetIOAndSDPortsHigh(std::int32_t io, std::int32_t slew, std::int32_t sd,
                                           std::int32_t ext) {
  QueueRelayClose(IOAndSDWord(io, slew, sd, ext, "QueueSetIOAndSDPortsHigh"));
}

void KL4MMillrun::SetIOAndSDPorts(std::int32_t io, std::int32_t slew, std::int32_t sd,
                                  std::int32_t ext) {
  SetIOPortsRaw(IOAndSDWord(io, slew, sd, ext, "SetIOAndSDPorts"));
}
void KL4MMillrun::SetIOAndSDPortsLow(std::int32_t io, std::int32_t slew, std::int32_t sd,
                                     std::int32_t ext) {
  SetIOPortsRawLow(IOAndSDWord(io, slew, sd, ext, "SetIOAndSDPortsLow"));
}
void KL4MMillrun::SetIOAndSDPortsHigh(std::int32_t io, std::int32_t slew, std::int32_t sd,
                                      std::int32_t ext) {
  SetIOPortsRawHigh(IOAndSDWord(io, slew, sd, ext, "SetIOAndSDPortsHigh"));
}

void KL4MMillrun::SetIOPorts(std::int32_t fsNewBitsIO0to7, std::int32_t fsNewSlewBits) {
  // The slew bits are not masked here: the raw word carries whatever the caller gives above
  // byte 0, as long as it fits.
  const std::int32_t slew = Checked(std::int64_t{fsNewSlewBits} * 256, "SetIOPorts");
  SetIOPortsRaw(Checked(std::int64_t{fsNewBitsIO0to7 & 255} + slew, "SetIOPorts"));
}
void KL4MMillrun::SetIOPortsLow(std::int32_t fsNewBitsIO0to7, std::int32_t fsNewSlewBits) {
  SetIOPortsRawLow((fsNewBitsIO0to7 & 255) + (fsNewSlewBits & 255) * 256);
}
void KL4MMillrun::SetIOPortsHigh(std::int32_t fsNewBitsIO0to7, std::int32_t fsNewSlewBits) {
  SetIOPortsRawHigh((fsNewBitsIO0to7 & 255) + (fsNewSlewBits & 255) * 256);
}
void KL4MMillrun::SetIOPortDirections(std::int32_t fsNewDirections,
                                      std::int32_t fsNewSlewDirections) {
  SetIOPortDirectionsRaw((fsNewDirections & 255) + (fsNewSlewDirections & 255) * 256);
}
void KL4MMillrun::SetIOPortsRaw(std::int32_t fsNewBits) {
  SendValueCommand(fsNewBits, cmd::kIOPortsRaw);
}
void KL4MMillrun::SetIOPortsRawLow(std::int32_t fsNewBits) {
  SendValueCommand(fsNewBits, cmd::kIOPortsRawLow);
}
void KL4MMillrun::SetIOPortsRawHigh(std::int32_t fsNewBits) {
  SendValueCommand(fsNewBits, cmd::kIOPortsRawHigh);
}
void KL4MMillrun::SetIOPortDirectionsRaw(std::int32_t fsNewDirections) {
  SendValueCommand(fsNewDirections, cmd::kIOPortDirections);
}

// --- reports

std::int32_t KL4MMillrun::ReportQueryOfType(std::int32_t lidWhich,
                                            std::int32_t other_types_answer) {
  // Queries the type-3 firmware dropped: it is not asked, the fixed answer stands in.
  if (IsType3()) return other_types_answer;
  return ReportNumericSingleValue(lidWhich);
}

std::int32_t KL4MMillrun::ReportCurrentSpeed() {
  if (IsType3()) {
    // Type 3 tells the speed through a snapshot of the executing queue element.
    SetReportQueueElementSnapshot(-1);
    return ReportQueueElementWordParameter();
  }
  return ReportNumericSingleValue(query::kCurrentSpeed);
}
std::int32_t KL4MMillrun::ReportCurrentStepAction() {
  return ReportQueryOfType(query::kCurrentStepAction, 0);
}
std::int32_t KL4MMillrun::ReportCurrentW() {
  return ReportCurrentLocation("W");
}
std::int32_t KL4MMillrun::ReportCurrentZ() {
  return ReportCurrentLocation("Z");
}
std::int32_t KL4MMillrun::ReportIOPorts() {
  return ReportNumericSingleValue(query::kIOPorts);
}

std::int32_t KL4MMillrun::ReportLatchedIOEvents() {
  SendImmediate(cmd::kLatchedIOEvents);
  return AnswerAsInt32("ReportLatchedIOEvents");
}

std::int32_t KL4MMillrun::ReportMotorBacklash(const std::string& strWhichMotor) {
  return ReportNumericSingleValueForMotor(strWhichMotor,
                                          IsType3() ? query::kBacklashType3 : query::kBacklash);
}
std::int32_t KL4MMillrun::ReportRampRate() {
  return ReportQueryOfType(query::kRampRate, 0);
}
std::int32_t KL4MMillrun::ReportRunRate() {
  return ReportQueryOfType(query::kRunRate, 0);
}
std::int32_t KL4MMillrun::ReportSlewSwitches() {
  return ReportNumericSingleValue(query::kSlewSwitches);
}
std::int32_t KL4MMillrun::ReportStopOKRate() {
  return ReportQueryOfType(query::kStopOKRate, 0);
}
std::int32_t KL4MMillrun::ReportPendingLocation() {
  return ReportQueryOfType(query::kPendingLocation, 0);
}
std::int32_t KL4MMillrun::ReportRequestScratchPad() {
  return ReportQueryOfType(query::kRequestScratchPad, 0);
}
std::int32_t KL4MMillrun::ReportTargetPosition(const std::string& strWhichMotor) {
  if (IsType3()) return 0;
  return ReportNumericSingleValueForMotor(strWhichMotor, query::kTargetPosition);
}
std::int32_t KL4MMillrun::ReportTargetSpeed() {
  return ReportQueryOfType(query::kTargetSpeed, 1);
}
std::int32_t KL4MMillrun::ReportTTLValues() {
  return ReportNumericSingleValue(IsType3() ? query::kTTLValuesType3 : query::kTTLValues);
}

std::int32_t KL4MMillrun::ReportKL4MXItem(std::int32_t lidItem) {
  if (!IsType3()) return 0;
  // Extended items are asked without a motor: the current selection stays.
  return ReportNumericSingleValueForMotor("", lidItem);
}
std::int32_t KL4MMillrun::ReportQueueElementID() {
  return ReportKL4MXItem(query::kQueueElementID);
}
std::int32_t KL4MMillrun::ReportQueueElementCommand() {
  return ReportKL4MXItem(query::kQueueElementCommand);
}
std::int32_t KL4MMillrun::ReportQueueElementWordParameter() {
  return ReportKL4MXItem(query::kQueueElementWordParameter);
}
std::int32_t KL4MMillrun::ReportQueueElementLongParameter1() {
  return ReportKL4MXItem(query::kQueueElementLongParameter1);
}
std::int32_t KL4MMillrun::ReportQueueElementLongParameter2() {
  return ReportKL4MXItem(query::kQueueElementLongParameter2);
}
std::int32_t KL4MMillrun::ReportQueueElementLongParameter3() {
  return ReportKL4MXItem(query::kQueueElementLongParameter3);
}
std::int32_t KL4MMillrun::ReportQueueElementLongParameter4() {
  return ReportKL4MXItem(query::kQueueElementLongParameter4);
}
std::int32_t KL4MMillrun::ReportQueueElementLongParameter5() {
  return ReportKL4MXItem(query::kQueueElementLongParameter5);
}

// --- board

void KL4MMillrun::ResetBoard() {
  ResetLine();
  CheckCopyright();
  motor_mask_.clear();  // the restarted board has no motor selected
}

void KL4MMillrun::SendSPIData(std::int32_t cDataBits, std::int32_t idCSPort, std::int32_t lData) {
  if (IsType3()) return;
  // bits 0-4 the bit count, bits 5-7 the chip-select port, the data above: 24 signed bits.
  if (lData < -8388608 || lData > 8388607) {
    Raise(kErrOverflow, "SendSPIData",
          "Overflow: SPI data " + std::to_string(lData) + " does not fit in 24 signed bits");
  }
  const std::int32_t word = (cDataBits & 31) | ((idCSPort & 7) * 32) |
                            static_cast<std::int32_t>(static_cast<std::uint32_t>(lData) << 8);
  SendValueCommand(word, cmd::kSPIData);
}

void KL4MMillrun::SetDacRaw(std::int32_t idWhichDac, std::int32_t lDacRaw) {
  if (CurrentBoardType() < 2) return;
  const std::int32_t dac = idWhichDac < 0 ? 0 : idWhichDac;
  const std::int32_t high = Checked(std::int64_t{dac} * 256, "SetDacRaw");
  SendValueCommand(high | (lDacRaw & 255), cmd::kDac);
}

void KL4MMillrun::SetDac(std::int32_t idWhichDac, double zDac) {
  double volts = zDac;
  if (!(volts >= 0)) volts = 0;  // NaN too
  if (volts > 5) volts = 5;
  SetDacRaw(idWhichDac, static_cast<std::int32_t>(std::nearbyint(volts * kDacCountsPerVolt)));
}

// --- settings

void KL4MMillrun::SetCurrentCoordinates(std::int32_t lW, std::int32_t lX, std::int32_t lY,
                                        std::int32_t lZ) {
  WaitOrTrap("SetCurrentCoordinates");
  SetRequestedLocation(lW, lX, lY, lZ);
  SendImmediate(cmd::kSetCoordinates);
}

void KL4MMillrun::SetEncoderCoordinates(std::int32_t lW, std::int32_t lX, std::int32_t lY,
                                        std::int32_t lZ) {
  SetEncoderCoordinate("W", lW);
  SetEncoderCoordinate("X", lX);
  SetEncoderCoordinate("Y", lY);
  SetEncoderCoordinate("Z", lZ);
}

void KL4MMillrun::SetInstantStopSensor(std::int32_t fsNewMode) {
  SendValueCommand(fsNewMode, cmd::kInstantStopSensor);
}

void KL4MMillrun::SetMotorBacklash(const std::string& strWhichMotor, std::int32_t lBacklash) {
  WaitOrTrap("SetMotorBacklash");
  SendMotorValueCommand(strWhichMotor, lBacklash, cmd::kBacklash);
}

void KL4MMillrun::SetPulsePolarities(std::int32_t lPulsePolarities) {
  SendValueCommand(lPulsePolarities, cmd::kPulsePolarities);
}
void KL4MMillrun::SetPulseWidth(std::int32_t lPulseWidth) {
  SendValueCommand(lPulseWidth, cmd::kPulseWidth);
}

void KL4MMillrun::SetRateScaleFactor(std::int32_t lRateScaleFactor) {
  if (IsType3()) SendValueCommand(lRateScaleFactor, cmd::kRateScaleFactor);
}

void KL4MMillrun::SetVerboseMode(std::int16_t sVerboseMode) {
  WaitOrTrap("SetVerboseMode");
  SendDirectValue(sVerboseMode, cmd::kVerbose);
  // In verbose mode every answer ends its line before the end mark; the transport then insists.
  Com().SetVerboseResponse((sVerboseMode & 1) != 0);
}

}  // namespace kova3
