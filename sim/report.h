// The simulator's report as text: every executed element, axis totals, lamp words over time and
// starvation. Written on the control socket ("report") and to the --report file on exit.
#pragma once

#include <string>

#include "sim/sim_board.h"

namespace kova3::sim {

std::string FormatReport(const SimReport& report);
// "START+STOP", or "none".
std::string LampNames(int lamps);
// Seconds with six decimals, independent of the process locale.
std::string FormatSeconds(double seconds);

}  // namespace kova3::sim
