// `kelvo info`, set-serial, set-user, selftest and control in this process
// against the simulated device on the manual clock, each run against a
// device of its own: the connection in its modes, settings written, echoed
// wrongly and refused, device strings that would steer the terminal, the
// self-test's items and battery, the cold start and the reboot; and their
// --json and -q results read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "cli/interrupt.h"
#include "cli_capture.h"
#include "cli_on_device_fixture.h"
#include "json_reader.h"
#include "protocol/codes.h"
#include "inproc_sim.h"
#include "scratch_dir.h"
#include "sim_harness.h"

namespace kelvo::test {
namespace {

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

size_t CountLines(const std::vector<std::string>& lines, const std::string& line) {
  return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
}

// Each test runs in a scratch folder of its own, the current folder while
// it runs, with a private config home.
struct KelvoDevice : ::testing::Test {
  // A device on COM<com>, with kelvo-sim's options.
  void Start(int com, const std::vector<std::string>& args) {
    devices[com] = std::make_unique<InProcessSim>(args, "COM" + std::to_string(com));
    ASSERT_TRUE(devices[com]->ok()) << com << ": " << devices[com]->error();
  }
  Captured Kelvo(int com, std::vector<std::string> args) {
    args.insert(args.begin(), {"--port", "COM" + std::to_string(com)});
    InProcessSim& device = *devices.at(com);
    return RunCaptured(args, nullptr, &device.clock, &device.serial);
  }
  // Every line the device's --trace would write.
  std::vector<std::string> Trace(int com) const { return devices.at(com)->trace; }

  // Runs the parts one after the other; a part's fatal failure ends that
  // part only.
  static void EachOf(const std::vector<std::function<void()>>& parts) {
    for (const auto& part : parts) part();
  }

