// The platform factory on POSIX systems.
#include <time.h>

#include "link/platform_factory.h"
#include "link/posix_serial.h"
#include "link/system_clock.h"

namespace kelvo {

std::unique_ptr<SerialBackend> MakeSerialBackend() { return std::make_unique<PosixSerialBackend>(); }

std::unique_ptr<SerialBackend> MakeSerialBackend(PortResolver resolver) {
  // The resolver arrives by value and is moved on, which saves a second copy of the callable.
  return std::make_unique<PosixSerialBackend>(std::move(resolver));
}

std::unique_ptr<Clock> MakeSystemClock() { return std::make_unique<SteadyClock>(); }

std::tm LocalTime(std::time_t t) {
  std::tm local{};
  // Fills the caller's own struct, where plain localtime would return a buffer shared between
  // calls.
  localtime_r(&t, &local);
  return local;
}

}  // namespace kelvo
