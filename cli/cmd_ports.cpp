// kelvo ports: the COM map.
#include <cstdio>

#include "cli/command.h"
#include "cli/context.h"
#include "link/com_map.h"

namespace kelvo::cli {
namespace {

int RunPorts(Context& ctx, const std::vector<std::string>& args) {
  if (!args.empty()) {
    std::fprintf(ctx.err, "kelvo ports: takes no arguments\n");
    return kExitUsage;
  }
  const auto map = ReadComMap();
  if (!map) {
    std::fprintf(ctx.err, "kelvo ports: the device folder cannot be read\n");
    return kExitFailed;
  }
  for (const ComPort& p : *map) std::fprintf(ctx.out, "COM%d  %s\n", p.number, p.device.c_str());
  return kExitOk;
}

const Registrar registrar({"ports", "ports",
                           "Lists the serial ports as COM<n> and the device behind each.\n"
                           "The map: links named COM<n> in " "${XDG_CONFIG_HOME:-~/.config}/Varnhold/serialcomm/,\n"
                           "then ttyACM<k> as COM<k+1>, ttyUSB<k> as COM<k+65>, ttyS<k> as COM<k+129>.",
                           RunPorts});

}  // namespace
}  // namespace kelvo::cli
