// The line speed the host set on the slave end of the pseudo-terminal, read from the master end.
// A pty carries bytes at any speed, so the board models "answers only at its baud rate" by
// comparing this with its own setting. On Linux the master's termios ioctls report the slave's
// settings, non-standard speeds included (termios2).
#pragma once

namespace kova3::sim {

// The output speed in bits per second, or 0 when it cannot be read.
int ReadLineSpeed(int masterFd);

}  // namespace kova3::sim
