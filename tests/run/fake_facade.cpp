// The machine facade of controller/controller_driver.h, scripted (see fake_facade.h).
#include "fake_facade.h"

#include "machine/controller_driver.h"

namespace kova3 {

std::int32_t BoardKind = 1;
std::int16_t QueueCapacity = 0;
std::int16_t cQueInUse = 0;

namespace {

using testing::Fake;

void Record(const std::string& call) {
  Fake().calls.push_back(call);
  if (Fake().onCall) Fake().onCall(call);
}

std::string Num(std::int32_t v) {
  return std::to_string(v);
}

void RefreshQueueCount() {
  cQueInUse = static_cast<std::int16_t>(QueueCapacity - Fake().lastQueueCount);
}

}  // namespace

void CreateControllerDriver(CorvaneCom&) {}
void ReleaseControllerDriver() {}
bool HaveControllerDriver() {
  return true;
}
KL4MMillrun* FourAxisDriver() {
  return nullptr;
}
Millrun2D* TwoAxisDriver() {
  return nullptr;
}

void GoToCurrentRequestedLocation() {
  Record("G");
  RefreshQueueCount();
}
// The scripted answer of a poll, recorded under the facade operation's name.
std::int32_t ScriptedPoll(const std::string& call) {
  std::int32_t r = 0;
  if (Fake().reportsPause && Fake().paused) {
    r = 3;
  } else if (!Fake().idleWaitResults.empty()) {
    r = Fake().idleWaitResults.front();
    Fake().idleWaitResults.pop_front();
  } else {
    Fake().lastQueueCount = Fake().capacity;
  }
  Record(call + "=" + Num(r));
  RefreshQueueCount();
  return r;
}
std::int32_t IdleWait(std::int32_t lMaxWait) {
  return ScriptedPoll("IdleWait(" + Num(lMaxWait) + ")");
}
// The wait loop's paced single poll: the same scripted answers.
std::int32_t PollQueue(std::int32_t lMaxWait) {
  return ScriptedPoll("PollQueue(" + Num(lMaxWait) + ")");
}
std::int32_t LastQueueCount() {
  return Fake().lastQueueCount;
}
void PauseMotors() {
  Fake().paused = true;
  Record("PauseMotors");
}
void ResumeMotors() {
  Fake().paused = false;
  Record("ResumeMotors");
}
void StopMotors() {
  Record("StopMotors");
}
void ResetBoard() {
  Record("ResetBoard");
  Fake().lastQueueCount = Fake().capacity;
}
void SelectMotor(const std::string& m) {
  Record("SelectMotor(" + m + ")");
}
void SetAddressMode(bool abs) {
  Record(std::string("SetAddressMode(") + (abs ? "1" : "0") + ")");
}
void SetAutoWaitOnMotionComplete(bool) {}
void SetRequestedBinaryDeltaLocation(std::int32_t lDelta, std::int32_t lidWhich) {
  Record(std::string(lidWhich == 1 ? "X" : "Y") + Num(lDelta));
}
void SetRunRate(std::int32_t r) {
  Record("R" + Num(r));
}
void SetStopOKRate(std::int32_t r) {
  Record("SetStopOKRate(" + Num(r) + ")");
}
void SetRampRate(std::int32_t r) {
  Record("SetRampRate(" + Num(r) + ")");
}
// The value read is the one before the hook runs, so a hook can script the next read.
std::int32_t ReportLimitSwitches() {
  const std::int32_t v = Fake().limits;
  Record("ReportLimitSwitches");
  return v;
}
std::int32_t ReportLatchedData() {
  const std::int32_t v = Fake().latched;
  Record("ReportLatchedData");
  return v;
}
std::int32_t ReportSlewSwitches() {
  const std::int32_t v = Fake().slew;
  Record("ReportSlewSwitches");
  return v;
}
std::int32_t ReportNumericSingleValue(std::int32_t) {
  return 0;
}
std::int32_t ReportPulsePolarities() {
  Record("ReportPulsePolarities");
  return Fake().pulsePolarities;
}
void SetIOPorts(std::int32_t bits) {
  Record("SetIOPorts(" + Num(bits) + ")");
}
void SetIOPortDirections() {
  Record("SetIOPortDirections");
}
void SetPulsePolarities(std::int32_t v) {
  Record("SetPulsePolarities(" + Num(v) + ")");
}
std::string ReportBoardConfiguration() {
  return {};
}
std::string ReportBoardSerialNumber() {
  return {};
}
std::string ReportMotorParameter27() {
  return {};
}
std::int32_t HighWord(std::int32_t a, std::int32_t) {
  return a;
}
std::int32_t TwoAxisRelayWord(std::int32_t bits) {
  return bits;
}

}  // namespace kova3

namespace kova3::testing {

FakeFacade& Fake() {
  static FakeFacade fake;
  return fake;
}

std::vector<std::string> FakeFacade::MotionCalls() const {
  std::vector<std::string> out;
  for (const std::string& c : calls) {
    const bool figure = c.size() > 1 && (c[1] == '-' || (c[1] >= '0' && c[1] <= '9'));
    if (c == "G" || (figure && (c[0] == 'R' || c[0] == 'X' || c[0] == 'Y'))) out.push_back(c);
  }
  return out;
}

}  // namespace kova3::testing
