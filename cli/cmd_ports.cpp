// kelvo ports: the COM map.
#include <cstdio>

#include "cli/command.h"
#include "cli/context.h"
#include "cli/json_writer.h"
#include "ports/com_map.h"
#include "platform/platform_texts.h"
#include "ports/port_facts.h"

namespace kelvo::cli {
namespace {

// Lists the mapped serial ports, either as text with indented facts below each port or as one JSON
// array. PortsCommand registers RunPorts, which reads the COM map first and stops with a failure
// status if that cannot be done. Both forms then go through DescribePorts, which joins the map
// with what the system view tells, so they start from the same facts and differ only in the
// writing.
Plan RunPorts(Context& ctx, const Arguments& args) {
  if (!args.Positional().empty()) {
    ctx.Error("kelvo ports: takes no arguments");
    return kExitUsage;
  }
  const auto map = ReadComMap();
  if (!map) {
    ctx.Error(std::string("kelvo ports: ") + ComMapUnreadable());
    return kExitFailed;
  }
  if (!ctx.options.json) {
    // COM<n> and its path first (what scripts and the completion read),
    // then what the system tells of the device, one fact a line.
    for (const PortFacts& p : DescribePorts(*MakeSystemView(), *map)) {
      std::fprintf(ctx.out, "COM%d  %s\n", p.com, p.path.c_str());
      // An empty device means the link leads nowhere. A device equal to the path adds nothing and
      // gets no line: /dev/ttyUSB0 mapped directly prints only its COM line, while a link to it
      // also prints "device /dev/ttyUSB0".
      if (p.device.empty()) {
        std::fprintf(ctx.out, "       device missing (the link points nowhere)\n");
      } else if (p.device != p.path) {
        std::fprintf(ctx.out, "       device %s\n", p.device.c_str());
      }
      if (!p.byId.empty()) std::fprintf(ctx.out, "       by-id  %s\n", p.byId.c_str());
      const std::string usb = UsbSummary(p);
      // Both tests are needed: a USB port for which the summary comes out empty would otherwise
      // print a bare "usb" label.
      if (p.usb && !usb.empty()) std::fprintf(ctx.out, "       usb    %s\n", usb.c_str());
    }
    return kExitOk;
  }
  // One object per port; a fact the system does not give is left out.
  JsonWriter json;
  // The array is built whole and printed in one go after the loop, so output never holds a
  // half-written list from a port still being described.
  json.BeginArray();
  for (const PortFacts& p : DescribePorts(*MakeSystemView(), *map)) WritePortFacts(json, p);
  json.EndArray();
  std::fprintf(ctx.out, "%s\n", json.Text().c_str());
  ctx.JsonWritten();
  return kExitOk;
}

}  // namespace

// The JSON keys are listed by hand and must match what WritePortFacts writes for each port.
Command PortsCommand() {
  return {
      .name = "ports",
      .help = "Lists the serial ports as COM<n> with the path of each, then, one a line\n"
              "when the system tells them, the device node behind a link, its\n"
              "/dev/serial/by-id name and, for a USB device, vendor:product,\n"
              "manufacturer, product and serial number. With\n"
              "--json: a list of objects with com (the number), path, device, usb and,\n"
              "when the system tells, byId, vendorId, productId, manufacturer, product\n"
              "and serial.",
      .more = ComMapHelp(),
      .json = {{"com", "the port's number n of COM<n>"},
               {"path", "its path"},
               {"device", "the device node behind it"},
               {"usb", "whether it is a USB device"},
               {"byId", "its /dev/serial/by-id name"},
               {"vendorId", "the USB vendor id"},
               {"productId", "the USB product id"},
               {"manufacturer", "the USB manufacturer"},
               {"product", "the USB product"},
               {"serial", "the USB serial number"}},
      .document = Document::List,
      // Anything after it is refused, options too.
      .rawArguments = true,
      .run = RunPorts,
  };
}

}  // namespace kelvo::cli
