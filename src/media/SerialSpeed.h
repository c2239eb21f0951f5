// Baud rates by number through termios2 (BOTHER), for the rates that have no
// B constant (14400 offered by the camera form). Kept apart: the kernel's
// termios2 header cannot be included next to <termios.h>.
#pragma once

namespace kzserial {

// Sets input and output rate of the open terminal fd to baud; false when the
// driver refuses.
bool SetSpeed(int fd, int baud);
// The output rate the driver keeps for fd; 0 when it cannot be read.
int GetSpeed(int fd);

}  // namespace kzserial
