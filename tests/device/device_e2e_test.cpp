// The connection, settings and self-test through `kelvo` on a real pty
// against kelvo-sim. The same operations against the device model in the
// test's process, on the manual clock, are in tests/inprocess.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <regex>

#include "sim_harness.h"
#include "sim_test.h"

namespace kelvo::test {
namespace {

using SteadyTime = std::chrono::steady_clock;

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Counts whole lines that are equal, so a frame is found when its length, data and checksum all
// agree.
size_t CountLines(const std::vector<std::string>& lines, const std::string& line) {
  return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
}

// Pairs a simulator with runs of the program through a shared COM number. The tests use different
// numbers, and a second device in the same test has one of its own.
struct SimRun : SimTest {
  SimRun() : SimTest("kelvo-device-e2e") {}
  // Set up after the SimTest base, which provides dir; the simulator writes the file and Trace()
  // reads it afresh on each call.
  std::string trace = dir + "/trace.txt";

  void Start(int com, std::vector<std::string> args) {
    args.insert(args.begin(), {"--com", std::to_string(com), "--trace", trace});
    LaunchSim(args);
  }
  RunResult Kelvo(int com, std::vector<std::string> args) {
    // The port option goes in front, before the subcommand and its arguments.
    args.insert(args.begin(), {"--port", "COM" + std::to_string(com)});
    return RunKelvo(args, dir);
  }
  std::vector<std::string> Trace() const { return ReadLines(trace); }