  TempConfigHome home;
  ScratchDir dir{"kelvo-device-commands-"};
  std::map<int, std::unique_ptr<InProcessSim>> devices;
};

// `kelvo info` in Data Link mode, against a silent device, and in test mode.
TEST_F(KelvoDevice, ConnectRuns) {
  ASSERT_NO_FATAL_FAILURE(Start(160, {"--serial", "1234", "--user", "bob", "--points", "3"}));
  ASSERT_NO_FATAL_FAILURE(Start(161, {"--fault", "silent"}));
  ASSERT_NO_FATAL_FAILURE(Start(162, {"--fault", "silent@1F"}));
  EachOf({
      // Connects, shows the device and disconnects once.
      [this] {
        const Captured r = Kelvo(160, {"info"});
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        EXPECT_TRUE(Contains(r.err,
                             "Device in MTN mode\nDetecting device...\nDevice sync OK... \n"
                             "FW:KELVO 2.14.0529 \nLog points:3,Max points:65536,Dev sno:1234,User:bob\n"
                             "Device connected \n"))
            << r.err;
        EXPECT_TRUE(Contains(r.out, "Window caption:   Drimo Link V1.1V0529U (000001234::bob)\n"));
        EXPECT_TRUE(Contains(r.out, "Maximum points:   65536\n"));
        EXPECT_TRUE(
            std::regex_search(r.out, std::regex("Log file name:    .*/000001234_bob_[0-9]{8}_[0-9]{6}\\.sbp\n")))
            << r.out;
        EXPECT_TRUE(r.err.size() >= 21 && r.err.substr(r.err.size() - 21) == "Device disconnected.\n");
        const auto lines = Trace(160);
        EXPECT_EQ(CountLines(lines, "A0 A2 01 00 1F 1F 00 B0 B3"), 1u);  // CMD_LINK_MODE
        EXPECT_EQ(CountLines(lines, "A0 A2 01 00 0E 0E 00 B0 B3"), 1u);  // CMD_LINK_END
      },
      // A silent device in Data Link mode fails with the box.
      [this] {
        const int64_t start = devices.at(161)->clock.now;
        const Captured r = Kelvo(161, {"info"});
        const double secs = static_cast<double>(devices.at(161)->clock.now - start) / 1e6;
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(Contains(r.err,
                             "USB-MTN Failed !\nOpen COM port error!\n"
                             "Check if the GPS device is in ZelkLink mode..\n"
                             "Check if the proper com port is selected...\n"
                             "Unplug and plug the GPS USB cable again...\nDevice disconnected.\n"))
            << r.err;
        EXPECT_TRUE(Contains(r.err, "Device not detected, check COM port and try again!\n")) << r.err;
        EXPECT_GE(secs, 1.5);
        // The link was ended although the device never answered.
        EXPECT_EQ(CountLines(Trace(161), "A0 A2 01 00 0E 0E 00 B0 B3"), 1u);
      },
      // Test mode connects to a device that ignores the link mode.
      [this] {
        const Captured r = Kelvo(162, {"info", "--mode", "test"});
        EXPECT_EQ(r.code, 0) << r.out << r.err;
        EXPECT_TRUE(Contains(r.err, "Device connected \n"));
        EXPECT_FALSE(Contains(r.err, "USB-MTN"));
        // Test mode ends the connection without CMD_LINK_END.
        EXPECT_EQ(CountLines(Trace(162), "A0 A2 01 00 0E 0E 00 B0 B3"), 0u);
      },
  });
}

// The device's port, with a signal raised as the request of one command
// code goes out: Ctrl-C or SIGTERM while its answer is awaited.
class SignalAtRequest : public SerialBackend {
 public:
  SignalAtRequest(SerialBackend& port, uint8_t code, int signal) : port_(port), code_(code), signal_(signal) {}
  bool Open(const std::string& name) override { return port_.Open(name); }
  void Close() override { port_.Close(); }
  CommTimeouts GetTimeouts() override { return port_.GetTimeouts(); }
  void SetTimeouts(const CommTimeouts& t) override { port_.SetTimeouts(t); }
  void SetLineSettings(const std::string& mode) override { port_.SetLineSettings(mode); }
  size_t Read(uint8_t* buffer, size_t count) override { return port_.Read(buffer, count); }
  size_t Write(const uint8_t* bytes, size_t count) override {
    const size_t n = port_.Write(bytes, count);
    // A frame: A0 A2, two length bytes, then the command code.
    if (count > 4 && bytes[0] == 0xA0 && bytes[1] == 0xA2 && bytes[4] == code_) raise(signal_);
    return n;
  }
  void PurgeReceiveAbort() override { port_.PurgeReceiveAbort(); }
  bool WaitReadable(uint32_t ms) override { return port_.WaitReadable(ms); }
  bool Lost() const override { return port_.Lost(); }

