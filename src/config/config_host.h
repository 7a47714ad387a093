// What the parameter store and the dictionaries take from the program that runs them: the log they
// write to and report through, the program's name, the instance's parameter file and the end of
// the program. The application installs its own at start-up; until then (and in tests that do not
// install one) the log is silent, the name is "KOVA3", the parameter file is KOVA3.cfg in the
// current folder and ending the program ends the process.
#pragma once

#include <string>

#include "common/log.h"

namespace kova3 {

class ConfigHost {
 public:
  virtual ~ConfigHost() = default;

  virtual Log& EventLog() = 0;
  // The program's name as its texts show it ("KOVA3"): composed into the built-in texts and the
  // titles of message boxes, and the source of a file error.
  virtual std::string ProgramName() = 0;
  // The path of the instance's parameter file.
  virtual std::string ParameterFilePath() = 0;
  // Ends the program (a caption the windows cannot take). Should it return, the process ends.
  virtual void EndProgram() = 0;
};

// The installed host (the default described above when none is installed).
ConfigHost& Host();
// Installs host (not owned); nullptr restores the default.
void InstallConfigHost(ConfigHost* host);

}  // namespace kova3
