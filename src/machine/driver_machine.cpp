/*
 * DriverMachine forwards the operations that read the same on both firmwares straight to its
 * MillrunDriver reference and builds the board configuration line for the log.
 * ReportBoardConfiguration chains several numeric queries and one raw "X-27?" exchange. All the
 * raw exchanges reach the transport through Com(), which raises an error instead of handing back a
 * missing connection.
 */
#include "machine/driver_machine.h"

#include "common/error.h"
#include "machine/millrun_driver.h"
#include "transport/corvane_com.h"

namespace kova3 {

// Shifting a 32-bit value by 32 or more is undefined in C++, so those shifts return 0 here.
// Example: a = -1, n = 16 gives 65535.
std::int32_t HighWord(std::int32_t a, std::int32_t n) {
  if (n <= 0) return a;
  if (n >= 32) return 0;
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) >> n);
}

std::int32_t DriverMachine::LastQueueCount() const {
  return driver_.LastQueueCount();
}
void DriverMachine::PauseMotors() {
  driver_.PauseMotors();
}
void DriverMachine::ResumeMotors() {
  driver_.ResumeMotors();
}
void DriverMachine::StopMotors() {
  driver_.StopMotors();
}
void DriverMachine::SelectMotor(const std::string& strWhichMotor) {
  driver_.SelectMotor(strWhichMotor);
}
void DriverMachine::SetAddressMode(bool fIsAbsolute) {
  driver_.SetAddressMode(fIsAbsolute);
}
void DriverMachine::SetRunRate(std::int32_t lRunRate) {
  driver_.SetRunRate(lRunRate);
}
void DriverMachine::SetStopOKRate(std::int32_t lStopOKRate) {
  driver_.SetStopOKRate(lStopOKRate);
}
void DriverMachine::SetRampRate(std::int32_t lRampRate) {
  driver_.SetRampRate(lRampRate);
}
std::int32_t DriverMachine::ReportNumericSingleValue(std::int32_t lidWhich) {
  return driver_.ReportNumericSingleValue(lidWhich);
}

bool DriverMachine::LastReadHadValue() const {
  return driver_.LastAnswerHadValue();
}

void DriverMachine::StopAutoWait() {
  driver_.SetAutoWaitOnMotionComplete(false);
}
void DriverMachine::QueueGo() {
  driver_.GoToCurrentRequestedLocation();
}
std::int32_t DriverMachine::Poll(std::int32_t lMaxWait, bool fWaitForRoom) {
  return driver_.IdleWait(lMaxWait, fWaitForRoom);
}

// Raising KovaError 91 here means callers never get a null transport.
CorvaneCom& DriverMachine::Com() const {
  CorvaneCom* com = driver_.CorvaneRef();
  if (com == nullptr) {
    throw KovaError(91, "Machine.CorvaneRef", "The machine has no connection to the transport");
  }
  return *com;
}

// Example: a = 0x00410123 gives h = 65 and "A291"; h = 3 gives "3-291". The unsigned shift keeps h
// in 0 to 65535 even for negative a.
std::string DriverMachine::ReportBoardSerialNumber() {
  const std::int32_t a = ReportNumericSingleValue(16418);
  const std::int32_t h = HighWord(a, 16);
  // A letter in the upper half names the production series.
  const std::string prefix =
      (h >= 65 && h <= 90) ? std::string(1, static_cast<char>(h)) : std::to_string(h) + "-";
  return prefix + std::to_string(a & 0xFFFF);
}

// Returns the text between the ",-27\r" marker and the next CR, with '*' and LF removed.
// "...,-27\r1200*\r" gives "1200"; a response without the marker gives "".
std::string DriverMachine::ReportMotorParameter27() {
  CorvaneCom& com = Com();
  com.StringWriteCommandSequence("X-27?");
  const std::string response = com.LastResponse();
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

std::string DriverMachine::ReportBoardConfiguration() {
  CorvaneCom& com = Com();
  // EEPROM elements 32 to 36, read through the EEPROM query offset 16384.
  com.StringWriteCommandSequence("X");
  const std::int32_t type = ReportNumericSingleValue(16416);
  // The serial-number query runs before element 16417, which becomes its "-n" suffix.
  std::string text = "Board Type=" + std::to_string(type) + ", SN=" + ReportBoardSerialNumber();
  text += "-" + std::to_string(ReportNumericSingleValue(16417));
  text += ", Flags=" + std::to_string(ReportNumericSingleValue(16420));
  const std::string p = ReportMotorParameter27();
  // A board that does not answer parameter 27 leaves out the whole " <p>" part.
  if (!p.empty()) text += " <" + p + ">";
  text += ", MRef=" + std::to_string(ReportNumericSingleValue(16419));
  return text;
}

}  // namespace kova3
