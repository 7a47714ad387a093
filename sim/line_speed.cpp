// Kept apart from every other file: <asm/termbits.h> (termios2) cannot be included together
// with the C library's <termios.h>.
#include "sim/line_speed.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace kova3::sim {

int ReadLineSpeed(int masterFd) {
  struct termios2 t {};
  if (ioctl(masterFd, TCGETS2, &t) != 0) return 0;
  return static_cast<int>(t.c_ospeed);
}

}  // namespace kova3::sim
