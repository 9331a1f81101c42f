// kelvo ports: the COM map.
#include <cstdio>

#include "cli/command.h"
#include "cli/commands.h"
#include "cli/context.h"
#include "cli/json_writer.h"
#include "link/com_map.h"
#include "link/platform_texts.h"
#include "link/port_facts.h"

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
  if (!ctx.options.json) {
    for (const ComPort& p : *map) std::fprintf(ctx.out, "COM%d  %s\n", p.number, p.device.c_str());
    return kExitOk;
  }
  // One object per port; a fact the system does not give is left out.
  JsonWriter json;
  json.BeginArray();
  for (const PortFacts& p : DescribePorts(*MakeSystemView(), *map)) WritePortFacts(json, p);
  json.EndArray();
  std::fprintf(ctx.out, "%s\n", json.Text().c_str());
  return kExitOk;
}

}  // namespace

Command PortsCommand() {
  return {"ports", "ports",
          std::string("Lists the serial ports as COM<n> and the device behind each. With\n"
          "--json: a list of objects with com (the number), path, device, usb and,\n"
          "when the system tells, byId, vendorId, productId, manufacturer, product\n"
          "and serial.\n") +
          ComMapHelp(),
          RunPorts};
}

}  // namespace kelvo::cli
