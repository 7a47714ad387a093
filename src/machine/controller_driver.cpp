#include "machine/controller_driver.h"

#include <cmath>
#include <memory>

#include "common/error.h"
#include "config/parameter_set.h"
#include "machine/kl4m_millrun.h"
#include "machine/millrun_2d.h"
#include "transport/corvane_com.h"

namespace kova3 {

std::int32_t BoardKind = 0;
std::int16_t QueueCapacity = 0;
std::int16_t cQueInUse = 0;

namespace {

std::unique_ptr<KL4MMillrun> four_axis;
std::unique_ptr<Millrun2D> two_axis;

bool IsFourAxis() {
  return BoardKind == 1;
}

[[noreturn]] void NoDriver(const char* operation) {
  throw KovaError(91, std::string("ControllerDriver.") + operation,
                  "No controller driver: the controller is not connected");
}

KL4MMillrun& Four(const char* operation) {
  if (!four_axis) NoDriver(operation);
  return *four_axis;
}

Millrun2D& Two(const char* operation) {
  if (!two_axis) NoDriver(operation);
  return *two_axis;
}

MillrunDriver& Either(const char* operation) {
  if (IsFourAxis()) return Four(operation);
  return Two(operation);
}

// The run engine counts the elements still queued from the free places the board reports.
void RefreshQueueInUse() {
  const std::int32_t in_use =
      std::int32_t{QueueCapacity} - Either("LastQueueCount").LastQueueCount();
  cQueInUse = static_cast<std::int16_t>(in_use < -32768 ? -32768 : in_use > 32767 ? 32767 : in_use);
}

}  // namespace

// --- creation

void CreateControllerDriver(CorvaneCom& transport) {
  ReleaseControllerDriver();
  if (IsFourAxis()) {
    four_axis = std::make_unique<KL4MMillrun>();
    four_axis->SetCorvaneRef(&transport);
  } else {
    two_axis = std::make_unique<Millrun2D>();
    two_axis->SetCorvaneRef(&transport);
    // The two-axis driver identifies only on request; its current DAC depends on the board.
    two_axis->ReportCopyRightText();
  }
  // Queued commands return once the board has taken them; the run engine does its own waiting.
  SetAutoWaitOnMotionComplete(false);
}

void ReleaseControllerDriver() {
  four_axis.reset();
  two_axis.reset();
}

bool HaveControllerDriver() {
  return four_axis != nullptr || two_axis != nullptr;
}
KL4MMillrun* FourAxisDriver() {
  return four_axis.get();
}
Millrun2D* TwoAxisDriver() {
  return two_axis.get();
}

// --- motion and queue

void GoToCurrentRequestedLocation() {
  if (IsFourAxis()) {
    Four("GoToCurrentRequestedLocation").GoToCurrentRequestedLocation();
  } else {
    Two("GoToCurrentRequestedLocation").GoToCurrentRequestedLocation();
  }
  RefreshQueueInUse();
}

std::int32_t IdleWait(std::int32_t lMaxWait) {
  const std::int32_t result = Either("IdleWait").IdleWait(lMaxWait);
  RefreshQueueInUse();
  return result;
}

std::int32_t PollQueue(std::int32_t lMaxWait) {
  const std::int32_t result = Either("IdleWait").IdleWait(lMaxWait, false);
  RefreshQueueInUse();
  return result;
}

std::int32_t LastQueueCount() {
  return Either("LastQueueCount").LastQueueCount();
}

void PauseMotors() {
  if (IsFourAxis()) {
    Four("PauseMotors").PauseMotors();
  } else {
    Two("PauseMotors").PauseMotors();
  }
}

void ResumeMotors() {
  if (IsFourAxis()) {
    Four("ResumeMotors").ResumeMotors();
  } else {
    Two("ResumeMotors").RequestMotorRestart();
  }
}

void StopMotors() {
  if (IsFourAxis()) {
    Four("StopMotors").StopMotors();
  } else {
    Two("StopMotors").StopMotors();
  }
}

void ResetBoard() {
  if (IsFourAxis()) {
    Four("ResetBoard").ResetBoard();
    return;
  }
  Millrun2D& two = Two("ResetBoard");
  // The two-axis board steps in 16, 8, 4, 2 or 1 microsteps and is told the divisor of 16.
  Params().MicroStepsPerStep = TwoAxisMicroSteps(Params().MicroStepsPerStep);
  const std::int16_t msps = Params().MicroStepsPerStep;
  const double size = std::nearbyint(16.0 / static_cast<double>(msps < 1 ? 1 : msps));
  two.ResetBoard(static_cast<std::int16_t>(size));
  two.SetCurrentWhenMotorInMotion("B", static_cast<double>(Params().MotorCurrentMA) / 1000.0);
}

void SelectMotor(const std::string& strWhichMotor) {
  Either("SelectMotor").SelectMotor(strWhichMotor);
}

void SetAddressMode(bool fIsAbsolute) {
  Either("SetAddressMode").SetAddressMode(fIsAbsolute);
}

void SetAutoWaitOnMotionComplete(bool fNewAutoComplete) {
  Either("AutoWaitOnMotionComplete").SetAutoWaitOnMotionComplete(fNewAutoComplete);
}

void SetRequestedBinaryDeltaLocation(std::int32_t lDelta, std::int32_t lidWhich) {
  if (IsFourAxis()) {
    Four("SetRequestedBinaryDeltaLocation").SetRequestedBinaryDeltaLocation(lDelta, lidWhich);
    return;
  }
  // The two-axis board has no binary form: axis 1 is X, every other axis Y, as a requested
  // location (relative once the address mode is relative).
  Millrun2D& two = Two("SetRequestedBinaryDeltaLocation");
  if (lidWhich == 1) {
    two.SetRequestedXLocation(lDelta);
  } else {
    two.SetRequestedYLocation(lDelta);
  }
}

void SetRunRate(std::int32_t lRunRate) {
  if (IsFourAxis()) {
    Four("SetRunRate").SetRunRate(lRunRate);
  } else {
    Two("SetRunRate").SetRunRate(lRunRate);
  }
}

void SetStopOKRate(std::int32_t lStopOKRate) {
  if (IsFourAxis()) {
    Four("SetStopOKRate").SetStopOKRate(lStopOKRate);
  } else {
    Two("SetStopOKRate").SetStopOKRate(lStopOKRate);
  }
}

void SetRampRate(std::int32_t lRampRate) {
  if (IsFourAxis()) {
    Four("SetRampRate").SetRampRate(lRampRate);
  } else {
    Two("SetRampRate").SetRampRate(lRampRate);
  }
}

// --- inputs

std::int32_t ReportLimitSwitches() {
  if (IsFourAxis()) return Four("ReportLimitSwitches").ReportLimitSwitches();
  // The two-axis board has four limit inputs; the upper four of the word read as open.
  return Two("ReportLimitSwitches").ReportLimitSwitches() | 0xF0;
}

std::int32_t ReportLatchedData() {
  if (IsFourAxis()) return Four("ReportLatchedData").ReportLatchedData();
  // On the two-axis board the abort input latches bit 4; callers test the four-axis word.
  return (Two("ReportLatchedData").ReportLatchedData() & 0x10) != 0 ? 1023 : 0;
}

std::int32_t ReportSlewSwitches() {
  if (IsFourAxis()) return Four("ReportSlewSwitches").ReportSlewSwitches();
  // The operator switches sit on the two-axis board's TTL inputs 0 to 3.
  return Two("ReportSlewSwitches").ReportTTLValues() & 15;
}

std::int32_t ReportNumericSingleValue(std::int32_t lidWhich) {
  return Either("ReportNumericSingleValue").ReportNumericSingleValue(lidWhich);
}

std::int32_t ReportPulsePolarities() {
  if (!IsFourAxis()) {
    Two("ReportPulsePolarities");
    return 0;  // the two-axis board's polarities are fixed
  }
  KL4MMillrun& four = Four("ReportPulsePolarities");
  return four.ReportNumericSingleValue(four.BoardType() == 3 ? 8 : -17);
}

// --- outputs and settings

std::int32_t TwoAxisRelayWord(std::int32_t fsNewBits) {
  // Lamp outputs 0 to 4 of the four-axis board and the two-axis relays that drive the same lamps.
  static constexpr std::int32_t kRelayForBit[] = {0x4000, 0x2000, 0x8000, 0x0800, 0x0400};
  std::int32_t word = 0;
  for (int bit = 0; bit < 5; ++bit) {
    if ((fsNewBits & (1 << bit)) != 0) word |= kRelayForBit[bit];
  }
  return word;
}

void SetIOPorts(std::int32_t fsNewBits) {
  if (IsFourAxis()) {
    Four("SetIOPorts").SetIOPorts(fsNewBits, 0);
  } else {
    Two("SetIOPorts").RelaySet(TwoAxisRelayWord(fsNewBits));
  }
}

void SetIOPortDirections() {
  if (IsFourAxis()) {
    Four("SetIOPortDirections").SetIOPortDirections(255, 0);
  } else {
    Two("SetIOPortDirections").SetIOConfig(0x6000);
  }
}

void SetPulsePolarities(std::int32_t lPulsePolarities) {
  if (IsFourAxis()) {
    Four("SetPulsePolarities").SetPulsePolarities(lPulsePolarities);
  } else {
    Two("SetPulsePolarities");
  }
}

// --- board configuration

std::int32_t HighWord(std::int32_t a, std::int32_t n) {
  if (n <= 0) return a;
  if (n >= 32) return 0;
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) >> n);
}

