/*
 * Sets an exact line speed through the kernel's termios2 calls: it reads the settings, marks both
 * directions as an arbitrary rate, and writes them back.
 */
#include "transport/termios_custom_speed.h"

#include <asm/ioctls.h>
#include <asm/termbits.h>

#include <cerrno>

extern "C" int ioctl(int fd, unsigned long request, ...);

namespace kova3 {

int SetCustomSpeed(int fd, int baud) {
  termios2 t{};
  if (ioctl(fd, TCGETS2, &t) != 0) return errno;
  // Clears the output speed code and, shifted by IBSHIFT, the input one, so BOTHER replaces the
  // old code rather than merging with it.
  t.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
  t.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
  t.c_ispeed = static_cast<speed_t>(baud);
  t.c_ospeed = static_cast<speed_t>(baud);
  if (ioctl(fd, TCSETS2, &t) != 0) return errno;
  return 0;
}

}  // namespace kova3
