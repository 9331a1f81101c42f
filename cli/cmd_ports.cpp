// kelvo ports: the COM map.
#include <cstdio>

#include "cli/command.h"
#include "cli/commands.h"
#include "cli/context.h"
#include "link/com_map.h"
#include "link/platform_texts.h"

namespace kelvo::cli {
namespace {

int RunPorts(Context& ctx, const std::vector<std::string>& args) {
  if (!args.empty()) {
    std::fprintf(ctx.err, "kelvo ports: takes no arguments\n");
    return kExitUsage;
  }
  const auto map = ReadComMap();
  if (!map) {
    std::fprintf(ctx.err, "kelvo ports: %s\n", ComMapUnreadable());
    return kExitFailed;
  }
  for (const ComPort& p : *map) std::fprintf(ctx.out, "COM%d  %s\n", p.number, p.device.c_str());
  return kExitOk;
}

}  // namespace

Command PortsCommand() {
  return {"ports", "ports",
                           std::string("Lists the serial ports as COM<n> and the device behind each.\n") +
                               ComMapHelp(),
                           RunPorts};
}

}  // namespace kelvo::cli
