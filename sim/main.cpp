// kelvo-sim: simulated Kelvos on pseudo-terminals.
//
//   kelvo-sim [--units N] [--com N | --link PATH | --usb-root DIR] [--points N] [--pace] [--fault FAULT]...
//
// Prints "<link> <pty device>" for each unit once its port is ready (and
// again each time it comes back after a reboot), and removes its links when
// it exits.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ports/com_map.h"
#include "sim/faults.h"
#include "sim/pty_wire.h"
#include "sim/sim_device.h"
#include "sim/unit_options.h"
#include "sim/usb_tree.h"

namespace {

using kelvo::sim::OptionDef;
using kelvo::sim::SimOption;

const SimOption kUnits({"units", "simulate N loggers, each with its own port, identity, track, files and faults "
                                 "(default 1; see --com, --link, --usb-root and --fault)"});
const SimOption kCom({"com", "link the port as COM<N> in the COM map folder (default: lowest free); with "
                             "--units, COM<N> to COM<N+units-1>"});
const SimOption kLink({"link", "link the port at PATH instead of the COM map folder; with --units, PATH-1 to "
                               "PATH-<units>"});
// The rules between options are kept in main, not by these declarations: acm, usb-serial, usb-id
// and reboot-new-node are refused without usb-root, and com and link are refused with it.
const SimOption kUsbRoot({"usb-root", "show each unit as a USB logger below DIR instead of a COM link: "
                                      "DIR/dev/ttyACM<k> (its link printed), its /dev/serial/by-id link and "
                                      "its sysfs entry with the USB ids"});
const SimOption kAcm({"acm", "with --usb-root, the first unit's k of ttyACM<k>, the next units the "
                             "numbers after it (default: the lowest free in DIR/dev)"});
const SimOption kUsbSerial({"usb-serial", "with --usb-root, the USB serial number (default KV and the logger's "
                                          "serial number in 8 digits); with --units, TEXT-<unit>"});
const SimOption kUsbId({"usb-id", "with --usb-root, the USB vendor and product id VVVV:PPPP (default "
                                  "f055:4b56, made up)"});
const SimOption kNewNode({"reboot-new-node", "with --usb-root, a unit back from its reboot takes the lowest "
                                             "free ttyACM<k> other than the one it left, as when that is "
                                             "still held",
                          false});
const SimOption kHelp({"help", "this text", false});
const SimOption kVersion({"version", "print the version and exit", false});

void PrintHelp() {
  std::printf("usage: kelvo-sim [options]\n\nA simulated Kelvo GPS logger on a pseudo-terminal.\n\n");
  for (const OptionDef& s : kelvo::sim::DeclaredOptions()) {
    std::printf("  --%-16s %s%s\n", (s.name + (s.takesValue ? " X" : "")).c_str(), s.help.c_str(),
                s.repeatable ? " (repeatable)" : "");
  }
  std::printf("\nfault kinds (--fault KIND...):\n");
  for (const kelvo::sim::FaultKind& k : kelvo::sim::FaultKinds()) std::printf("  %-16s %s\n", k.name, k.effect);
}

int Refuse(const std::string& why) {
  std::fprintf(stderr, "kelvo-sim: %s\n", why.c_str());
  return 2;
}

// The COM links of the units: COM<first>.., or each the lowest free number.
std::vector<std::string> ComLinks(const kelvo::sim::Options& options, int units, std::string* error) {
  // The result is either one link per unit, or empty with *error set; main takes an empty list as
  // the refusal.
  const std::string folder = kelvo::DefaultComMapFolder();
  const auto map = kelvo::ReadComMap();
  std::vector<int> taken;
  // A number is in use when its link resolves to something, when the COM map lists it or when an
  // earlier unit of this run was given it. The last test is needed because no link is made until
  // RunOnPty opens the wires. exists() follows symlinks, so by that test a link to a vanished pty
  // counts as free, and LinkPlace::Attach replaces it.
  auto used = [&](int n) {
    bool u = std::filesystem::exists(folder + "/COM" + std::to_string(n));
    if (map)
      for (const auto& p : *map) u = u || p.number == n;
    for (int t : taken) u = u || t == n;
    return u;
  };
  const long long first = options.Int("com", 0);
  std::vector<std::string> links;
  for (int unit = 1; unit <= units; ++unit) {
    // With --com 5 and three units this gives 5, 6 and 7. A com of 0 means not chosen yet, and the
    // loop below then stops at the first unused number.
    long long com = first == 0 ? 0 : first + unit - 1;
    for (int n = 1; n <= 255 && com == 0; ++n)
      if (!used(n)) com = n;
    // Also reached with com still 0 when none of the 255 numbers is free. With --com 254 and three
    // units the third would be 256, and the whole run is refused.
    if (com < 1 || com > 255) {
      *error = units > 1 ? "--com takes 1..255, for every unit" : "--com takes 1..255";
      return {};
    }
    taken.push_back(static_cast<int>(com));
    links.push_back(folder + "/COM" + std::to_string(com));
  }
  return links;
}

// Takes exactly four hexadecimal digits on each side of the first colon, such as f055:4b56. A
// second colon fails the digit test, and id is left as it was unless both halves pass.
bool ParseUsbId(const std::string& text, kelvo::sim::UsbIdentity& id) {
  auto hex4 = [](const std::string& s) {
    return s.size() == 4 && s.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
  };
  const size_t colon = text.find(':');
  if (colon == std::string::npos || !hex4(text.substr(0, colon)) || !hex4(text.substr(colon + 1))) return false;
  id.vendorId = text.substr(0, colon);
  id.productId = text.substr(colon + 1);
  return true;
}

}  // namespace

