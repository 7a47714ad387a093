#include "run/run_session.h"

#include <utility>

namespace kova3 {

RunSession::RunSession() : clock_(RealWaitClock()) {}

void RunSession::SetClock(WaitClock clock) {
  WaitClock real = RealWaitClock();
  if (!clock.now_ms) clock.now_ms = std::move(real.now_ms);
  if (!clock.sleep_ms) clock.sleep_ms = std::move(real.sleep_ms);
  clock_ = std::move(clock);
}

}  // namespace kova3
