/*
 * Builds the session on the real wait clock and guards access to the machine, which may be absent
 * while no controller is connected.
 */
#include "run/run_session.h"

#include <utility>

#include "common/error.h"

namespace kova3 {

RunSession::RunSession(WindowSystem& windows, Log& log, ParameterStore& store, Dictionaries& texts)
    : log(log), store_(store), texts_(texts), windows_(windows), clock_(RealWaitClock()) {}

Machine& RunSession::MachineInUse() const {
  // Callers that need the machine get error 91 instead of a null dereference.
  if (machine_ == nullptr) {
    throw KovaError(91, "Machine", "No controller driver: the controller is not connected");
  }
  return *machine_;
}

std::int16_t RunSession::QueueCapacity() const {
  return machine_ != nullptr ? machine_->QueueCapacity() : 0;
}

std::int16_t RunSession::QueueInUse() const {
  return machine_ != nullptr ? machine_->QueueInUse() : 0;
}

void RunSession::SetClock(WaitClock clock) {
  WaitClock real = RealWaitClock();
  // Each empty member falls back to the real clock's, so a test may replace only now_ms.
  if (!clock.now_ms) clock.now_ms = std::move(real.now_ms);
  if (!clock.sleep_ms) clock.sleep_ms = std::move(real.sleep_ms);
  clock_ = std::move(clock);
}

}  // namespace kova3
