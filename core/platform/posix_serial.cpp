#include "platform/posix_serial.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/open_failure.h"

namespace kelvo {
namespace {

using SteadyTime = std::chrono::steady_clock::time_point;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;

constexpr struct timespec kNoWait {};

// Waits for the descriptor until the deadline; returns the poll events seen
// (0 on time-out).
short WaitFor(int fd, short events, SteadyTime deadline) {
  const auto left = deadline - std::chrono::steady_clock::now();
  if (left <= nanoseconds(0)) return 0;
  const auto ns = std::chrono::duration_cast<nanoseconds>(left).count();
  struct timespec ts {
    static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)
  };
  struct pollfd pfd {
    fd, events, 0
  };
  const int r = ppoll(&pfd, 1, &ts, nullptr);
  if (r <= 0) return 0;
  return pfd.revents;
}

// True when the descriptor reports a hang-up or an error right now.
bool HungUp(int fd) {
  struct pollfd pfd {
    fd, POLLIN, 0
  };
  return ppoll(&pfd, 1, &kNoWait, nullptr) > 0 &&
         (pfd.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

}  // namespace

PosixSerialBackend::PosixSerialBackend(Resolver resolver) : resolver_(std::move(resolver)) {}

PosixSerialBackend::~PosixSerialBackend() { Close(); }

speed_t PosixSerialBackend::SpeedFor(long bps) {
  switch (bps) {
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    case 460800: return B460800;
    case 921600: return B921600;
    default: return 0;
  }
}

bool PosixSerialBackend::Fail(OpenStep step, int error) {
  failedStep_ = step;
  openErrno_ = error;
  return false;
}

std::string PosixSerialBackend::OpenFailure() const {
  return OpenFailureCause(failedStep_, openErrno_);
}

bool PosixSerialBackend::Open(const std::string& portName) {
  Close();
  failedStep_ = OpenStep::None;
  openErrno_ = 0;
  std::optional<std::string> path = portName.empty() || portName[0] != '/'
                                        ? resolver_(portName)
                                        : std::optional<std::string>(portName);
  if (!path) return Fail(OpenStep::Resolve, ENOENT);
  const int fd = ::open(path->c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return Fail(OpenStep::Open, errno);
  if (!isatty(fd)) {
    ::close(fd);
    return Fail(OpenStep::Open, ENOTTY);
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    ::close(fd);
    return Fail(OpenStep::Lock, error);
  }
  ioctl(fd, TIOCEXCL);
  haveSaved_ = tcgetattr(fd, &saved_) == 0;
  fd_ = fd;
  lost_ = false;
  path_ = *path;
  timeouts_ = CommTimeouts{};
  return true;
}

void PosixSerialBackend::Close() {
  if (fd_ < 0) return;
  if (!lost_) {
    if (haveSaved_) tcsetattr(fd_, TCSANOW, &saved_);
    ioctl(fd_, TIOCNXCL);
  }
  ::close(fd_);
  fd_ = -1;
  lost_ = false;
  haveSaved_ = false;
}

void PosixSerialBackend::SetLineSettings(const std::string& mode) {
  if (fd_ < 0 || lost_) return;
  struct termios tio {};
  if (tcgetattr(fd_, &tio) != 0) {
    Fail(OpenStep::SetRate, errno);
    return;
  }
  cfmakeraw(&tio);
  tio.c_cflag &= ~static_cast<tcflag_t>(CSTOPB | PARENB | CSIZE | CRTSCTS | HUPCL);
  tio.c_cflag |= CS8 | CLOCAL | CREAD;
  tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  const speed_t speed = SpeedFor(std::strtol(mode.c_str(), nullptr, 10));
  if (speed != 0) {
    cfsetispeed(&tio, speed);
    cfsetospeed(&tio, speed);
  } else {
    Fail(OpenStep::SetRate, EINVAL);
  }
  if (tcsetattr(fd_, TCSANOW, &tio) != 0) {
    Fail(OpenStep::SetRate, errno);
  } else if (speed != 0) {
    // A driver that cannot make the rate keeps another one without an error.
    struct termios now {};
    if (tcgetattr(fd_, &now) == 0 && cfgetospeed(&now) != speed) Fail(OpenStep::SetRate, EINVAL);
  }
  int lines = TIOCM_DTR | TIOCM_RTS;
  ioctl(fd_, TIOCMBIS, &lines);
}

void PosixSerialBackend::MarkLost() { lost_ = true; }

size_t PosixSerialBackend::Read(uint8_t* buffer, size_t count) {
  const auto start = std::chrono::steady_clock::now();
  const uint64_t totalMs = static_cast<uint64_t>(timeouts_.readTotalTimeoutMultiplier) * count +
                           timeouts_.readTotalTimeoutConstant;
  const bool hasTotal = totalMs > 0;
  const auto totalDeadline = start + milliseconds(totalMs);
  const auto interval = milliseconds(timeouts_.readIntervalTimeout);

  if (fd_ < 0 || lost_) {
    // A gone device answers nothing, but still takes its time.
    std::this_thread::sleep_for(milliseconds(hasTotal ? totalMs : 1));
    return 0;
  }

  size_t got = 0;
  SteadyTime lastByte{};
  while (got < count) {
    const ssize_t r = ::read(fd_, buffer + got, count - got);
    if (r > 0) {
      got += static_cast<size_t>(r);
      lastByte = std::chrono::steady_clock::now();
      continue;
    }
    // A tty whose other end has gone (a pty master closed, a USB adapter
    // unplugged) reads 0 bytes and polls readable for ever: without this
    // check every wait would spin on it until its budget ran out.
    if (r == 0 && HungUp(fd_)) {
      MarkLost();
      break;
    }
    // Under a total time-out the read is short anyway: once bytes have come
    // and no more are waiting, hand them over now rather than at the end of
    // the time-out, so that a reply is seen the moment it is complete.
    if (r == 0 && got > 0 && hasTotal) break;
    // With VMIN = VTIME = 0 a tty reads 0 bytes when nothing is there; a
    // hang-up shows through poll (POLLHUP) or as an I/O error.
    if (r < 0 && errno != EAGAIN && errno != EINTR) {
      MarkLost();
      break;
    }
    SteadyTime deadline = hasTotal ? totalDeadline : SteadyTime::max();
    if (got > 0 && timeouts_.readIntervalTimeout > 0 && lastByte + interval < deadline)
      deadline = lastByte + interval;
    if (deadline == SteadyTime::max()) deadline = std::chrono::steady_clock::now() + milliseconds(100);
    const short ev = WaitFor(fd_, POLLIN, deadline);
    if (ev == 0) {
      if (std::chrono::steady_clock::now() >= deadline &&
          (hasTotal || (got > 0 && timeouts_.readIntervalTimeout > 0)))
        break;
      continue;
    }
    if ((ev & POLLIN) == 0 && (ev & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
      MarkLost();
      break;
    }
  }
  if (lost_ && got == 0) {
    // Keep the read's duration so that callers polling a dead port do not spin.
    std::this_thread::sleep_until(hasTotal ? totalDeadline : start + milliseconds(1));
  }
  return got;
}

bool PosixSerialBackend::WaitReadable(uint32_t timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + milliseconds(timeoutMs);
  if (fd_ < 0 || lost_) {
    std::this_thread::sleep_until(deadline);
    return false;
  }
  // Interrupted by a signal: wait on for the rest of the time.
  for (;;) {
    const short ev = WaitFor(fd_, POLLIN, deadline);
    if (ev != 0) {
      // A hang-up ends the sleep at once; the read that follows finds the
      // port lost (after the bytes that came before it).
      return true;
    }
    if (std::chrono::steady_clock::now() >= deadline) return false;
  }
}

size_t PosixSerialBackend::Write(const uint8_t* bytes, size_t count) {
  if (fd_ < 0 || lost_) return 0;
  const uint64_t totalMs = static_cast<uint64_t>(timeouts_.writeTotalTimeoutMultiplier) * count +
                           timeouts_.writeTotalTimeoutConstant;
  const auto deadline = totalMs > 0 ? std::chrono::steady_clock::now() + milliseconds(totalMs)
                                    : SteadyTime::max();
  size_t done = 0;
  while (done < count) {
    const ssize_t w = ::write(fd_, bytes + done, count - done);
    if (w > 0) {
      done += static_cast<size_t>(w);
      continue;
    }
    if (w < 0 && errno != EAGAIN && errno != EINTR) {
      MarkLost();
      break;
    }
    const auto waitUntil = deadline == SteadyTime::max()
                               ? std::chrono::steady_clock::now() + milliseconds(100)
                               : deadline;
    const short ev = WaitFor(fd_, POLLOUT, waitUntil);
    if (ev == 0 && std::chrono::steady_clock::now() >= deadline) break;
    if ((ev & (POLLHUP | POLLERR | POLLNVAL)) != 0 && (ev & POLLOUT) == 0) {
      MarkLost();
      break;
    }
  }
  return done;
}

}  // namespace kelvo
