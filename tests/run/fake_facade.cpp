// The machine of machine/machine.h, scripted (see fake_facade.h).
#include "fake_facade.h"

#include "config/parameter_set.h"
#include "machine/two_axis/millrun_2d.h"

namespace kova3::testing {
namespace {

// Appends the text to Fake().calls before the hook runs, so a hook already finds its own call at
// the end of the list. A hook that throws leaves the call recorded and the exception leaves the
// machine method that called Record.
void Record(const std::string& call) {
  Fake().calls.push_back(call);
  if (Fake().onCall) Fake().onCall(call);
}

// Plain decimal text for the call records, with a leading minus for negative values: -2737 gives
// "-2737".
std::string Num(std::int32_t v) {
  return std::to_string(v);
}

}  // namespace

// A function-local static, so one FakeFacade is shared by every caller in the process. Its Reset
// puts all fields, scripts and the hook back to their defaults.
FakeFacade& Fake() {
  static FakeFacade fake;
  return fake;
}

// A single machine instance is shared in the same way as Fake(). It holds no script of its own and
// reads Fake() on each call.
FakeMachine& TheFakeMachine() {
  static FakeMachine machine;
  return machine;
}

std::vector<std::string> FakeFacade::MotionCalls() const {
  std::vector<std::string> out;
  for (const std::string& c : calls) {
    // The second character must be a digit or a minus sign. So "R-2737", "X0" and "Y15" count as
    // motion calls, while "ResetBoard", "ResumeMotors" and "ReportLatchedData" do not.
    const bool figure = c.size() > 1 && (c[1] == '-' || (c[1] >= '0' && c[1] <= '9'));
    if (c == "G" || (figure && (c[0] == 'R' || c[0] == 'X' || c[0] == 'Y'))) out.push_back(c);
  }
  return out;
}

std::int32_t FakeMachine::Kind() const {
  return Fake().kind;
}
std::int16_t FakeMachine::SupportedMicroSteps(std::int16_t requested) const {
  // A four-axis board accepts any requested value; every other kind goes through
  // TwoAxisMicroSteps.
  return Fake().kind == kFourAxisBoard ? requested : TwoAxisMicroSteps(requested);
}
void FakeMachine::QueueGo() {
  Record("G");
}
// The scripted answer of a poll, recorded under the operation's name: "IdleWait(250)=0", or
// "PollQueue(250)=0" for the wait loop's paced single poll.
std::int32_t FakeMachine::Poll(std::int32_t lMaxWait, bool fWaitForRoom) {
  // The paused answer 3 takes precedence and consumes no script entry. After it come the scripted
  // results in order. Once the script is empty, the poll answers 0 and refills the queue count.
  // With a script of {5} and capacity 15, the first poll returns 5 and the second returns 0 with
  // lastQueueCount at 15.
  std::int32_t r = 0;
  if (Fake().reportsPause && Fake().paused) {
    r = 3;
  } else if (!Fake().idleWaitResults.empty()) {
    r = Fake().idleWaitResults.front();
    Fake().idleWaitResults.pop_front();
  } else {
    // Only this path restores the count, so a scripted result leaves lastQueueCount as the test
    // set it.
    Fake().lastQueueCount = Fake().capacity;
  }
  Record((fWaitForRoom ? "IdleWait(" : "PollQueue(") + Num(lMaxWait) + ")=" + Num(r));
  return r;
}
std::int32_t FakeMachine::LastQueueCount() const {
  return Fake().lastQueueCount;
}
void FakeMachine::PauseMotors() {
  // The flag is set before Record, so the hook and any later poll already see the board as paused.
  Fake().paused = true;
  Record("PauseMotors");
}
void FakeMachine::ResumeMotors() {
  Fake().paused = false;
  Record("ResumeMotors");
}
void FakeMachine::StopMotors() {
  Record("StopMotors");
}
void FakeMachine::ResetBoard(ParameterSet& params) {
  // Micro steps are narrowed in the caller's parameters the way SupportedMicroSteps answers for
  // the current kind.
  params.MicroStepsPerStep = SupportedMicroSteps(params.MicroStepsPerStep);
  Record("ResetBoard");
  // The queue is refilled after the hook runs. A hook reading lastQueueCount during ResetBoard
  // sees the old value, and anything it writes there is overwritten.
  Fake().lastQueueCount = Fake().capacity;
}
void FakeMachine::SelectMotor(const std::string& m) {
  Record("SelectMotor(" + m + ")");
}
void FakeMachine::SetAddressMode(bool abs) {
  Record(std::string("SetAddressMode(") + (abs ? "1" : "0") + ")");
}
void FakeMachine::SetRequestedBinaryDeltaLocation(std::int32_t lDelta, std::int32_t lidWhich) {
  // An lidWhich of 1 records as X; every other value records as Y, e.g. ("Y-40") for delta -40
  // with lidWhich 2.
  Record(std::string(lidWhich == 1 ? "X" : "Y") + Num(lDelta));
}
void FakeMachine::SetRunRate(std::int32_t r) {
  Record("R" + Num(r));
}
void FakeMachine::SetStopOKRate(std::int32_t r) {
  Record("SetStopOKRate(" + Num(r) + ")");
}
void FakeMachine::SetRampRate(std::int32_t r) {
  Record("SetRampRate(" + Num(r) + ")");
}
// The value read is the one before the hook runs, so a hook can script the next read.
std::int32_t FakeMachine::ReportLimitSwitches() {
  const std::int32_t v = Fake().limits;
  Record("ReportLimitSwitches");
  return v;
}
std::int32_t FakeMachine::ReportLatchedData() {
  const std::int32_t v = Fake().latched;
  Record("ReportLatchedData");
  return v;
}
std::int32_t FakeMachine::ReportSlewSwitches() {
  const std::int32_t v = Fake().slew;
  Record("ReportSlewSwitches");
  return v;
}
std::int32_t FakeMachine::ReportPulsePolarities() {
  // Unlike the other reports, this one reads the field after the hook, so a hook that changes
  // pulsePolarities alters this very answer.
  Record("ReportPulsePolarities");
  return Fake().pulsePolarities;
}
void FakeMachine::SetIOPorts(std::int32_t bits) {
  Record("SetIOPorts(" + Num(bits) + ")");
}
void FakeMachine::SetIOPortDirections() {
  Record("SetIOPortDirections");
}
void FakeMachine::EnableMotorPulses(std::int32_t reported_polarities) {
  Record("EnableMotorPulses(" + Num(reported_polarities) + ")");
}

}  // namespace kova3::testing
