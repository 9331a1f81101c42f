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
    session_ = std::make_unique<Session>(Platform{form, watch, watch, *serial, *programs, *opener});
    watch.Watch(&session_->channel);
  }
  return *session_;
}

namespace {

// Decimal digits only: no sign, no blanks.
bool AllDigits(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

std::optional<int> PortOptionNumber(const std::string& text) {
  if (auto n = ParseInteger(text)) {
    if (*n < 1 || *n > 255) return std::nullopt;
    return static_cast<int>(*n);
  }
  if (const int n = ComNumber(text); n != 0) return n;
  if (text.find('/') != std::string::npos) return 0;
  return std::nullopt;
}

std::optional<long> BaudOption(const std::string& text, std::string* why) {
  const auto n = ParseInteger(text);
  if (!n && !AllDigits(text)) {
    *why = "--baud takes a number of bits per second";
    return std::nullopt;
  }
  // A number too large for any integer type is as unsupported as 12345.
  if (n) {
    for (uint32_t rate : BaudRateTable)
      if (*n == static_cast<long long>(rate)) return static_cast<long>(rate);
  }
  *why = "unsupported --baud " + text + "; one of";
  for (uint32_t rate : BaudRateTable) why->append(1, ' ').append(std::to_string(rate));
  return std::nullopt;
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
  } else if (const auto n = PortOptionNumber(p); n && *n != 0) {
    number = *n;
  } else if (n) {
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
      for (int k = 255; k >= 1 && number == 0; --k)
        if (!used.count(k)) number = k;
      privateNames_["COM" + std::to_string(number)] = p;
    }
  }
  if (number < 1 || number > 255) {
    std::fprintf(err, "kelvo: bad port '%s': give COM<n>, <n> (1..255) or a device path\n",
                 p.c_str());
    return false;
  }
  std::string why;
  if (!BaudOption(std::to_string(options.baud), &why)) {
    std::fprintf(err, "kelvo: %s\n", why.c_str());
    return false;
  }
  const uint8_t baudIndex = BaudIndexOf(static_cast<int32_t>(options.baud));
  portNumber = number;
  form.SetText("ComboBox_COM", ComboText(number));
  form.SetItemIndex("ComboBox_COM_Baud", baudIndex);
  InstallInterruptHandlers();
  return true;
}

}  // namespace kelvo::cli
