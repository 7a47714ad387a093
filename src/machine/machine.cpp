#include "machine/machine.h"

namespace kova3 {

Machine::~Machine() = default;

void Machine::GoToCurrentRequestedLocation() {
  QueueGo();
  RefreshQueueInUse();
}

std::int32_t Machine::IdleWait(std::int32_t lMaxWait) {
  const std::int32_t result = Poll(lMaxWait, true);
  RefreshQueueInUse();
  return result;
}

std::int32_t Machine::PollQueue(std::int32_t lMaxWait) {
  const std::int32_t result = Poll(lMaxWait, false);
  RefreshQueueInUse();
  return result;
}

void Machine::RefreshQueueInUse() {
  // The run engine counts the elements still queued from the free places the board reports.
  const std::int32_t in_use = std::int32_t{queue_capacity_} - LastQueueCount();
  queue_in_use_ = static_cast<std::int16_t>(in_use < -32768  ? -32768
                                            : in_use > 32767 ? 32767
                                                             : in_use);
}

}  // namespace kova3
