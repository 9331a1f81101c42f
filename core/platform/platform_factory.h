// The machine's own pieces for the core, made in one place per platform:
// platform/platform_posix.cpp (termios, the monotonic clock, localtime_r) or
// platform/platform_win32.cpp (the Win32 COM port, QueryPerformanceCounter,
// localtime_s). CMake builds the one that matches the target.
#pragma once

#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/platform.h"

namespace kelvo {

// Maps a port name ("COM5") to the device to open, or nullopt when nothing
// stands behind it.
using PortResolver = std::function<std::optional<std::string>(const std::string&)>;

// The serial port of this platform. A device path is opened as it is given;
// a port name goes through the resolver (the COM map's: ComMapResolver of
// ports/com_map.h, or a test's own).
std::unique_ptr<SerialBackend> MakeSerialBackend(PortResolver resolver);

// The high-resolution counter and the plain sleep.
std::unique_ptr<Clock> MakeSystemClock();

// The calendar time of t in the local time zone.
std::tm LocalTime(std::time_t t);

}  // namespace kelvo
