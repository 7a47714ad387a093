// kova3 --plan [SHELL.cfg] [KEY=value ...]: the figures of a full run worked out without a board.
// The parameters are built as at start-up (defaults, the instance's previously used parameters
// from the data directory, chosen by a REQCOMPORT word as at start-up), then the shell file, then
// the KEY=value words; the plan is walked as the check before a run walks it (follow-on shell
// included) and one JSON object is printed:
//   {"moves":8,"layers":2,"wraps":[1,1],"tape_feet":0.62,"motion_seconds":7.75,"follow_on":null}
// No port, no window, no file written (the data directory is not even created). Exit 0, or 2 with
// one line on err for a file that cannot be read or a plan the run would refuse.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace kova3 {

// exeName: the program's name without folder ("kova3"), which names the data directory and the
// parameter file. args: the words after --plan.
int RunPlanCommand(const std::string& exeName, const std::vector<std::string>& args,
                   std::ostream& out, std::ostream& err);

// The JSON text of a double: up to 15 significant digits, null for a value that is not finite.
std::string JsonNumber(double v);
// A JSON string literal.
std::string JsonString(const std::string& text);

}  // namespace kova3