// Checks the unit count and the faults, builds one PortPlace per unit, then puts a wire and a
// device on each; no pty exists until RunOnPty opens the wires. The exit status is 2 for refused
// arguments and otherwise what RunOnPty returns, while help and version leave with 0 before the
// other options are looked at.
int main(int argc, char** argv) {
  kelvo::sim::Options options;
  if (!options.Parse(argc, argv)) {
    std::fprintf(stderr, "kelvo-sim: %s (see --help)\n", options.Error().c_str());
    return 2;
  }
  if (options.Has("help")) {
    PrintHelp();
    return 0;
  }
  if (options.Has("version")) {
    std::printf("kelvo-sim %s\n", KELVO_PROJECT_VERSION);
    return 0;
  }
  const long long unitCount = options.Int("units", 1);
  if (unitCount < 1 || unitCount > 64) return Refuse("--units takes 1..64");
  const int units = static_cast<int>(unitCount);
  for (const std::string& f : options.All("fault")) {
    const auto split = kelvo::sim::SplitUnitFault(f);
    // The SimDevice constructor passes over a fault that does not parse without a message, so a
    // mistyped one has to be stopped here.
    if (!split || !kelvo::sim::ParseFault(split->fault)) return Refuse("bad --fault " + f);
    if (split->unit > units)
      return Refuse("bad --fault " + f + ": there " + (units == 1 ? "is one unit" : "are units 1 to " + std::to_string(units)));
  }

  const bool usb = options.Has("usb-root");
  for (const char* other : {"acm", "usb-serial", "usb-id", "reboot-new-node"})
    if (!usb && options.Has(other)) return Refuse(std::string("--") + other + " needs --usb-root");
  if (usb && (options.Has("com") || options.Has("link")))
    return Refuse("--usb-root names each port by its ttyACM node; --com and --link do not go with it");

  std::vector<std::unique_ptr<kelvo::sim::PortPlace>> places;
  // Outlives the branch that fills it, since the places built with it move into the wires and
  // serve until RunOnPty returns. The wires are declared later and so are destroyed first.
  std::unique_ptr<kelvo::sim::UsbTree> tree;
  if (usb) {
    kelvo::sim::UsbIdentity base;
    if (options.Has("usb-id") && !ParseUsbId(options.Text("usb-id"), base))
      return Refuse("--usb-id takes VVVV:PPPP, four hexadecimal digits each");
    const long long firstNode = options.Int("acm", -1);
    // The last unit's node counts too: --acm 252 with three units ends at 254 and passes, 253 does
    // not.
    if (options.Has("acm") && (firstNode < 0 || firstNode + units - 1 > 254)) return Refuse("--acm takes 0..254");
    tree = std::make_unique<kelvo::sim::UsbTree>(options.Text("usb-root"));
    std::string error;
    if (!tree->Prepare(&error)) return Refuse(error);
    const kelvo::sim::DeviceState defaults;
    for (int unit = 1; unit <= units; ++unit) {
      kelvo::sim::UsbIdentity id = base;
      if (options.Has("usb-serial")) {
        id.serial = kelvo::sim::UnitPath(options.Text("usb-serial"), unit, units);
      } else {
        // Serial number 1234 gives KV00001234 for unit 1 and KV00001235 for unit 2; a number
        // longer than eight digits stays whole.
        std::string digits = std::to_string(options.Int("serial", defaults.serialNumber) + unit - 1);
        if (digits.size() < 8) digits.insert(0, 8 - digits.size(), '0');
        id.serial = "KV" + digits;
      }
      const int node = firstNode >= 0 ? static_cast<int>(firstNode) + unit - 1 : tree->FreeNode();
      places.push_back(std::make_unique<kelvo::sim::UsbPlace>(*tree, unit, node, id, options.Has("reboot-new-node")));
    }
  } else if (options.Has("link")) {
    for (int unit = 1; unit <= units; ++unit)
      places.push_back(std::make_unique<kelvo::sim::LinkPlace>(kelvo::sim::UnitPath(options.Text("link"), unit, units)));
  } else {
    std::string error;
    const std::vector<std::string> links = ComLinks(options, units, &error);
    if (links.empty()) return Refuse(error);
    for (const std::string& link : links) places.push_back(std::make_unique<kelvo::sim::LinkPlace>(link));
  }

  kelvo::sim::SteadyTime time;
  // Each device works on its wire by reference and run holds plain pointers, so every object sits
  // in its own allocation and does not move while the vectors grow. The order of declaration
  // destroys devices before wires, and wires before options.
  std::vector<std::unique_ptr<kelvo::sim::Options>> unitOptions;
  std::vector<std::unique_ptr<kelvo::sim::PtyWire>> wires;
  std::vector<std::unique_ptr<kelvo::sim::SimDevice>> devices;
  std::vector<kelvo::sim::PtyUnit> run;
  for (int unit = 1; unit <= units; ++unit) {
    unitOptions.push_back(std::make_unique<kelvo::sim::Options>(kelvo::sim::UnitOptions(options, unit, units)));
    wires.push_back(std::make_unique<kelvo::sim::PtyWire>(std::move(places[unit - 1])));
    devices.push_back(std::make_unique<kelvo::sim::SimDevice>(*unitOptions.back(), *wires.back(), time));
    // Start, called from RunOnPty, runs the hooks registered by then, so the modules have to be
    // installed first.
    kelvo::sim::SetUpDevice(*devices.back());
    run.push_back({devices.back().get(), wires.back().get()});
  }
  return kelvo::sim::RunOnPty(run);
}
