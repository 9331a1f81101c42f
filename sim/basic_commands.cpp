// The firmware's answers to the link basics: sync, link mode, the firmware
// version and logger status queries, block reads of memory, and reboot.
#include <cstring>

#include "sim/sim_device.h"

namespace kelvo::sim {
namespace {

const SimOption kFw({"fw-version", "firmware version text (default \"KELVO 2.14.0529\")"});
const SimOption kSerial({"serial", "serial number (default 1234)"});
const SimOption kUser({"user", "user name (default \"username\")"});
const SimOption kCapacity({"capacity", "log capacity in bytes (default 2097152)"});
const SimOption kRebootGone({"reboot-gone-ms",
                             "after CMD_REBOOT the port vanishes for this long (default 3000)"});

// Low byte first: 2097152 (0x00200000) goes out as 00 00 20 00.
void Put32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
uint32_t Get32(const Bytes& b, size_t at) {
  // The caller makes sure that four bytes exist from `at` on. The top byte is widened before its
  // shift because a value of 0x80 or more would reach the sign bit of an int.
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

// What CMD_READ_BLOCK sees: the track memory below 0x10000, the log above,
// erased flash (0xFF) beyond the log.
uint8_t MemoryAt(const DeviceState& s, uint32_t address) {
  if (address < 0x10000) return s.trackMemory[address];
  const uint32_t offset = address - 0x10000;
  // Log offsets start at 0 for address 0x10000, so 0x10005 reads log byte 5.
  return offset < s.log.size() ? s.log[offset] : 0xFF;
}

const SimModule kModule([](SimDevice& d) {
  const Options& o = d.options;
  // Each option falls back to the value already in the state, so the defaults named in the help
  // texts have to be kept in step with DeviceState.
  d.state.firmwareVersion = o.Text("fw-version", d.state.firmwareVersion);
  d.state.serialNumber = static_cast<uint32_t>(o.Int("serial", d.state.serialNumber));
  d.state.userName = o.Text("user", d.state.userName);
  d.state.logCapacity = static_cast<uint32_t>(o.Int("capacity", d.state.logCapacity));

  d.OnCommand(0x01, [](SimDevice& dev, const Bytes&) { dev.Ack(); });  // CMD_SYNC
  d.OnCommand(0x1F, [](SimDevice& dev, const Bytes&) { dev.Ack(); });  // CMD_LINK_MODE
  // Accepted without any reply, unlike the two commands above.
  d.OnCommand(0x0E, [](SimDevice&, const Bytes&) {});                 // CMD_LINK_END

  d.OnConfig(0x06, [](SimDevice& dev, const Bytes&) {  // SUB_FW_VERSION
    Bytes data(dev.state.firmwareVersion.begin(), dev.state.firmwareVersion.end());
    data.push_back(0);
    dev.Reply(0x86, data);
  });
  d.OnConfig(0x05, [](SimDevice& dev, const Bytes&) {  // SUB_LOGGER_STATUS
    Bytes data;
    // Whole 32-byte units only: a log of 100 bytes reports 3. With the two values after it this
    // fills 12 bytes, and the zero-terminated user name follows.
    Put32(data, static_cast<uint32_t>(dev.state.log.size() / 32));
    Put32(data, dev.state.logCapacity);
    Put32(data, dev.state.serialNumber);
    data.insert(data.end(), dev.state.userName.begin(), dev.state.userName.end());
    data.push_back(0);
    dev.Reply(0x85, data);
  });

  d.OnCommand(0x04, [](SimDevice& dev, const Bytes& p) {  // CMD_READ_BLOCK
    // The address is in bytes 1 to 4 and the size in bytes 5 and 6, so a shorter request cannot be
    // read and gets no answer.
    if (p.size() < 7) return;
    const uint32_t address = Get32(p, 1);
    const uint16_t size = static_cast<uint16_t>(p[5] | (p[6] << 8));
    Bytes data(size);
    // Looked up byte by byte, so a block may cross the border: 32 bytes from 0xFFF0 take 16 from
    // the track memory and 16 from the log.
    for (uint32_t i = 0; i < size; ++i) data[i] = MemoryAt(dev.state, address + i);
    dev.Reply(0x84, data);
  });

  d.OnCommand(0x14, [](SimDevice& dev, const Bytes&) {  // CMD_REBOOT
    dev.Ack();
    const int goneMs = static_cast<int>(dev.options.Int("reboot-gone-ms", 3000));
    // The acknowledgement is issued first, and the port vanishes only in these later callbacks.
    // goneMs is captured by value because they run after this handler has returned.
    dev.WhenDrained([&dev, goneMs] {
      dev.After(50, [&dev, goneMs] {
        // Set before the port goes, as the boot loader's start handler installs its receiver only
        // when it finds this flag.
        dev.state.bootloader = true;
        dev.Disappear(goneMs);
      });
    });
  });
});

}  // namespace
}  // namespace kelvo::sim
