// The firmware's answers to the log memory commands: both clears of the log
// (acknowledged at once, completed after the erase time), the one-step clear,
// and the erase and write of the 64 KB track memory.
#include <cstdio>

#include "sim/sim_device.h"

namespace kelvo::sim {
namespace {

const SimOption kEraseMs({"erase-ms", "time the log erase takes before its completion reply (default 3000)"});
const SimOption kLogOut({"log-out", "write the logged records to FILE at start (what a full download must give)"});
const SimOption kTrkRandom({"trk-random", "fill the track memory with bytes generated from SEED"});
const SimOption kTrkOut({"trk-out", "write the track memory to FILE at start and after every erase or whole-image write"});

uint32_t Get32(const Bytes& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

bool WriteFile(const std::string& path, const Bytes& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

void SaveTrack(SimDevice& dev) {
  if (dev.options.Has("trk-out")) WriteFile(dev.options.Text("trk-out"), dev.state.trackMemory);
}

// The clear of the log by a CMD_CONFIG mode: acknowledged now, the log is
// empty after the erase time and the completion reply (mode | 0x80) follows.
void StartClear(SimDevice& dev, uint8_t mode) {
  dev.Ack();
  const int key = dev.currentKey;
  const int eraseMs = static_cast<int>(dev.options.Int("erase-ms", 3000));
  dev.Trace("# clearing the log, mode " + std::to_string(mode));
  dev.After(eraseMs, [&dev, key, mode] {
    dev.state.log.clear();
    const int saved = dev.currentKey;
    dev.currentKey = key;
    dev.Reply(static_cast<uint8_t>(mode | 0x80));
    dev.currentKey = saved;
  });
}

const SimModule kModule([](SimDevice& d) {
  const Options& o = d.options;
  if (o.Has("trk-random")) {
    uint32_t seed = static_cast<uint32_t>(o.Int("trk-random", 1));
    for (uint8_t& b : d.state.trackMemory) {
      seed = seed * 1664525u + 1013904223u;
      b = static_cast<uint8_t>(seed >> 24);
    }
  }
  SaveTrack(d);
  if (o.Has("log-out") && !WriteFile(o.Text("log-out"), d.state.log))
    std::fprintf(stderr, "kelvo-sim: cannot write %s\n", o.Text("log-out").c_str());

  d.OnConfig(0x0B, [](SimDevice& dev, const Bytes&) { StartClear(dev, 0x0B); });  // SUB_CLEAR_LOG
  d.OnConfig(0x04, [](SimDevice& dev, const Bytes&) { StartClear(dev, 0x04); });  // SUB_QUICK_CLEAR

  d.OnCommand(0x0B, [](SimDevice& dev, const Bytes&) {  // CMD_CLEAR_LOG
    dev.state.log.clear();
    dev.Ack();
  });

  d.OnCommand(0x1E, [](SimDevice& dev, const Bytes& p) {  // CMD_TRK_ERASE
    if (p.size() < 5) return;
    const uint32_t address = Get32(p, 1);
    if (address >= dev.state.trackMemory.size()) return;
    const uint32_t sector = address & ~0xFFFu;
    dev.Trace("# erase sector " + std::to_string(sector));
    for (uint32_t i = 0; i < 4096; ++i) dev.state.trackMemory[sector + i] = 0xFF;
    SaveTrack(dev);
    dev.Ack();
  });

  d.OnCommand(0x1D, [](SimDevice& dev, const Bytes& p) {  // CMD_TRK_WRITE
    if (p.size() < 7) return;
    const uint32_t address = Get32(p, 1);
    const uint16_t n = static_cast<uint16_t>(p[5] | (p[6] << 8));
    if (n < 1 || n > 48 || p.size() != 7u + n) return;
    if (static_cast<uint64_t>(address) + n > dev.state.trackMemory.size()) return;
    for (uint16_t i = 0; i < n; ++i) dev.state.trackMemory[address + i] = p[7 + i];
    if (address + n == dev.state.trackMemory.size()) SaveTrack(dev);
    dev.Ack();
  });
});

}  // namespace
}  // namespace kelvo::sim
