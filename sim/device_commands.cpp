// The firmware's answers to the settings, control and self-test commands:
// serial number and user name writes (echoed back), NMEA routing, GPS power,
// GPS cold start, the link debug flag, the self-test and its battery reading.
//
// Faults of this module: echo-mismatch[@05.02|@05.03] echoes something other
// than what was written (and keeps the old value).
#include <cstring>

#include "sim/sim_device.h"

namespace kelvo::sim {
namespace {

const SimOption kPassMask({"bit-pass-mask",
                           "self-test pass mask sent as the result (default: every requested item passes)"});
const SimOption kBattery({"battery", "battery reading of CMD_BIT_VALUES (default 3950)"});
const SimOption kBitDelay({"bit-delay-ms", "time the self-test takes before its result (default 200)"});

void Put32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
uint32_t Get32(const Bytes& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

// A command that only switches something and acknowledges.
void Switch(SimDevice& d, uint8_t code, const char* what, void (*apply)(DeviceState&)) {
  d.OnCommand(code, [what, apply](SimDevice& dev, const Bytes&) {
    apply(dev.state);
    dev.Trace(std::string("# ") + what);
    dev.Ack();
  });
}

const SimModule kModule([](SimDevice& d) {
  d.OnConfig(0x02, [](SimDevice& dev, const Bytes& p) {  // SUB_WRITE_SERIAL
    if (p.size() < 6) return;
    uint32_t number = Get32(p, 2);
    if (dev.faults.Check("echo-mismatch", dev.currentKey) != nullptr) {
      number = dev.state.serialNumber + 1;
    } else {
      dev.state.serialNumber = number;
    }
    Bytes data;
    Put32(data, number);
    dev.Reply(0x82, data);  // RSP_SERIAL_WRITTEN
  });

  d.OnConfig(0x03, [](SimDevice& dev, const Bytes& p) {  // SUB_WRITE_USERNAME
    Bytes area(p.begin() + 2, p.end());
    area.resize(16, 0);
    area[15] = 0;
    if (dev.faults.Check("echo-mismatch", dev.currentKey) != nullptr) {
      for (uint8_t& b : area) b = b == 0 ? 0 : static_cast<uint8_t>(b ^ 0x20);
      if (area[0] == 0) area[0] = '?';
    } else {
      dev.state.userName.assign(reinterpret_cast<const char*>(area.data()),
                                strnlen(reinterpret_cast<const char*>(area.data()), area.size()));
    }
    dev.Reply(0x83, area);  // RSP_USERNAME_WRITTEN
  });

  Switch(d, 0x15, "NMEA routed to USB", [](DeviceState& s) { s.nmeaRouting = true; });
  Switch(d, 0x16, "NMEA routing off", [](DeviceState& s) { s.nmeaRouting = false; });
  Switch(d, 0x17, "GPS power on", [](DeviceState& s) { s.gpsPower = true; });
  Switch(d, 0x18, "GPS power off", [](DeviceState& s) { s.gpsPower = false; });
  Switch(d, 0x19, "GPS cold start", [](DeviceState& s) { s.gpsPower = true; });
  Switch(d, 0x1B, "link debug flag on", [](DeviceState& s) { s.debugFlag = true; });

  d.OnCommand(0x13, [](SimDevice& dev, const Bytes& p) {  // CMD_BIT_START
    if (p.size() < 5) return;
    const uint32_t requested = Get32(p, 1);
    const uint32_t pass = dev.options.Has("bit-pass-mask")
                              ? static_cast<uint32_t>(dev.options.Int("bit-pass-mask", 0))
                              : requested;
    dev.Ack();
    const int key = dev.currentKey;
    const int delayMs = static_cast<int>(dev.options.Int("bit-delay-ms", 200));
    dev.After(delayMs, [&dev, key, pass] {
      const int saved = dev.currentKey;
      dev.currentKey = key;
      Bytes data;
      Put32(data, pass);
      dev.Reply(0x93, data);  // RSP_BIT_RESULT
      dev.currentKey = saved;
    });
  });

  d.OnCommand(0x34, [](SimDevice& dev, const Bytes&) {  // CMD_BIT_VALUES
    const auto battery = static_cast<uint16_t>(dev.options.Int("battery", 3950));
    // The battery reading, then a heart rate the PC does not read.
    dev.Reply(0xB4, {static_cast<uint8_t>(battery), static_cast<uint8_t>(battery >> 8), 72, 0});
  });
});

}  // namespace
}  // namespace kelvo::sim
