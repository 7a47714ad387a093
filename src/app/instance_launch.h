// Starting one more instance of the program for a board found by the launching instance.
#pragma once

#include <string>
#include <vector>

namespace kova3 {

// The argument vector of the instance for COMn: "REQCOMPORT=n" followed by the launching
// instance's own words. A REQCOMPORT word of the launching instance itself (it can only say 0
// there) is left out: coming after the new one it would win, and the child would scan and launch
// again.
std::vector<std::string> InstanceArguments(int port, const std::vector<std::string>& ownWords);

// The full path of the running executable ("" when it cannot be read).
std::string ExecutablePath();
// The executable's name without its folder and extension ("kova3").
std::string ExecutableName(const std::string& executablePath);

// Starts program with the arguments as a new process, without a shell and without waiting for it.
// Returns the process id, or minus the error number (errno) with its text in *error.
int StartDetachedProcess(const std::string& program, const std::vector<std::string>& arguments,
                         std::string* error);

}  // namespace kova3
