// The program's start-up, connection and end: Main in its fixed order (command line twice,
// start-up log, dictionaries, defaults, parameter file, splash, scan), OnControllerConnected once
// the scan has found the requested port's controller, and ExitProgram.
#pragma once

#include <string>
#include <vector>

namespace kova3 {

// The program's entry after the window system is up: argvWords are the words after the program
// path. Returns when the scan has finished: the main window is up, the splash shows "FAILED TO
// FIND BOARD", or (launching instance) ExitProgram has been called.
void Main(const std::string& executablePath, const std::vector<std::string>& argvWords);

// The requested port holds an accepted controller of boardKind: machine, run log,
// controller preparation, main window; asks for a model when none is selected.
void OnControllerConnected(int boardKind);

// Releases the driver and the transport (closing the port, then the log) and ends the program at
// once, closing every window. In the program it does not return; under a test's windows it
// returns after recording the end.
void ExitProgram();

// The executable's name without its folder and extension ("kova3").
std::string ExecutableName(const std::string& executablePath);

}  // namespace kova3
