// kelvo-sim: a simulated Kelvo on a pseudo-terminal.
//
//   kelvo-sim [--com N | --link PATH] [--points N] [--pace] [--fault FAULT]... 
//
// Prints "<link> <pty device>" once the port is ready (and again each time it
// comes back after a reboot), and removes its link when it exits.
#include <cstdio>
#include <filesystem>
#include <string>

#include "ports/com_map.h"
#include "sim/faults.h"
#include "sim/pty_wire.h"
#include "sim/sim_device.h"

namespace {

using kelvo::sim::OptionDef;
using kelvo::sim::SimOption;

const SimOption kCom({"com", "link the port as COM<N> in the COM map folder (default: lowest free)"});
const SimOption kLink({"link", "link the port at PATH instead of the COM map folder"});
const SimOption kHelp({"help", "this text", false});
const SimOption kVersion({"version", "print the version and exit", false});

void PrintHelp() {
  std::printf("usage: kelvo-sim [options]\n\nA simulated Kelvo GPS logger on a pseudo-terminal.\n\n");
  for (const OptionDef& s : kelvo::sim::DeclaredOptions()) {
    // The " X" is joined to the name first so that the padding to 16 columns covers both.
    std::printf("  --%-16s %s%s\n", (s.name + (s.takesValue ? " X" : "")).c_str(), s.help.c_str(),
                s.repeatable ? " (repeatable)" : "");
  }
  std::printf("\nfault kinds (--fault KIND...):\n");
  for (const kelvo::sim::FaultKind& k : kelvo::sim::FaultKinds()) std::printf("  %-16s %s\n", k.name, k.effect);
}

}  // namespace

// Exits with 2 on bad options before a port exists, with 0 after the help or version text, and
// otherwise with the result of RunOnPty.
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
  // The parsed faults are dropped here; this pass only turns a malformed one into a usage error.
  for (const std::string& f : options.All("fault")) {
    if (!kelvo::sim::ParseFault(f)) {
      std::fprintf(stderr, "kelvo-sim: bad --fault %s\n", f.c_str());
      return 2;
    }
  }

  std::string link = options.Text("link");
  if (link.empty()) {
    const std::string folder = kelvo::DefaultComMapFolder();
    long long com = options.Int("com", 0);
    // 0 stands for "not given", so "--com 0" also picks the lowest free number.
    if (com == 0) {
      auto map = kelvo::ReadComMap();
      for (int n = 1; n <= 255 && com == 0; ++n) {
        // exists follows symlinks, so a COM link whose target is gone counts as free;
        // PtyPort::Link then replaces it. Numbers in the COM map count as used even without a
        // link.
        bool used = std::filesystem::exists(folder + "/COM" + std::to_string(n));
        if (map)
          for (const auto& p : *map) used = used || p.number == n;
        if (!used) com = n;
      }
    }
    // Also reached with com still 0 when all 255 numbers are used.
    if (com < 1 || com > 255) {
      std::fprintf(stderr, "kelvo-sim: --com takes 1..255\n");
      return 2;
    }
    link = folder + "/COM" + std::to_string(com);
  }

  // The wire and the clock are declared before the device built on them, so they are destroyed
  // after it.
  kelvo::sim::PtyWire wire(link);
  kelvo::sim::SteadyTime time;
  kelvo::sim::SimDevice device(options, wire, time);
  kelvo::sim::SetUpDevice(device);
  return kelvo::sim::RunOnPty(device, wire);
}
