/*
 * Two-axis controller driver that runs the operations both firmwares share through MillrunDriver
 * with kProfile's command table. It adds its own letters and queries for arcs, motor currents,
 * backlash, verbose mode, winding mode and the queue-element reports. CheckCopyright identifies
 * the board and sets the DAC scale that CalculateDacFromMotorCurrent reads, so motor currents are
 * converted with the scale of the board identified last. ResetBoard restarts the board, identifies
 * it again and empties the motor mask cache.
 */
#include "machine/two_axis/millrun_2d.h"

#include <cmath>

#include "transport/corvane_com.h"

namespace kova3 {
namespace {

// Mask bit of each letter in motor_letters "XYB": X is 1, Y is 2, and B is 3, which is X|Y and the
// same as all_motors_mask.
constexpr std::int32_t kMotorBits[] = {1, 2, 3};

// IdentifyFirmware tries these names in order and returns the board type of the first match.
// CheckCopyright treats type 1 apart from every other type.
constexpr FirmwareName kFirmwares[] = {{"dsPicMillrun2D", 1}, {"TZ2K20Millrun", 2}};

// Letters in long_commands are answered only after a motion wait. The extended-command letters in
// the table are sent only where SendsExtendedCommands is true.
constexpr DriverProfile kProfile{
    .class_name = "Millrun2D",
    .firmwares = kFirmwares,
    .long_commands = "ACDEGKMPU",
    .motor_letters = "XYB",  // "B": both
    .motor_bits = kMotorBits,
    .all_motors_mask = 3,
    .motor_select_cmd = "B",
    .fully_stopped_source = "Millrun2D.IdleWaitForFullyStopped",
    .commands = {.go = "G",
                 .pause = "q",
                 .resume = "r",
                 .stop = "Q",
                 .run_rate = "R",
                 .stop_ok_rate = "K",
                 .ramp_rate = "P",
                 .limit_enables = "T",
                 .latched = "L",
                 .relay_set = "D",
                 .relay_open = "U",
                 .relay_close = "C",
                 .eeprom = "e",
                 .eeprom_reset = "987654321e",
                 .eeprom_save = "123456789e",
                 .multi_vector = "M",
                 .pause_now = "p",
                 .queued_rate = "k",
                 .encoder = "#",
                 .a_to_d = "a",
                 .baud = "b",
                 .io_config = "t",
                 .next_element_id = "n",
                 .snapshot = "E",
                 .current_location = -1,
                 .io_config_query = -13,
                 .limit_switches = 5,
                 .encoder_location = -11},
};

// The letters and query numbers only this firmware has (the shared ones are in kProfile's table).
namespace cmd {
// Each angle letter takes millionths of a degree, so 90 degrees is sent as 90000000.
constexpr const char* kArcBeginAngle = "S";  // millionths of a degree
constexpr const char* kArcDeltaAngle = "d";
constexpr const char* kArcSteps = "c";
constexpr const char* kArc = "A";              // queued
constexpr const char* kCurrentIdle = "W";      // DAC counts, per motor
constexpr const char* kCurrentInMotion = "H";  // DAC counts, per motor
// Sent through SendQueuedCommand, so it is queued behind earlier motions instead of acting at
// once.
constexpr const char* kSetCoordinates = "=";   // queued on this firmware
constexpr const char* kBacklash = "F";
constexpr const char* kVerbose = "V";
constexpr const char* kWindingUpdateMode = "O";
}  // namespace cmd
namespace query {
constexpr std::int32_t kMaxRate = -20;
constexpr std::int32_t kMicrostepSize = -14;
constexpr std::int32_t kBacklash = -18;
// The queue-element queries report the element that SetReportQueueElementSnapshot chose.
constexpr std::int32_t kQueueElementCurrentExecutionID = -2;
constexpr std::int32_t kQueueElementID = -3;
constexpr std::int32_t kQueueElementCommand = -4;
constexpr std::int32_t kQueueElementWordParameter = -5;
constexpr std::int32_t kQueueElementLongParameter1 = -6;
constexpr std::int32_t kQueueElementLongParameter2 = -7;
constexpr std::int32_t kQueueElementLongParameter3 = -8;
constexpr std::int32_t kTTLValues = 6;
}  // namespace query

}  // namespace

// kProfile has static storage, so the profile reference the base keeps stays valid for the whole
// life of the driver.
Millrun2D::Millrun2D() : MillrunDriver(kProfile) {}

// --- identity

void Millrun2D::CheckCopyright() {
  board_type_ = IdentifyFirmware();
  Com().FirmwareVersionFromCopyright();  // read, but no release of this firmware differs
  // The current DAC of the first board takes 0.01 A steps up to 1 A; the second 0.001 A steps
  // up to 2.6 A.
  if (board_type_ == 1) {
    // Type 1: 0.5 A gives 50 counts, and the maximum of 100 counts is 1 A. Type 2: 0.5 A gives 500
    // counts, and the maximum of 2600 counts is 2.6 A.
    dac_counts_per_ampere_ = 100.0;
    dac_maximum_ = 100.0;
  } else {
    dac_counts_per_ampere_ = 1000.0;
    dac_maximum_ = 2600.0;
  }
}

std::string Millrun2D::ReportCopyRightText() {
  CheckCopyright();
  return Com().Copyright();
}

std::string Millrun2D::ReportFirmwareVersion() {
  CheckCopyright();
  return Com().FirmwareVersionFromCopyright();
}

// If the reply carries no value, the result is the value of an earlier reply; LastAnswerHadValue
// shows when this has happened.
std::int32_t Millrun2D::MaxRate() {
  return ReportNumericSingleValue(query::kMaxRate);
}

// --- wait responses

std::string Millrun2D::PackedLastResponse() {
  // The two-axis firmware always answers in full: nothing to complete.
  return LastResponseWithoutLineEnds();
}

// Quotes the transport's raw last reply, line ends included, not the packed text.
std::string Millrun2D::FailedPollMessage(const std::string& packed) const {
  (void)packed;  // this driver quotes the reply as it came
  return "Failed idle synch with board -- expected 'I', 'P', 'G', 'D' or 'A', saw " +
         Com().LastResponse();
}

std::string Millrun2D::BadReplyMessage() const {
  return "Failed idle synch with board -- expected 'Ix*', 'Px*', 'Sx', 'Gx*', 'Dx*' or 'Ax*', "
         "saw " +
         Com().LastResponse();
}

// --- arcs

void Millrun2D::DrawArc(std::int32_t lRadius, std::int32_t lBeginAngleInMicroDegrees,
                        std::int32_t lDeltaAngleInMicroDegrees, std::int32_t cSteps) {
  // The begin angle, delta angle and step count go out as direct values first. The radius goes out
  // last with the queued arc command, so all the arc's parameters are already set when the board
  // queues it.
  SendDirectValue(lBeginAngleInMicroDegrees, cmd::kArcBeginAngle);
  SendDirectValue(lDeltaAngleInMicroDegrees, cmd::kArcDeltaAngle);
  SendDirectValue(cSteps, cmd::kArcSteps);
  SendValueThenQueued(lRadius, cmd::kArc);
}

void Millrun2D::DrawArcD(std::int32_t lRadius, double zBeginAngleInDegrees,
                         double zDeltaAngleInDegrees, std::int32_t cSteps) {
  // Both angles are rounded before DrawArc sends anything, so an angle beyond about ±2147.48
  // degrees raises an overflow naming DrawArcD with nothing sent. Example: 12.5 degrees becomes
  // 12500000.
  const std::int32_t begin = CheckedRound(zBeginAngleInDegrees * 1000000.0, "DrawArcD");
  const std::int32_t delta = CheckedRound(zDeltaAngleInDegrees * 1000000.0, "DrawArcD");
  DrawArc(lRadius, begin, delta, cSteps);
}

// --- motion

void Millrun2D::GoToLocation(std::int32_t lX, std::int32_t lY) {
  // X is sent before Y. LocationLetter picks upper case for absolute and lower case for relative
  // addressing, then the go command queues the move.
  SetRequestedLocation(lX, lY);
  GoToCurrentRequestedLocation();
}

void Millrun2D::GoToLocationWithVectorLength(std::int32_t lX, std::int32_t lY,
                                             std::int32_t lVectorLength) {
  SetRequestedLocation(lX, lY);
  GoToCurrentRequestedLocationWithVectorLength(lVectorLength);
}

void Millrun2D::SetRequestedLocation(std::int32_t lX, std::int32_t lY) {
  SetRequestedXLocation(lX);
  SetRequestedYLocation(lY);
}

// --- pause, restart, stop

void Millrun2D::PauseNow(std::int32_t lPauseInMicroseconds) {
  // Sends the pause_now letter without the "-" that QueuePause adds, so the board pauses at once
  // rather than queueing the pause.
  SendValueCommand(lPauseInMicroseconds, std::string(kProfile.commands.pause_now));
}

// The Request methods map onto the immediate pause, stop and resume letters.
void Millrun2D::RequestMotorPause() {
  PauseMotors();
}
void Millrun2D::RequestMotorQuit() {
  StopMotors();
}
void Millrun2D::RequestMotorRestart() {
  ResumeMotors();
}

// --- outputs

void Millrun2D::QueueSetIOPorts(std::int32_t lRelayBits) {
  // The QueueSetIOPorts methods use the queued "-" relay variants. The SetIOPorts methods below
  // act at once and discard the transport's status.
  QueueRelaySet(lRelayBits);
}
void Millrun2D::QueueSetIOPortsLow(std::int32_t lRelayBits) {
  QueueRelayOpen(lRelayBits);
}
void Millrun2D::QueueSetIOPortsHigh(std::int32_t lRelayBits) {
  QueueRelayClose(lRelayBits);
}

void Millrun2D::SetIOPorts(std::int32_t lRelayBits) {
  RelaySet(lRelayBits);
}
void Millrun2D::SetIOPortsLow(std::int32_t lRelayBits) {
  RelayOpen(lRelayBits);
}
void Millrun2D::SetIOPortsHigh(std::int32_t lRelayBits) {
  RelayClose(lRelayBits);
}

// --- reports

std::int16_t Millrun2D::ReportShortValue(std::int32_t lidWhich) {
  // Example: an answer of 40000 raises an overflow, and -32768 passes. The error names
  // ReportNumericSingleValue as its operation.
  const std::int32_t v = ReportNumericSingleValue(lidWhich);
  if (v < -32768 || v > 32767) {
    Raise(kErrOverflow, "ReportNumericSingleValue",
          "Overflow: " + std::to_string(v) + " does not fit in a 16-bit queue value");
  }
  return static_cast<std::int16_t>(v);
}

std::int32_t Millrun2D::ReportMicrostepSize() {
  return ReportNumericSingleValue(query::kMicrostepSize);
}
std::int32_t Millrun2D::ReportMotorBacklash(const std::string& strWhichMotor) {
  return ReportNumericSingleValueForMotor(strWhichMotor, query::kBacklash);
}
// These element fields come back as 16-bit values through ReportShortValue. The long parameters
// below stay 32-bit.
std::int16_t Millrun2D::ReportQueueElementCurrentExecutionID() {
  return ReportShortValue(query::kQueueElementCurrentExecutionID);
}
std::int16_t Millrun2D::ReportQueueElementID() {
  return ReportShortValue(query::kQueueElementID);
}
std::int16_t Millrun2D::ReportQueueElementCommand() {
  return ReportShortValue(query::kQueueElementCommand);
}
std::int16_t Millrun2D::ReportQueueElementWordParameter() {
  return ReportShortValue(query::kQueueElementWordParameter);
}
std::int32_t Millrun2D::ReportQueueElementLongParameter1() {
  return ReportNumericSingleValue(query::kQueueElementLongParameter1);
}
std::int32_t Millrun2D::ReportQueueElementLongParameter2() {
  return ReportNumericSingleValue(query::kQueueElementLongParameter2);
}
std::int32_t Millrun2D::ReportQueueElementLongParameter3() {
  return ReportNumericSingleValue(query::kQueueElementLongParameter3);
}
std::int32_t Millrun2D::ReportTTLValues() {
  return ReportNumericSingleValue(query::kTTLValues);
}

// --- board

void Millrun2D::ResetBoard(std::int16_t sMicrostepSize) {
  // The board takes the microstep size as the number that precedes "!".
  SelectThisBoard();
  // The microstep size goes out before ResetLine sends "!". If the board does not answer within
  // 400 ms, ResetLine reopens the port.
  Com().StringWriteData(sMicrostepSize);
  ResetLine();
  CheckCopyright();
  // Emptying the mask cache makes the next SelectMotor send the motor mask again instead of
  // relying on the cached one.
  motor_mask_.clear();
}

// Example for type 2: 0 A, a negative current or NaN gives 0; 0.0004 A gives 0.4 counts, raised to
// 1; 3 A gives 3000 counts, clamped to 2600.
std::int16_t Millrun2D::CalculateDacFromMotorCurrent(double zCurrent) const {
  if (!(zCurrent > 0)) return 0;  // no current, and NaN
  double v = zCurrent * dac_counts_per_ampere_;
  if (v > dac_maximum_) {
    v = dac_maximum_;
  } else if (v < 1) {
    v = 1;  // the smallest current the DAC can give rather than none
  }
  const double r = std::nearbyint(v);
  if (!(r >= -32768.0 && r <= 32767.0)) return 0;
  return static_cast<std::int16_t>(r);
}

void Millrun2D::SendMotorCurrent(const std::string& strWhichMotor, double zCurrent,
                                 const std::string& strCmd) {
  // The 16-bit count is widened to the 32-bit value that SendMotorValueCommand sends after the
  // motor selection.
  SendMotorValueCommand(strWhichMotor, CalculateDacFromMotorCurrent(zCurrent), strCmd);
}

void Millrun2D::SetCurrentWhenMotorIdle(const std::string& strWhichMotor, double zCurrent) {
  SendMotorCurrent(strWhichMotor, zCurrent, cmd::kCurrentIdle);
}

void Millrun2D::SetCurrentWhenMotorInMotion(const std::string& strWhichMotor, double zCurrent) {
  SendMotorCurrent(strWhichMotor, zCurrent, cmd::kCurrentInMotion);
}

// --- settings

void Millrun2D::SetCurrentCoordinates(std::int32_t lX, std::int32_t lY) {
  // On this firmware "=" is queued: it takes effect when the motion before it has ended, so no
  // pre-test is needed.
  SetRequestedLocation(lX, lY);
  // The X and Y locations are sent with the address-mode letters, then "=" adopts them as the
  // current coordinates.
  SendQueuedCommand(cmd::kSetCoordinates);
}

void Millrun2D::SetEncoderCoordinates(std::int32_t lX, std::int32_t lY) {
  // Each axis is a separate encoder command for the selected motor. Nothing is sent when
  // SendsExtendedCommands is false.
  SetEncoderCoordinate("X", lX);
  SetEncoderCoordinate("Y", lY);
}

void Millrun2D::SetMotorBacklash(const std::string& strWhichMotor, std::int32_t lBacklash) {
  SendMotorValueCommand(strWhichMotor, lBacklash, cmd::kBacklash);
}

void Millrun2D::SetVerboseMode(std::int16_t sVerboseMode) {
  // The transport's verbose reading follows bit 0 of the mode and is switched only after the board
  // has been sent the value. Mode 3 turns it on, and mode 2 turns it off.
  SendDirectValue(sVerboseMode, cmd::kVerbose);
  Com().SetVerboseResponse((sVerboseMode & 1) != 0);
}

void Millrun2D::SetWindingUpdateMode(const std::string& strWhichMotor, std::int32_t lUpdateMode) {
  // The update mode goes out as a value command for the selected motor or motors.
  SendMotorValueCommand(strWhichMotor, lUpdateMode, cmd::kWindingUpdateMode);
}

}  // namespace kova3
