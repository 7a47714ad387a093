// The program's run session (run/run_session.h): created with the program and handed to the
// windows and to every part of the application that starts, steers or shows a run.
#pragma once

#include "run/run_session.h"

namespace kova3 {

RunSession& ProgramRunSession();

}  // namespace kova3
