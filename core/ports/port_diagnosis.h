// Why a serial port could not be used, in terms a user can act on: the cause
// taken from the serial backend's last failed open, and, for a port that is
// in use, the program holding it as /proc tells.
#pragma once

#include <string>

#include "platform/open_failure.h"
#include "platform/platform.h"
#include "ports/port_facts.h"

namespace kelvo {

struct PortDiagnosis {
  PortProblem problem = PortProblem::None;
  std::string port;    // "COM7"
  std::string device;  // "/dev/ttyUSB0"; empty when not known
  std::string holder;  // "minicom (pid 1234)" or empty
  // The system's own words for an error that fits none of the causes above
  // (it is then reported as NotPresent, "cannot be used: <detail>").
  std::string detail;
};

// The cause from the backend's OpenErrno and FailedStep; a busy port's
// holder is looked up in /proc through the view.
PortDiagnosis DiagnoseOpenFailure(const SerialBackend& backend, const SystemView& view,
                                  std::string port, std::string device);

// The processes other than this one that hold the device, as "name (pid N)",
// joined by ", ": those with a lock on it when /proc/locks names one, else
// those that have it open, less the program at the other end of a
// pseudo-terminal (it holds the master). Empty when none is seen (a process
// of another user hides its descriptors).
std::string FindHolder(const SystemView& view, const std::string& device);

// Only the processes other than this one with a lock on the device, as
// FindHolder names them; for a pseudo-terminal, where having the port open
// says nothing (its other end and a shell on it do), a lock is what tells.
std::string FindLockHolder(const SystemView& view, const std::string& device);

// One line: "kelvo: COM7 (/dev/ttyUSB0): permission denied; fix: sudo usermod
// -aG dialout $USER, then log in again". Empty for PortProblem::None.
std::string DiagnosisLine(const PortDiagnosis& diagnosis);

// "COM7 (/dev/ttyUSB0)", or "COM7" alone when the device is not known or is
// only the port's own name.
std::string PortWithDevice(const std::string& port, const std::string& device);

}  // namespace kelvo
