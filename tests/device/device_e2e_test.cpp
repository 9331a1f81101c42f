// The connection, settings and self-test through a real pty against
// kelvo-sim: in-process on the POSIX backend, and through `kelvo`.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <regex>

#include "device/connection.h"
#include "device/device_settings.h"
#include "device/page_tree.h"
#include "link/memory_form.h"
#include "link/posix_serial.h"
#include "link/system_clock.h"
#include "sim_harness.h"
#include "sim_test.h"

namespace kelvo::test {
namespace {

using SteadyTime = std::chrono::steady_clock;

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

size_t CountLines(const std::vector<std::string>& lines, const std::string& line) {
  return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
}

struct SimRun : SimTest {
  SimRun() : SimTest("kelvo-device-e2e") {}
  std::string trace = dir + "/trace.txt";

  void Start(int com, std::vector<std::string> args) {
    args.insert(args.begin(), {"--com", std::to_string(com), "--trace", trace});
    LaunchSim(args);
  }
  RunResult Kelvo(int com, std::vector<std::string> args) {
    args.insert(args.begin(), {"--port", "COM" + std::to_string(com)});
    return RunKelvo(args, dir);
  }
  std::vector<std::string> Trace() const { return ReadLines(trace); }
};

TEST_F(SimRun, InfoConnectsShowsTheDeviceAndDisconnectsOnce) {
  Start(160, {"--serial", "1234", "--user", "bob", "--points", "3"});
  const RunResult r = Kelvo(160, {"info"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_TRUE(Contains(r.out,
                       "Device in MTN mode\nDetecting device...\nDevice sync OK... \n"
                       "FW:KELVO 2.14.0529 \nLog points:3,Max points:65536,Dev sno:1234,User:bob\n"
                       "Device connected \n"))
      << r.out;
  EXPECT_TRUE(Contains(r.out, "Window caption:   Drimo Link V1.1V0529U (000001234::bob)\n"));
  EXPECT_TRUE(Contains(r.out, "Maximum points:   65536\n"));
  EXPECT_TRUE(std::regex_search(r.out, std::regex("Log file name:    .*/000001234_bob_[0-9]{8}_[0-9]{6}\\.sbp\n")))
      << r.out;
  EXPECT_TRUE(r.out.size() >= 21 && r.out.substr(r.out.size() - 21) == "Device disconnected.\n");
  const auto lines = Trace();
  EXPECT_EQ(CountLines(lines, "A0 A2 01 00 1F 1F 00 B0 B3"), 1u);  // CMD_LINK_MODE
  EXPECT_EQ(CountLines(lines, "A0 A2 01 00 0E 0E 00 B0 B3"), 1u);  // CMD_LINK_END
}

TEST_F(SimRun, SilentDeviceInDataLinkModeFailsWithTheBox) {
  Start(161, {"--fault", "silent"});
  const auto start = SteadyTime::now();
  const RunResult r = Kelvo(161, {"info"});
  const double secs = std::chrono::duration<double>(SteadyTime::now() - start).count();
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(Contains(r.out,
                       "USB-MTN Failed !\nOpen COM port error!\n"
                       "Check if the GPS device is in ZelkLink mode..\n"
                       "Check if the proper com port is selected...\n"
                       "Unplug and plug the GPS USB cable again...\nDevice disconnected.\n"))
      << r.out;
  EXPECT_TRUE(Contains(r.err, "Device not detected, check COM port and try again!\n")) << r.err;
  EXPECT_GE(secs, 1.5);
  // The link was ended although the device never answered.
  EXPECT_EQ(CountLines(Trace(), "A0 A2 01 00 0E 0E 00 B0 B3"), 1u);
}

TEST_F(SimRun, TestModeConnectsToADeviceThatIgnoresTheLinkMode) {
  Start(162, {"--fault", "silent@1F"});
  const RunResult r = Kelvo(162, {"info", "--mode", "test"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_TRUE(Contains(r.out, "Device connected \n"));
  EXPECT_FALSE(Contains(r.out, "USB-MTN"));
  // Test mode ends the connection without CMD_LINK_END.
  EXPECT_EQ(CountLines(Trace(), "A0 A2 01 00 0E 0E 00 B0 B3"), 0u);
}

TEST_F(SimRun, FirmwareUpdateModeNamesThePortAndClosesIt) {
  Start(163, {"--reboot-gone-ms", "300"});
  MemoryForm form;
  SteadyClock clock;
  NoMessagePump pump;
  PosixSerialBackend backend;
  SerialChannel channel{backend, clock, pump, form};
  PacketLink link{channel, form};
  Connection connection{link, form};
  DeclarePageTree(form);
  form.SetText("ComboBox_COM", "COM163");
  form.SetItemIndex("ComboBox_COM_Baud", 7);
  form.SetItemIndex("RadioGroup_Op", 1);
  connection.BitBtn_connectClick();
  EXPECT_EQ(form.boxes, std::vector<std::string>{"Start HT now, port=COM163"});
  EXPECT_EQ(form.memo, (std::vector<std::string>{"USB-FW UPdate on,run hypterminal now...",
                                                 "Device disconnected"}));
  EXPECT_EQ(connection.connected, 0);
  EXPECT_EQ(channel.openPort, nullptr);
  EXPECT_FALSE(backend.IsOpen());
  EXPECT_EQ(form.Text("BitBtn_connect"), "Connect");
  EXPECT_EQ(CountLines(Trace(), "A0 A2 01 00 14 14 00 B0 B3"), 1u);  // CMD_REBOOT
}

TEST_F(SimRun, SerialNumberWriteAndEchoMismatch) {
  Start(164, {"--serial", "77", "--fault", "echo-mismatch@05.02:2"});
  RunResult r = Kelvo(164, {"set-serial", "000001234"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_TRUE(Contains(r.out, "Device Serial Number updated successfully.\n"));
  EXPECT_EQ(CountLines(Trace(), "A0 A2 06 00 05 02 D2 04 00 00 DD 00 B0 B3"), 1u);

  // The second write is echoed wrongly: reported as unsuccessful.
  r = Kelvo(164, {"set-serial", "5678"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(Contains(r.out, "Device Serial Number updated unsuccessfully!\n")) << r.out;

  r = Kelvo(164, {"set-serial", "12x"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_TRUE(Contains(r.err, "is not a decimal number")) << r.err;
}

// The echo of a write that came after its wait gave up arrives during the
// next write, before that write's own echo: it answers the write before.
// (A wait of 2000 polls lasts 2.0 s or a little more: the first echo comes
// 3.6 s after its write, early in the second write's wait, whose own echo
// comes 1.7 s after it.)
TEST_F(SimRun, LateSerialNumberEchoIsNotTakenForTheNextWrite) {
  Start(169, {"--pace", "--serial", "77", "--fault", "delay@05.02:1:3600", "--fault",
              "delay@05.02:2:1700"});
  MemoryForm form;
  SteadyClock clock;
  NoMessagePump pump;
  PosixSerialBackend backend;
  SerialChannel channel{backend, clock, pump, form};
  PacketLink link{channel, form};
  Connection connection{link, form};
  DeviceSettings settings{connection};
  DeclarePageTree(form);
  form.SetText("ComboBox_COM", "COM169");
  form.SetItemIndex("ComboBox_COM_Baud", 7);
  form.SetItemIndex("RadioGroup_Op", 0);
  connection.BitBtn_connectClick();
  ASSERT_EQ(connection.connected, 1);
  form.memo.clear();

  form.SetText("MaskEdit_sno", "1111");
  settings.Button_update_sno_binClick();
  form.SetText("MaskEdit_sno", "2222");
  settings.Button_update_sno_binClick();
  EXPECT_EQ(form.memo, (std::vector<std::string>{"Timeout Error",
                                                 "Device Serial Number updated successfully."}));
  EXPECT_EQ(connection.deviceInfo.serialNumber, 2222u);
  connection.BitBtn_connectClick();
  // The firmware version was asked for at connect and once more before the
  // second write, so that no late echo was still on its way.
  EXPECT_EQ(CountLines(Trace(), "A0 A2 02 00 05 06 0B 00 B0 B3"), 2u);
}

TEST_F(SimRun, UserNamesOfFifteenAndSixteenCharacters) {
  Start(165, {});
  RunResult r = Kelvo(165, {"set-user", "abcdefghijklmno"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_TRUE(Contains(r.out, "Username updated successfully.\n"));
  EXPECT_EQ(CountLines(Trace(),
                       "A0 A2 12 00 05 03 61 62 63 64 65 66 67 68 69 6A 6B 6C 6D 6E 6F 00 "
                       "20 06 B0 B3"),
            1u);

  r = Kelvo(165, {"set-user", "abcdefghijklmnop"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_TRUE(Contains(r.err, "Username format Error(1~15 char)!\n")) << r.err;
  size_t writes = 0;
  for (const std::string& line : Trace()) writes += line.rfind("A0 A2 12 00 05 03", 0) == 0;
  EXPECT_EQ(writes, 1u);  // the rejected name was never sent
}

TEST_F(SimRun, SelfTestWithTheFormsTicksAndAFailingItem) {
  Start(166, {"--battery", "4122", "--fault", "drop@34:2"});
  RunResult r = Kelvo(166, {"selftest"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_TRUE(Contains(r.out,
                       "Test mask sent: 0x0400002A\nPass mask:      0x0400002A\n"
                       "rtc      RTC             PASS\nsfm      SFM ID          PASS\n"
                       "msensor  M-sensor ID     PASS\ngsensor  G-sensor ID     PASS\n"
                       "battery  Battery         PASS\nBattery:        4122\n"))
      << r.out;
  EXPECT_EQ(CountLines(Trace(), "A0 A2 05 00 13 2A 00 00 04 41 00 B0 B3"), 1u);

  // The second battery reply is dropped: the reading shows 0.
  r = Kelvo(166, {"selftest", "--items", "rtc,keys,ttff"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_TRUE(Contains(r.out, "Test mask sent: 0x08000020\n"));
  EXPECT_TRUE(Contains(r.out, "ttff     GPS_TTFF        NOT TESTED (no test bit)\n"));
  EXPECT_TRUE(Contains(r.out, "Battery:        0\n")) << r.out;
}

TEST_F(SimRun, SelfTestReportsFailedItemsWithExitOne) {
  Start(167, {"--bit-pass-mask", "0x04000022", "--bit-delay-ms", "50"});
  const RunResult r = Kelvo(167, {"selftest", "--items", "rtc,sfm,msensor"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(Contains(r.out,
                       "Pass mask:      0x04000022\nrtc      RTC             PASS\n"
                       "sfm      SFM ID          FAIL\nmsensor  M-sensor ID     FAIL\n"))
      << r.out;
  const RunResult bad = Kelvo(167, {"selftest", "--items", "rtc,flux"});
  EXPECT_EQ(bad.exitCode, 2);
  EXPECT_TRUE(Contains(bad.err, "unknown item flux")) << bad.err;
}

TEST_F(SimRun, ColdStartFreesThePortAndRebootDisconnects) {
  Start(168, {"--reboot-gone-ms", "300"});
  RunResult r = Kelvo(168, {"control", "cold-start"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_TRUE(Contains(r.out,
                       "GPS2VCOM ON...\nGPS Cold Start...\nGPS/NMEA enabled,closing COM port...\n"
                       "Device disconnected.\n"))
      << r.out;
  r = Kelvo(168, {"control", "reboot"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_TRUE(Contains(r.out, "Reboot device...\nDevice reboot OK...\nDisconnect device...\n"
                              "Device disconnected.\n"))
      << r.out;
  r = Kelvo(168, {"control", "warp"});
  EXPECT_EQ(r.exitCode, 2);
}

}  // namespace
}  // namespace kelvo::test
