// The connection's other modes and the settings against the simulated
// device in-process.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "inproc_stack.h"

namespace kelvo::test {
namespace {

TEST(InProcessDevice, FirmwareUpdateModeNamesThePortAndClosesIt) {
  InProcessStack k({"--reboot-gone-ms", "300"});
  k.form.Present(k.connection.Connect({3, 7, OperationMode::FirmwareUpdate}));
  EXPECT_EQ(k.form.boxes, std::vector<std::string>{"Start HT now, port=COM3"});
  EXPECT_EQ(k.form.memo, (std::vector<std::string>{"USB-FW UPdate on,run hypterminal now...",
                                                   "Device disconnected"}));
  EXPECT_EQ(k.connection.connected, 0);
  EXPECT_EQ(k.channel.openPort, nullptr);
  EXPECT_FALSE(k.sim.serial.IsOpen());
  EXPECT_EQ(CountOf(k.sim.trace, "A0 A2 01 00 14 14 00 B0 B3"), 1u);  // CMD_REBOOT
}

// The echo of a write that came after its wait gave up arrives during the
// next write, before that write's own echo: it answers the write before.
// (The first echo comes 3.6 s after its write, early in the second write's
// wait of 2000 polls, whose own echo comes 1.7 s after it.)
TEST(InProcessDevice, LateSerialNumberEchoIsNotTakenForTheNextWrite) {
  InProcessStack k({"--pace", "--serial", "77", "--fault", "delay@05.02:1:3600", "--fault",
                    "delay@05.02:2:1700"});
  ASSERT_NO_FATAL_FAILURE(k.Connect());
  k.form.Present(k.settings.WriteSerialNumberText("1111"));
  k.form.Present(k.settings.WriteSerialNumberText("2222"));
  EXPECT_EQ(k.form.memo, (std::vector<std::string>{"Timeout Error", "Device Serial Number updated successfully."}));
  EXPECT_EQ(k.connection.deviceInfo.serialNumber, 2222u);
  EXPECT_EQ(k.sim.device().state.serialNumber, 2222u);
  k.connection.Disconnect();
  // The firmware version was asked for at connect and once more before the
  // second write, so that no late echo was still on its way.
  EXPECT_EQ(CountOf(k.sim.trace, "A0 A2 02 00 05 06 0B 00 B0 B3"), 2u);
}

}  // namespace
}  // namespace kelvo::test
