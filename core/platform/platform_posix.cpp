// The platform factory on POSIX systems.
#include <time.h>

#include "platform/platform_factory.h"
#include "platform/platform_texts.h"
#include "platform/posix_serial.h"
#include "platform/system_clock.h"

namespace kelvo {

std::unique_ptr<SerialBackend> MakeSerialBackend(PortResolver resolver) {
  return std::make_unique<PosixSerialBackend>(std::move(resolver));
}

std::unique_ptr<Clock> MakeSystemClock() { return std::make_unique<SteadyClock>(); }

std::tm LocalTime(std::time_t t) {
  std::tm local{};
  // Fills the caller's own struct, so calls on several threads share no static buffer as they
  // would with localtime.
  localtime_r(&t, &local);
  return local;
}

const char* GpsbabelInstallHint() { return "install it (apt install gpsbabel)"; }

const char* ComMapHelp() {
  // The offsets keep the kinds apart while k stays below 64: ttyACM0 is COM1, ttyACM63 COM64,
  // ttyUSB0 COM65 and ttyS0 COM129.
  return "The map: links named COM<n> in ${XDG_CONFIG_HOME:-~/.config}/Varnhold/serialcomm/,\n"
         "then ttyACM<k> as COM<k+1>, ttyUSB<k> as COM<k+65>, ttyS<k> as COM<k+129>.";
}

const char* ComMapUnreadable() { return "the device folder cannot be read"; }

}  // namespace kelvo
