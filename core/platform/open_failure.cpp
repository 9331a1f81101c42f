/*
 * Turns a failed open step and its errno into a problem class, then into words for the user.
 * ProblemOf looks at the step first and at the errno only for Lock and Open; OpenFailureCause
 * falls back on the system's own text when UnusualError says the class would hide the cause.
 */
#include "platform/open_failure.h"

#include <cerrno>
#include <cstring>

namespace kelvo {

PortProblem ProblemOf(OpenStep step, int error) {
  switch (step) {
    case OpenStep::None:
      return PortProblem::None;
    case OpenStep::Resolve:
      return PortProblem::NotPresent;
    case OpenStep::SetRate:
      return PortProblem::RateRefused;
    case OpenStep::Lock:
      // flock: another program that locks its ports holds this one.
      return error == EWOULDBLOCK || error == EAGAIN ? PortProblem::Busy : PortProblem::NotPresent;
    case OpenStep::Open:
      break;
  }
  switch (error) {
    case EACCES:
    case EPERM:
    case EROFS:
      return PortProblem::PermissionDenied;
    case EBUSY:  // another program holds the tty exclusively (TIOCEXCL)
      return PortProblem::Busy;
    default:
      return PortProblem::NotPresent;
  }
}

bool UnusualError(PortProblem problem, OpenStep step, int error) {
  // NotPresent is also the catch-all class, so only errors that do not simply mean a missing
  // device pass: ENOENT gives false, EIO true.
  if (problem != PortProblem::NotPresent || step == OpenStep::Resolve) return false;
  return error != ENOENT && error != ENODEV && error != ENXIO && error != ENOTDIR;
}

std::string OpenFailureCause(OpenStep step, int error) {
  const PortProblem problem = ProblemOf(step, error);
  switch (problem) {
    case PortProblem::None:
      return {};
    case PortProblem::PermissionDenied:
      return "permission denied";
    case PortProblem::Busy:
      return kPortBusyText;
    case PortProblem::RateRefused:
      return "the port refuses the line rate";
    case PortProblem::NoAnswer:
    case PortProblem::NotPresent:
      break;
  }
  // ENOTTY from Open lands here as NotPresent and reads "not a serial port".
  if (UnusualError(problem, step, error))
    return error == ENOTTY ? "not a serial port" : std::string(std::strerror(error));
  return kPortNotPresentText;
}

}  // namespace kelvo
