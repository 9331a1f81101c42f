/*
 * Builds the table from COM numbers to Linux devices and looks single ports up in it. ReadComMap
 * fills a map keyed by number, first from the device folder by fixed offsets and then from the
 * user's links, so a link replaces a device already stored under its number. ResolveComPort
 * rebuilds the table on each call, so it sees devices that have come or gone since.
 */
#include "ports/com_map.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <system_error>

namespace kelvo {
namespace fs = std::filesystem;

std::string DefaultComMapFolder() {
  std::string base;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && *xdg != '\0') {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    base = std::string(home) + "/.config";
  } else {
    base = "/tmp";
  }
  return base + "/Varnhold/serialcomm";
}

namespace {

// k in "<prefix><k>", or -1.
int Suffix(const std::string& name, const std::string& prefix) {
  if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return -1;
  int k = 0;
  for (size_t i = prefix.size(); i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return -1;
    k = k * 10 + (name[i] - '0');
    // Stopping above 1000 keeps a long run of digits from overflowing the int; the limit lies well
    // beyond any k that gives a valid port number.
    if (k > 1000) return -1;
  }
  return k;
}

// A legacy UART slot exists for every ttyS<k>; only those with a port type
// other than "unknown" (0) have hardware behind them.
bool UartPresent(const ComMapRoots& roots, const std::string& tty) {
  std::ifstream in(roots.sysTtyFolder + "/" + tty + "/type");
  int type = 0;
  // A type file that is missing or does not start with a number counts as no hardware.
  return in && (in >> type) && type != 0;
}

}  // namespace

std::optional<std::vector<ComPort>> ReadComMap(const ComMapRoots& roots) {
  std::map<int, std::string> ports;
  std::error_code ec;

  fs::directory_iterator dev(roots.devFolder, ec);
  if (ec) return std::nullopt;
  for (const auto& entry : dev) {
    const std::string name = entry.path().filename().string();
    int number = 0;
    if (int k = Suffix(name, "ttyACM"); k >= 0) {
      number = k + 1;
    } else if (int k2 = Suffix(name, "ttyUSB"); k2 >= 0) {
      number = k2 + 65;
    } else if (int k3 = Suffix(name, "ttyS"); k3 >= 0) {
      if (!UartPresent(roots, name)) continue;
      number = k3 + 129;
    } else {
      continue;
    }
    // The offsets can pass the top of the range: ttyS126 becomes 255 and is kept, ttyS127 becomes
    // 256 and is dropped.
    if (number >= 1 && number <= 255) ports[number] = entry.path().string();
  }

  const std::string folder = roots.mapFolder.empty() ? DefaultComMapFolder() : roots.mapFolder;
  // With the error code given, a folder that cannot be opened yields no entries instead of
  // throwing, and the fixed rule's ports stand alone.
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    const int number = ComNumber(entry.path().filename().string());
    if (number == 0) continue;
    // The check follows the link, so it is the target that must exist; the path stored below is
    // the link's own.
    if (!fs::exists(entry.path(), ec)) continue;  // dangling: the device has gone
    ports[number] = entry.path().string();
  }

  std::vector<ComPort> result;
  result.reserve(ports.size());
  for (auto& [number, device] : ports) result.push_back({number, device});
  return result;
}

std::optional<std::string> ResolveComPort(const std::string& name, const ComMapRoots& roots) {
  const int number = ComNumber(name);
  if (number == 0) return std::nullopt;
  auto map = ReadComMap(roots);
  if (!map) return std::nullopt;
  for (const ComPort& p : *map) {
    if (p.number == number) return p.device;
  }
  return std::nullopt;
}

}  // namespace kelvo
