/*
 * Makes a pseudo-terminal pair in raw mode, keeps both ends open and reads the line rate from the
 * slave's settings. Create starts from a closed state and closes again on failure, so once it
 * returns master_ and slaveHold_ are either both open or both -1.
 */
#include "sim/pty_port.h"

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace kelvo::sim {

PtyPort::~PtyPort() { Close(); }

bool PtyPort::Create() {
  Close();
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0) return false;
  if (grantpt(master_) != 0 || unlockpt(master_) != 0) {
    Close();
    return false;
  }
  char name[128];
  if (ptsname_r(master_, name, sizeof name) != 0) {
    Close();
    return false;
  }
  slavePath_ = name;
  // While this end is open, Linux reports no hang-up on the master when the PC program closes its
  // own.
  slaveHold_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slaveHold_ < 0) {
    Close();
    return false;
  }
  // Raw from the start, so that nothing is echoed or translated before the
  // PC program sets its own line settings.
  struct termios tio {};
  tcgetattr(slaveHold_, &tio);
  cfmakeraw(&tio);
  cfsetispeed(&tio, B9600);
  cfsetospeed(&tio, B9600);
  tcsetattr(slaveHold_, TCSANOW, &tio);
  // Non-blocking, or a full pty would stall the one loop that serves every unit.
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  return true;
}

void PtyPort::Close() {
  if (slaveHold_ >= 0) close(slaveHold_);
  if (master_ >= 0) close(master_);
  slaveHold_ = master_ = -1;
}

long PtyPort::Baud() const {
  if (slaveHold_ < 0) return 0;
  // Line settings belong to the terminal, not to a descriptor, so slaveHold_ shows what the PC
  // program set through its own.
  struct termios tio {};
  if (tcgetattr(slaveHold_, &tio) != 0) return 0;
  switch (cfgetospeed(&tio)) {
    case B4800: return 4800;
    case B9600: return 9600;
    case B19200: return 19200;
    case B38400: return 38400;
    case B57600: return 57600;
    case B115200: return 115200;
    case B230400: return 230400;
    case B460800: return 460800;
    case B921600: return 921600;
    default: return 9600;
  }
}

}  // namespace kelvo::sim
