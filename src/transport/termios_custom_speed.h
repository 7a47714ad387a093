// Non-standard line speeds (the "extra" baud rate) through the kernel's termios2 interface. Kept in
// its own file because the kernel's termios headers cannot share a file with the C library's.
#pragma once

namespace kova3 {

// Sets input and output speed of the open tty fd to exactly baud. Returns 0, or the errno of the
// refusal.
int SetCustomSpeed(int fd, int baud);

}  // namespace kova3
