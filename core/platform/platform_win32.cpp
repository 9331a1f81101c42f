// The platform factory on Windows.
#include <time.h>

#include "platform/platform_factory.h"
#include "platform/platform_texts.h"
#include "platform/win32_clock.h"
#include "platform/win32_serial.h"

namespace kelvo {

std::unique_ptr<SerialBackend> MakeSerialBackend(PortResolver resolver) {
  // The resolver came by value, so it is moved on rather than copied again.
  return std::make_unique<Win32SerialBackend>(std::move(resolver));
}

std::unique_ptr<Clock> MakeSystemClock() { return std::make_unique<Win32Clock>(); }

std::tm LocalTime(std::time_t t) {
  std::tm local{};
  // The result comes first and the time second, the reverse of localtime_r's order.
  localtime_s(&local, &t);
  return local;
}

const char* GpsbabelInstallHint() {
  return "install it (C:\\Program Files\\GPSBabel), or put gpsbabel.exe beside kelvo.exe or in a folder on PATH";
}

const char* ComMapHelp() {
  // Each doubled backslash in the literal prints as one, so the user reads \\.\COM<n> as the
  // device path.
  return "The map: the serial ports the system lists in the registry\n"
         "(HKEY_LOCAL_MACHINE\\HARDWARE\\DEVICEMAP\\SERIALCOMM), opened as \\\\.\\COM<n>.";
}

const char* ComMapUnreadable() { return "the registry's serial-port list cannot be read"; }

}  // namespace kelvo
