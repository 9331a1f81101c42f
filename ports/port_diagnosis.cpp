/*
 * Turns a failed opening of a serial port into words a user can act on. The failed step and its
 * errno are first sorted into a PortProblem. DiagnoseOpenFailure then adds a detail for unusual
 * errors and, for a busy port, the processes found holding it under /proc. DiagnosisLine makes one
 * printable line of the result, while OpenFailureCause gives the bare cause without looking for a
 * holder.
 */
#include "ports/port_diagnosis.h"

#include "text/ascii_text.h"
#include <cerrno>
#include <cstring>

namespace kelvo {
namespace {

// Also compared with the backend's own words in DiagnoseOpenFailure, so a backend must use exactly
// this text for the port to count as busy.
constexpr const char* kBusy = "in use by another program";
constexpr const char* kNotPresent = "not present";


// The step decides first; errno matters only for Lock and Open. EACCES gives PermissionDenied from
// Open but NotPresent from Lock.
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

// An error that is none of the usual causes of its class, told as the system's words.
bool UnusualError(PortProblem problem, OpenStep step, int error) {
  // The errno of a failed Resolve is ignored. EIO from Open, for example, is sorted as NotPresent
  // yet counts as unusual, so its system text is shown.
  if (problem != PortProblem::NotPresent || step == OpenStep::Resolve) return false;
  return error != ENOENT && error != ENODEV && error != ENXIO && error != ENOTDIR;
}

}  // namespace

std::string OpenFailureCause(OpenStep step, int error) {
  const PortProblem problem = ProblemOf(step, error);
  switch (problem) {
    case PortProblem::None:
      return {};
    case PortProblem::PermissionDenied:
      return "permission denied";
    case PortProblem::Busy:
      return kBusy;
    case PortProblem::RateRefused:
      return "the port refuses the line rate";
    case PortProblem::NoAnswer:
    case PortProblem::NotPresent:
      break;
  }
  // ENOTTY gets its own words because the system's text for it speaks of an ioctl, which tells a
  // user little.
  if (UnusualError(problem, step, error))
    return error == ENOTTY ? "not a serial port" : std::string(std::strerror(error));
  return kNotPresent;
}

std::string FindHolder(const SystemView& view, const std::string& device) {
  // The descriptor links are compared as plain text, so the device name must be resolved first.
  const std::string wanted = view.Canonical(device);
  if (wanted.empty()) return {};
  const std::string self = view.ReadLink("/proc/self");
  std::string holders;
  for (const std::string& pid : view.List("/proc")) {
    if (!AllDigits(pid) || pid == self) continue;
    const std::string fdFolder = "/proc/" + pid + "/fd";
    bool holds = false;
    // Linux restricts reading another user's descriptors, so an empty result does not prove that
    // nobody holds the port.
    for (const std::string& fd : view.List(fdFolder)) {
      if (view.ReadLink(fdFolder + "/" + fd) == wanted) {
        holds = true;
        break;
      }
    }
    if (!holds) continue;
    // The kernel ends comm with a newline, which would split the one-line message.
    std::string name = view.ReadSmallFile("/proc/" + pid + "/comm").value_or("");
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
    if (!holders.empty()) holders += ", ";
    holders += (name.empty() ? std::string("a process") : name) + " (pid " + pid + ")";
  }
  return holders;
}

PortDiagnosis DiagnoseOpenFailure(const SerialBackend& backend, const SystemView& view,
                                  std::string port, std::string device) {
  PortDiagnosis d;
  d.port = std::move(port);
  d.device = std::move(device);
  const OpenStep step = backend.FailedStep();
  const int error = backend.OpenErrno();
  if (step == OpenStep::None) {
    // A backend that keeps no error number may still say the cause in words.
    const std::string words = backend.OpenFailure();
    if (words.empty()) return d;
    // Words other than the two fixed texts become NotPresent with the words kept as detail.
    d.problem = words == kBusy ? PortProblem::Busy : PortProblem::NotPresent;
    if (words != kBusy && words != kNotPresent) d.detail = words;
  } else {
    d.problem = ProblemOf(step, error);
    if (UnusualError(d.problem, step, error)) d.detail = OpenFailureCause(step, error);
  }
  // Done after both branches, so a port reported busy in words gets its holder too.
  if (d.problem == PortProblem::Busy && !d.device.empty()) d.holder = FindHolder(view, d.device);
  return d;
}

std::string DiagnosisLine(const PortDiagnosis& d) {
  std::string cause;
  switch (d.problem) {
    case PortProblem::None:
      return {};
    case PortProblem::NotPresent:
      cause = d.detail.empty() ? std::string(kNotPresent) : "cannot be used: " + d.detail;
      break;
    case PortProblem::PermissionDenied:
      cause = "permission denied; fix: sudo usermod -aG dialout $USER, then log in again";
      break;
    case PortProblem::Busy:
      cause = kBusy;
      if (!d.holder.empty()) cause += ": " + d.holder;
      break;
    case PortProblem::RateRefused:
      cause = "the port refuses the line rate; fix: choose another --baud";
      break;
    // ProblemOf never yields this; a caller has to set it.
    case PortProblem::NoAnswer:
      cause = "opened, but no Kelvo answered";
      break;
  }
  return "kelvo: " + PortWithDevice(d.port, d.device) + ": " + cause;
}

std::string PortWithDevice(const std::string& port, const std::string& device) {
  // Windows' own name of the port ("\\.\COM7") tells nothing more.
  if (device.empty() || device == port || device == "\\\\.\\" + port) return port;
  return port + " (" + device + ")";
}

}  // namespace kelvo