std::string ReportBoardSerialNumber() {
  const std::int32_t a = ReportNumericSingleValue(16418);
  const std::int32_t h = HighWord(a, 16);
  // A letter in the upper half names the production series.
  const std::string prefix =
      (h >= 65 && h <= 90) ? std::string(1, static_cast<char>(h)) : std::to_string(h) + "-";
  return prefix + std::to_string(a & 0xFFFF);
}

std::string ReportMotorParameter27() {
  CorvaneCom* com = Either("ReportMotorParameter27").CorvaneRef();
  if (com == nullptr) NoDriver("ReportMotorParameter27");
  com->StringWriteCommandSequence("X-27?");
  const std::string response = com->LastResponse();
  const std::string marker = ",-27\r";
  const std::size_t at = response.find(marker);
  if (at == std::string::npos) return "";
  std::string rest = response.substr(at + marker.size());
  const std::size_t cr = rest.find('\r');
  if (cr != std::string::npos) rest.resize(cr);
  std::string text;
  for (const char c : rest) {
    if (c != '\r' && c != '\n' && c != '*') text.push_back(c);
  }
  return text;
}

std::string ReportBoardConfiguration() {
  CorvaneCom* com = Either("ReportBoardConfiguration").CorvaneRef();
  if (com == nullptr) NoDriver("ReportBoardConfiguration");
  // EEPROM elements 32 to 36, read through the EEPROM query offset 16384.
  com->StringWriteCommandSequence("X");
  const std::int32_t type = ReportNumericSingleValue(16416);
  std::string text = "Board Type=" + std::to_string(type) + ", SN=" + ReportBoardSerialNumber();
  text += "-" + std::to_string(ReportNumericSingleValue(16417));
  text += ", Flags=" + std::to_string(ReportNumericSingleValue(16420));
  const std::string p = ReportMotorParameter27();
  if (!p.empty()) text += " <" + p + ">";
  text += ", MRef=" + std::to_string(ReportNumericSingleValue(16419));
  return text;
}

}  // namespace kova3
