/*
 * Namespace-scope run state and saved pre-pause state, starting idle and running.
 */
#include "run/run_state.h"

namespace kova3 {

std::int16_t RunState = kRunStateIdle;
std::int16_t StateBeforePause = kRunStateRunning;

}  // namespace kova3
