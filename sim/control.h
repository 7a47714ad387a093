// The one-line control commands of kova3-sim (the control socket speaks them), kept apart from
// the socket so that they can be run in-process.
#pragma once

#include <string>

#include "sim/sim_board.h"

namespace kova3::sim {

// Runs one command line on the board. The reply is zero or more data lines, then a line that
// begins with "ok" or "error: "; every line ends with "\n". Sets *quit on "quit".
std::string RunControlCommand(SimBoard& board, const std::string& line, bool* quit);

// The commands, one per line, for --help and "help".
const char* ControlCommandHelp();

}  // namespace kova3::sim
