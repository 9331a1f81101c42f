// Why a serial port's open failed, from the step that failed and the system's
// error: the classes a user can act on and their few words. The backends give
// the words (SerialBackend::OpenFailure); the port diagnosis builds on them.
#pragma once

#include <string>

#include "platform/platform.h"

namespace kelvo {

// NoAnswer is never found here: the caller sets it when the port opened but
// no Kelvo answered on it.
enum class PortProblem { None, NotPresent, PermissionDenied, Busy, RateRefused, NoAnswer };

inline constexpr const char* kPortBusyText = "in use by another program";
inline constexpr const char* kPortNotPresentText = "not present";

// The class of a failed open step and its errno.
PortProblem ProblemOf(OpenStep step, int error);

// An error that is none of the usual causes of its class, told as the
// system's words.
bool UnusualError(PortProblem problem, OpenStep step, int error);

// The cause of a failed open step in a few words ("permission denied", "in use
// by another program"); empty for OpenStep::None.
std::string OpenFailureCause(OpenStep step, int error);

}  // namespace kelvo