 private:
  SerialBackend& port_;
  uint8_t code_;
  int signal_;
};

// Ctrl-C or SIGTERM while connecting: told as an interrupt that changed
// nothing on the device, never as a device that was not detected; the exit
// status is the signal's, and the JSON detail says the same.
TEST_F(KelvoDevice, AnInterruptWhileConnectingIsToldAsSuch) {
  struct Case {
    const char* name;
    std::vector<std::string> simArgs;
    uint8_t code;  // the request whose answer the signal cuts short
    int signal;
    int exit;
  };
  const Case cases[] = {
      {"Ctrl-C, silent device", {"--fault", "silent"}, CMD_LINK_MODE, SIGINT, 130},
      {"SIGTERM at the sync", {}, CMD_SYNC, SIGTERM, 143},
  };
  const std::string told = "kelvo: interrupted while connecting to COM3; nothing on the device was changed";
  for (const Case& c : cases) {
    for (const bool json : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (json ? ", --json" : ""));
      InProcessSim device(c.simArgs, "COM3");
      ASSERT_TRUE(device.ok()) << device.error();
      SignalAtRequest port(device.serial, c.code, c.signal);
      std::vector<std::string> args = {"--port", "COM3", "info"};
      if (json) args.push_back("--json");
      cli::ClearInterrupt();
      const Captured r = RunCaptured(args, nullptr, &device.clock, &port);
      cli::ClearInterrupt();
      signal(SIGINT, SIG_DFL);
      signal(SIGTERM, SIG_DFL);
      EXPECT_EQ(r.code, c.exit) << r.err;
      EXPECT_TRUE(Contains(r.err, told + "\n")) << r.err;
      for (const char* wrong : {"Device not detected", "USB-MTN Failed", "Open COM port error!", "sync failed",
                                "no Kelvo answered"})
        EXPECT_FALSE(Contains(r.err, wrong)) << wrong << "\n" << r.err;
      EXPECT_TRUE(Contains(r.err, "Device disconnected.\n")) << r.err;
      if (json) {
        EXPECT_TRUE(Contains(r.out, "\"outcome\":\"interrupted\",\"detail\":\"" + told + "\",\"exit\":" +
                                        std::to_string(c.exit)))
            << r.out;
      }
    }
  }
}

// `kelvo set-serial` and `kelvo set-user`: written, echoed wrongly, and
// values that are refused.
TEST_F(KelvoDevice, SettingRuns) {
  ASSERT_NO_FATAL_FAILURE(Start(164, {"--serial", "77", "--fault", "echo-mismatch@05.02:2"}));
  // A device that echoes its first serial number write wrongly.
  ASSERT_NO_FATAL_FAILURE(Start(173, {"--serial", "77", "--fault", "echo-mismatch@05.02:1"}));
  ASSERT_NO_FATAL_FAILURE(Start(174, {}));
  ASSERT_NO_FATAL_FAILURE(Start(165, {}));
  ASSERT_NO_FATAL_FAILURE(Start(175, {}));
  auto userWrites = [](const std::vector<std::string>& lines) {
    size_t n = 0;
    for (const std::string& line : lines) n += line.rfind("A0 A2 12 00 05 03", 0) == 0;
    return n;
  };
  EachOf({
      [this] {
        const Captured r = Kelvo(164, {"set-serial", "000001234"});
        EXPECT_EQ(r.code, 0) << r.out << r.err;
        EXPECT_TRUE(Contains(r.err, "Device Serial Number updated successfully.\n"));
        EXPECT_EQ(CountLines(Trace(164), "A0 A2 06 00 05 02 D2 04 00 00 DD 00 B0 B3"), 1u);
      },
      // The write is echoed wrongly: reported as unsuccessful.
      [this] {
        const Captured r = Kelvo(173, {"set-serial", "5678"});
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(Contains(r.err, "Device Serial Number updated unsuccessfully!\n")) << r.err;
      },
      [this] {
        const Captured r = Kelvo(174, {"set-serial", "12x"});
        EXPECT_EQ(r.code, 2);
        EXPECT_TRUE(Contains(r.err, "is not a decimal number")) << r.err;
      },
      // User names of fifteen and sixteen characters.
      [this, &userWrites] {
        const Captured r = Kelvo(165, {"set-user", "abcdefghijklmno"});
        EXPECT_EQ(r.code, 0) << r.out << r.err;
        EXPECT_TRUE(Contains(r.err, "Username updated successfully.\n"));
        EXPECT_EQ(CountLines(Trace(165),
                             "A0 A2 12 00 05 03 61 62 63 64 65 66 67 68 69 6A 6B 6C 6D 6E 6F 00 "
                             "20 06 B0 B3"),
                  1u);
        EXPECT_EQ(userWrites(Trace(165)), 1u);
      },
      [this, &userWrites] {
        const Captured r = Kelvo(175, {"set-user", "abcdefghijklmnop"});
        EXPECT_EQ(r.code, 2);
        EXPECT_TRUE(Contains(r.err, "Username format Error(1~15 char)!\n")) << r.err;
        EXPECT_EQ(userWrites(Trace(175)), 0u);  // the rejected name was never sent
      },
  });
}

// A user name that would retitle and clear the terminal, and one that would
// forge an output line: shown escaped, kept exact in JSON, and only safe
// characters in the proposed file name.
TEST_F(KelvoDevice, HostileDeviceStringsAreShownEscaped) {
  ASSERT_NO_FATAL_FAILURE(Start(179, {"--user", "\x1b]0;PWN\a\x1b[2J"}));
  const Captured r = Kelvo(179, {"info"});
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_EQ((r.out + r.err).find('\x1b'), std::string::npos) << r.out << r.err;
  EXPECT_EQ((r.out + r.err).find('\a'), std::string::npos);
  EXPECT_TRUE(Contains(r.out, "User name:        \\x1b]0;PWN\\x07\\x1b[2J\n")) << r.out;
  EXPECT_TRUE(std::regex_search(r.out, std::regex("Log file name:    .*/000001234__\\]0;PWN__\\[2J_[0-9]{8}")))
      << r.out;
  const Captured json = Kelvo(179, {"--json", "info"});
  ASSERT_EQ(json.code, 0) << json.err;
  EXPECT_TRUE(Contains(json.out, "\"user\":\"\\u001b]0;PWN\\u0007\\u001b[2J\"")) << json.out;
}

// `kelvo selftest`: the form's ticks, chosen items with a dropped battery
// reply, and failed items (exit 1).
TEST_F(KelvoDevice, SelfTestRuns) {
  ASSERT_NO_FATAL_FAILURE(Start(166, {"--battery", "4122", "--fault", "drop@34:2"}));
  // A device that drops its first three battery replies.
  ASSERT_NO_FATAL_FAILURE(Start(176, {"--battery", "4122", "--fault", "drop@34:1,2,3"}));
  ASSERT_NO_FATAL_FAILURE(Start(167, {"--bit-pass-mask", "0x04000022", "--bit-delay-ms", "50"}));
  EachOf({
      [this] {
        const Captured r = Kelvo(166, {"selftest"});
        EXPECT_EQ(r.code, 0) << r.out << r.err;
        EXPECT_TRUE(Contains(r.out,
                             "Test mask sent: 0x0400002A\nPass mask:      0x0400002A\n"
                             "rtc      RTC             PASS\nsfm      SFM ID          PASS\n"
                             "msensor  M-sensor ID     PASS\ngsensor  G-sensor ID     PASS\n"
                             "battery  Battery         PASS\nBattery:        4122\n"))
            << r.out;
        EXPECT_EQ(CountLines(Trace(166), "A0 A2 05 00 13 2A 00 00 04 41 00 B0 B3"), 1u);
      },
      // The battery reply is dropped: the reading is not measured. Not asked
      // for, the battery decides nothing and the run passes on its items;
      // asked for, the run does not pass, and standard error says why.
      [this] {
        const Captured r = Kelvo(176, {"selftest", "--items", "rtc,keys,ttff"});
        EXPECT_EQ(r.code, 0) << r.out << r.err;
        EXPECT_TRUE(Contains(r.out, "Test mask sent: 0x08000020\n"));
        EXPECT_TRUE(Contains(r.out, "ttff     GPS_TTFF        NOT TESTED (no test bit)\n"));
        EXPECT_TRUE(Contains(r.out, "Battery:        not measured\n")) << r.out;
        EXPECT_FALSE(Contains(r.err, "kelvo selftest:")) << r.err;
        const Captured json = Kelvo(176, {"--json", "selftest", "--items", "rtc"});
        EXPECT_EQ(json.code, 0) << json.out << json.err;
        EXPECT_TRUE(Contains(json.out, "\"battery\":null,\"passed\":true,\"outcome\":\"done\",")) << json.out;
        const Captured asked = Kelvo(176, {"selftest", "--items", "rtc,battery"});
        EXPECT_EQ(asked.code, 1) << asked.out << asked.err;
        EXPECT_TRUE(Contains(asked.out, "battery  Battery         PASS\nBattery:        not measured\n")) << asked.out;
        EXPECT_TRUE(Contains(asked.err, "kelvo selftest: the battery was asked for but no reading came\n"))
            << asked.err;
      },
      [this] {
        const Captured r = Kelvo(167, {"selftest", "--items", "rtc,sfm,msensor"});
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(Contains(r.out,
                             "Pass mask:      0x04000022\nrtc      RTC             PASS\n"
                             "sfm      SFM ID          FAIL\nmsensor  M-sensor ID     FAIL\n"))
            << r.out;
        EXPECT_TRUE(Contains(r.err, "kelvo selftest: failed: sfm, msensor\n")) << r.err;
      },
  });
  const Captured bad = Kelvo(167, {"selftest", "--items", "rtc,flux"});
  EXPECT_EQ(bad.code, 2);
  EXPECT_TRUE(Contains(bad.err, "unknown item flux")) << bad.err;
}

// `kelvo control`: the cold start frees the port, the reboot disconnects.
TEST_F(KelvoDevice, ControlRuns) {
  ASSERT_NO_FATAL_FAILURE(Start(168, {"--reboot-gone-ms", "300"}));
  ASSERT_NO_FATAL_FAILURE(Start(178, {"--reboot-gone-ms", "300"}));
  EachOf({
      [this] {
        const Captured r = Kelvo(168, {"control", "cold-start"});
        EXPECT_EQ(r.code, 0) << r.out << r.err;
        EXPECT_TRUE(Contains(r.err,
                             "GPS2VCOM ON...\nGPS Cold Start...\nGPS/NMEA enabled,closing COM port...\n"
                             "Device disconnected.\n"))
            << r.err;
      },
      [this] {
        const Captured r = Kelvo(178, {"control", "reboot"});
        EXPECT_EQ(r.code, 0) << r.out << r.err;
        EXPECT_TRUE(Contains(r.err, "Reboot device...\nDevice reboot OK...\nDisconnect device...\n"
                                    "Device disconnected.\n"))
            << r.err;
      },
  });
  const Captured r = Kelvo(168, {"control", "warp"});
  EXPECT_EQ(r.code, 2);
}

// --json: stdout holds exactly the result, one JSON value; the memo lines go
// to standard error. -q leaves only the result.
TEST_F(CliOnDevice, JsonResultsReadBack) {
  using cli::test::JsonValue;
  const std::vector<std::string> like = {"--serial", "42", "--user", "Ann", "--capacity", "1048576",
                                         "--points", "777"};
  InProcessSim& com6 = Device(like, "COM6");
  const Captured info = Kelvo(com6, {"--json", "--port", "COM6", "info"});
  ASSERT_EQ(info.code, 0) << info.out << info.err;
  const auto v = cli::test::ParseJson(info.out);
  ASSERT_TRUE(v) << info.out;
  EXPECT_EQ((*v)["firmware"].text, "KELVO 2.14.0529");
  EXPECT_EQ((*v)["serial"].type, JsonValue::Type::Number);
  EXPECT_EQ((*v)["serial"].number, 42);
  EXPECT_EQ((*v)["user"].text, "Ann");
  EXPECT_EQ((*v)["points"].number, 777);
  EXPECT_EQ((*v)["capacity"].number, 1048576 / 32);
  EXPECT_EQ((*v)["port"].text, "COM6");
  EXPECT_NE(info.err.find("Device sync OK... \n"), std::string::npos) << info.err;

  InProcessSim& com7 = Device(like, "COM7");
  const Captured test = Kelvo(com7, {"--json", "--port", "COM7", "selftest", "--items", "rtc,ttff,battery"});
  const auto t = cli::test::ParseJson(test.out);
  ASSERT_TRUE(t) << test.out << test.err;
  ASSERT_EQ((*t)["items"].items.size(), 3u) << test.out;
  const std::pair<const char*, const char*> expected[] = {
      {"rtc", "pass"}, {"ttff", "not-tested"}, {"battery", "pass"}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ((*t)["items"].items[i]["item"].text, expected[i].first);
    EXPECT_EQ((*t)["items"].items[i]["result"].text, expected[i].second);
  }
  EXPECT_EQ((*t)["battery"].number, 3950);
  EXPECT_EQ((*t)["passed"].boolean, test.code == 0) << test.code;

  // -q: only the result.
  InProcessSim& com8 = Device(like, "COM8");
  const Captured quiet = Kelvo(com8, {"-q", "--port", "COM8", "info"});
  EXPECT_EQ(quiet.code, 0) << quiet.err;
  EXPECT_EQ(quiet.out.rfind("Firmware version: KELVO 2.14.0529\n", 0), 0u) << quiet.out;
  EXPECT_EQ(quiet.err, "");
}

}  // namespace
}  // namespace kelvo::test
