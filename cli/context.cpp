#include "cli/context.h"

#include <cstdio>
#include <filesystem>
#include <set>

#include "cli/command.h"
#include "device/baud_rates.h"
#include "link/com_map.h"

namespace kelvo::cli {

std::string ComboText(int portNumber) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "COM%3d", portNumber);
  return buf;
}

Context::Context(GlobalOptions opts, FILE* o, FILE* e, FILE* in)
    : options(std::move(opts)),
      form(o, e, in),
      serial(MakeSerialBackend([this](const std::string& name) { return Resolve(name); })),
      out(o),
      err(e) {
  form.showReceiveDump = options.dump;
  form.assumeYes = options.yes;
}

std::optional<std::string> Context::Resolve(const std::string& name) const {
  if (auto it = privateNames_.find(name); it != privateNames_.end()) return it->second;
  return ResolveComPort(name);
}

Session& Context::session() {
  if (!session_) {
    session_ = std::make_unique<Session>(Platform{form, *clock, pump, *serial, *programs, *opener});
  }
  return *session_;
}

bool Context::SelectPort() {
  namespace fs = std::filesystem;
  const auto map = ReadComMap();
  const std::string& p = options.port;
  int number = 0;
  if (p.empty()) {
    if (!map || map->empty()) {
      std::fprintf(err, "kelvo: no serial port found; attach the device or give --port\n");
      return false;
    }
    number = map->front().number;
  } else if (auto n = ParseInteger(p)) {
    number = static_cast<int>(*n);
  } else if (ComNumber(p) != 0) {
    number = ComNumber(p);
  } else if (p.find('/') != std::string::npos) {
    std::error_code ec;
    const fs::path wanted = fs::weakly_canonical(p, ec);
    std::set<int> used;
    if (map) {
      for (const ComPort& c : *map) {
        used.insert(c.number);
        if (fs::weakly_canonical(c.device, ec) == wanted) number = c.number;
      }
    }
    if (number == 0) {
      // A device outside the map gets a number of its own for this run.
      for (int n = 255; n >= 1 && number == 0; --n)
        if (!used.count(n)) number = n;
      privateNames_["COM" + std::to_string(number)] = p;
    }
  }
  if (number < 1 || number > 255) {
    std::fprintf(err, "kelvo: bad port '%s': give COM<n>, <n> (1..255) or a device path\n",
                 p.c_str());
    return false;
  }
  const uint8_t baudIndex = BaudIndexOf(static_cast<int32_t>(options.baud));
  if (BaudRateTable[baudIndex] != static_cast<uint32_t>(options.baud)) {
    std::fprintf(err, "kelvo: unsupported --baud %ld; one of 4800 9600 19200 38400 57600 115200 "
                      "230400 460800\n", options.baud);
    return false;
  }
  portNumber = number;
  form.SetText("ComboBox_COM", ComboText(number));
  form.SetItemIndex("ComboBox_COM_Baud", baudIndex);
  return true;
}

}  // namespace kelvo::cli
