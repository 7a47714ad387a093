/*
 * The headless windows print the scan status and any non-empty tried-ports list to standard error,
 * and end the process after flushing every output stream.
 */
#include "app/program_windows.h"

#include <cstdio>
#include <cstdlib>

namespace kova3 {

void HeadlessProgramWindows::SetScanningStatusMessage(const std::string& port) {
  std::fprintf(stderr, "%s\n", port.empty() ? "FAILED TO FIND BOARD" : ("Testing " + port).c_str());
}

void HeadlessProgramWindows::ShowPortsTried(const std::string& text) {
  if (!text.empty()) std::fprintf(stderr, "%s\n", text.c_str());
}

void HeadlessProgramWindows::EndProgram(int exitCode) {
  std::fflush(nullptr);
  std::exit(exitCode);
}

}  // namespace kova3
