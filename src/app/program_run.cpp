#include "app/program_run.h"

namespace kova3 {

RunSession& ProgramRunSession() {
  static RunSession session;
  return session;
}

}  // namespace kova3