  // A second device on COM<com> with a trace of its own, and a run against
  // it that goes on beside the test's other runs (they spend their time in
  // the program's fixed waits).
  void StartBeside(int com, std::vector<std::string> args) {
    args.insert(args.begin(), {"--com", std::to_string(com), "--trace", BesideTrace()});
    beside = std::make_unique<SimProcess>(args);
    // A failed ASSERT leaves just this helper, not the test, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop there.
    ASSERT_TRUE(beside->ready());
  }
  std::future<RunResult> KelvoBeside(int com, std::vector<std::string> args) {
    // The async policy starts the run at once on a thread of its own; a deferred one would wait
    // for get(). com and args are copied because the call returns before the run ends. The
    // future's destructor waits for the run, so the fixture behind this outlives it even when a
    // test stops early.
    return std::async(std::launch::async, [this, com, args] { return Kelvo(com, args); });
  }
  std::string BesideTrace() const { return dir + "/trace-beside.txt"; }
  std::unique_ptr<SimProcess> beside;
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
  // The text is 21 characters with its line end, so the disconnect is the last thing printed. The
  // size is checked first because substr throws when the start lies beyond the end.
  EXPECT_TRUE(r.out.size() >= 21 && r.out.substr(r.out.size() - 21) == "Device disconnected.\n");
  const auto lines = Trace();
  EXPECT_EQ(CountLines(lines, "A0 A2 01 00 1F 1F 00 B0 B3"), 1u);  // CMD_LINK_MODE
  EXPECT_EQ(CountLines(lines, "A0 A2 01 00 0E 0E 00 B0 B3"), 1u);  // CMD_LINK_END
}

TEST_F(SimRun, SilentDeviceInDataLinkModeFailsWithTheBox) {
  Start(161, {"--fault", "silent"});
  // Real time here, unlike the in-process tests: the program has to wait at least 1.5 seconds for
  // the link mode answer.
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
  // The memo lines go to standard output and the text of the box to standard error.
  EXPECT_TRUE(Contains(r.err, "Device not detected, check COM port and try again!\n")) << r.err;
  EXPECT_GE(secs, 1.5);
  // The link was ended although the device never answered.
  EXPECT_EQ(CountLines(Trace(), "A0 A2 01 00 0E 0E 00 B0 B3"), 1u);
}

TEST_F(SimRun, TestModeConnectsToADeviceThatIgnoresTheLinkMode) {
  // The fault names code 1F, the link mode request, so the sync and the queries after it are still
  // answered.
  Start(162, {"--fault", "silent@1F"});
  const RunResult r = Kelvo(162, {"info", "--mode", "test"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_TRUE(Contains(r.out, "Device connected \n"));
  EXPECT_FALSE(Contains(r.out, "USB-MTN"));
  // Test mode ends the connection without CMD_LINK_END.
  EXPECT_EQ(CountLines(Trace(), "A0 A2 01 00 0E 0E 00 B0 B3"), 0u);
}

TEST_F(SimRun, SerialNumberWriteAndEchoMismatch) {
  Start(164, {"--serial", "77", "--fault", "echo-mismatch@05.02:2"});
  ASSERT_NO_FATAL_FAILURE(StartBeside(174, {}));
  std::future<RunResult> notANumber = KelvoBeside(174, {"set-serial", "12x"});
  // The leading zeros do not make it octal: the number is decimal 1234, or 0x04D2.
  RunResult r = Kelvo(164, {"set-serial", "000001234"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_TRUE(Contains(r.out, "Device Serial Number updated successfully.\n"));
  // Length 6, then 05 02 and the number with its low byte first, D2 04 00 00. The checksum is the
  // sum of these data bytes, 05 + 02 + D2 + 04 = DD, also low byte first.
  EXPECT_EQ(CountLines(Trace(), "A0 A2 06 00 05 02 D2 04 00 00 DD 00 B0 B3"), 1u);

  // The second write is echoed wrongly: reported as unsuccessful.
  r = Kelvo(164, {"set-serial", "5678"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(Contains(r.out, "Device Serial Number updated unsuccessfully!\n")) << r.out;

  r = notANumber.get();
  // Exit code 2 stands for an argument the program rejects, 1 for an operation that failed on the
  // device.
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_TRUE(Contains(r.err, "is not a decimal number")) << r.err;
}

TEST_F(SimRun, UserNamesOfFifteenAndSixteenCharacters) {
  Start(165, {});
  ASSERT_NO_FATAL_FAILURE(StartBeside(175, {}));
  std::future<RunResult> tooLong = KelvoBeside(175, {"set-user", "abcdefghijklmnop"});
  RunResult r = Kelvo(165, {"set-user", "abcdefghijklmno"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_TRUE(Contains(r.out, "Username updated successfully.\n"));
  // Length 0x12 is 18: two command bytes, 15 letters and the terminating zero. The letters add up
  // to 1560, and with 05 and 03 that makes 1568 = 0x0620, sent as 20 06.
  EXPECT_EQ(CountLines(Trace(),
                       "A0 A2 12 00 05 03 61 62 63 64 65 66 67 68 69 6A 6B 6C 6D 6E 6F 00 "
                       "20 06 B0 B3"),
            1u);

  r = tooLong.get();
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_TRUE(Contains(r.err, "Username format Error(1~15 char)!\n")) << r.err;
  auto writes = [](const std::vector<std::string>& lines) {
    size_t n = 0;
    // rfind from position 0 can match just at the start of the line, and the comparison adds 1 or
    // 0.
    for (const std::string& line : lines) n += line.rfind("A0 A2 12 00 05 03", 0) == 0;
    return n;
  };
  EXPECT_EQ(writes(Trace()), 1u);
  EXPECT_EQ(writes(ReadLines(BesideTrace())), 0u);  // the rejected name was never sent
}

TEST_F(SimRun, SelfTestWithTheFormsTicksAndAFailingItem) {
  // It is the second battery reply that is dropped, so the first still arrives and this run shows
  // 4122.
  Start(166, {"--battery", "4122", "--fault", "drop@34:2"});
  // Beside it a device that drops its first battery reply.
  ASSERT_NO_FATAL_FAILURE(StartBeside(176, {"--battery", "4122", "--fault", "drop@34:1"}));
  std::future<RunResult> chosen = KelvoBeside(176, {"selftest", "--items", "rtc,keys,ttff"});
  RunResult r = Kelvo(166, {"selftest"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_TRUE(Contains(r.out,
                       "Test mask sent: 0x0400002A\nPass mask:      0x0400002A\n"
                       "rtc      RTC             PASS\nsfm      SFM ID          PASS\n"
                       "msensor  M-sensor ID     PASS\ngsensor  G-sensor ID     PASS\n"
                       "battery  Battery         PASS\nBattery:        4122\n"))
      << r.out;
  // The mask 0x0400002A travels low byte first as 2A 00 00 04; with the command 13 the data adds
  // up to 0x41.
  EXPECT_EQ(CountLines(Trace(), "A0 A2 05 00 13 2A 00 00 04 41 00 B0 B3"), 1u);

  // The battery reply is dropped: the reading shows 0.
  r = chosen.get();
  // Neither a missing battery reading nor an item without a test bit counts as a failure. Three
  // items were chosen, but the mask has two bits because ttff adds none.
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_TRUE(Contains(r.out, "Test mask sent: 0x08000020\n"));
  EXPECT_TRUE(Contains(r.out, "ttff     GPS_TTFF        NOT TESTED (no test bit)\n"));
  EXPECT_TRUE(Contains(r.out, "Battery:        0\n")) << r.out;
}

TEST_F(SimRun, SelfTestReportsFailedItemsWithExitOne) {
  Start(167, {"--bit-pass-mask", "0x04000022", "--bit-delay-ms", "50"});
  const RunResult r = Kelvo(167, {"selftest", "--items", "rtc,sfm,msensor"});
  EXPECT_EQ(r.exitCode, 1);
  // Compared with the 0x0400002A of a full pass this mask lacks 0x08, and sfm and msensor fail
  // together, while rtc passes on 0x20. The mask is printed as the device gave it, including bits
  // of items that were not chosen.
  EXPECT_TRUE(Contains(r.out,
                       "Pass mask:      0x04000022\nrtc      RTC             PASS\n"
                       "sfm      SFM ID          FAIL\nmsensor  M-sensor ID     FAIL\n"))
      << r.out;
  const RunResult bad = Kelvo(167, {"selftest", "--items", "rtc,flux"});
  // An unknown name rejects the whole list, although rtc before it is valid.
  EXPECT_EQ(bad.exitCode, 2);
  EXPECT_TRUE(Contains(bad.err, "unknown item flux")) << bad.err;
}

TEST_F(SimRun, ColdStartFreesThePortAndRebootDisconnects) {
  Start(168, {"--reboot-gone-ms", "300"});
  ASSERT_NO_FATAL_FAILURE(StartBeside(178, {"--reboot-gone-ms", "300"}));
  std::future<RunResult> reboot = KelvoBeside(178, {"control", "reboot"});
  RunResult r = Kelvo(168, {"control", "cold-start"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_TRUE(Contains(r.out,
                       "GPS2VCOM ON...\nGPS Cold Start...\nGPS/NMEA enabled,closing COM port...\n"
                       "Device disconnected.\n"))
      << r.out;
  // Waits for the run beside to end; a future gives its result once.
  r = reboot.get();
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_TRUE(Contains(r.out, "Reboot device...\nDevice reboot OK...\nDisconnect device...\n"
                              "Device disconnected.\n"))
      << r.out;
  r = Kelvo(168, {"control", "warp"});
  // An unknown control word is a rejected argument, hence 2 and not 1.
  EXPECT_EQ(r.exitCode, 2);
}

}  // namespace
}  // namespace kelvo::test
