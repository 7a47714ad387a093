// What the parameter store and the dictionaries take from the program that runs them: the log they
// write to and report through, the program's name, the instance's parameter file and the end of
// the program. Whoever makes a store gives it its host (the application's instance is its own
// stores' host; tests give recording ones): there is no host of the process to fall back on, so a
// store never writes a parameter file its program did not name.
#pragma once

#include <string>

#include "common/log.h"
#include "common/window_system.h"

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
  // The window system the configuration's message boxes (refused values, resource messages) show
  // in.
  virtual WindowSystem& WindowSys() = 0;
};

}  // namespace kova3
