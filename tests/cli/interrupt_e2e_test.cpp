// Ctrl-C (SIGINT) or SIGTERM sent to `kelvo` on a real pty in the middle of a
// download and of a firmware update: the waits end, the whole blocks are kept,
// and the port is closed with its settings restored.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "cli_e2e_fixture.h"
#include "sim_harness.h"

namespace kelvo::test {
namespace {

// The line settings of a serial device, as another program opening it sees them.
struct LineSettings {
  speed_t speed = 0;
  tcflag_t iflag = 0, oflag = 0, cflag = 0, lflag = 0;
  bool operator==(const LineSettings&) const = default;
};

LineSettings ReadLineSettings(const std::string& device) {
  LineSettings s;
  const int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  struct termios tio {};
  if (fd >= 0 && tcgetattr(fd, &tio) == 0) {
    s = {cfgetospeed(&tio), tio.c_iflag, tio.c_oflag, tio.c_cflag, tio.c_lflag};
  }
  if (fd >= 0) close(fd);
  return s;
}

// Ctrl-C in the middle of a download: the download ends at its next wait,
// the file keeps the blocks that arrived whole (the start of the device's
// log), standard error says how much of which file was kept, the exit
// status is 130, and the port is closed with its settings restored.
TEST_F(CliE2E, CtrlCDuringADownloadKeepsWholeBlocks) {
  LaunchSim({"--link", Path("dev"), "--pace", "--points", "20000", "--log-out", Path("log.bin"),
             "--trace", Path("trace.txt")});
  const LineSettings before = ReadLineSettings(sim->device());
  ASSERT_NE(before.speed, 0u);
  ASSERT_NE(before.speed, static_cast<speed_t>(B460800));

  RunningKelvo kelvo({"--port", Path("dev"), "download", "-o", "out.sbp"}, dir);
  // At 460800 bps a block of 8192 bytes takes about 0.2 s; the whole log 14 s.
  ASSERT_TRUE(kelvo.WaitForMessage("(16384/640000)\n", 20000)) << kelvo.out << kelvo.err;
  kelvo.Signal(SIGINT);
  const auto signalled = Clock::now();
  const int status = kelvo.Finish(15000);
  ASSERT_EQ(status, 130) << kelvo.out << kelvo.err;
  EXPECT_LT(Clock::now() - signalled, std::chrono::seconds(5));

  const std::string log = ReadFileBytes(Path("log.bin"));
  ASSERT_EQ(log.size(), 640000u);
  const std::string kept = ReadFileBytes(Path("out.sbp"));
  EXPECT_GE(kept.size(), 16384u);
  EXPECT_LT(kept.size(), log.size());
  EXPECT_EQ(kept.size() % 8192, 0u);
  EXPECT_TRUE(kept == log.substr(0, kept.size()))
      << "differs at byte " << std::mismatch(kept.begin(), kept.end(), log.begin()).first - kept.begin()
      << " of " << kept.size() << "\n" << kelvo.out << kelvo.err;
  EXPECT_NE(kelvo.err.find("kelvo download: interrupted, kept " + std::to_string(kept.size()) +
                           " bytes (whole blocks) in out.sbp\n"),
            std::string::npos)
      << kelvo.err;
  EXPECT_EQ(kelvo.err.find("saved "), std::string::npos);
  EXPECT_NE(kelvo.err.find("Device disconnected."), std::string::npos) << kelvo.err;
  EXPECT_EQ(kelvo.out, "");

  // The disconnect ran (the device was told the link ends) and the port got
  // back the settings it had before the run.
  const std::vector<std::string> packets = Packets(Path("trace.txt"));
  ASSERT_FALSE(packets.empty());
  EXPECT_EQ(packets.back(), "A0 A2 01 00 0E 0E 00 B0 B3");  // CMD_LINK_END
  EXPECT_EQ(ReadLineSettings(sim->device()), before);
}

// SIGTERM while a firmware update waits for the device to reboot: the wait
// ends at once instead of after 14 s, the run exits 143 (128 + SIGTERM)
// without reopening; with --json the document says it was interrupted and
// where that left the device.
TEST_F(CliE2E, SigtermDuringAFirmwareUpdateEndsItsWaits) {
  {
    std::ofstream image(Path("fw.bin"), std::ios::binary);
    image << std::string(2048, '\x33');
  }
  for (const bool json : {false, true}) {
    SCOPED_TRACE(json ? "--json" : "plain");
    // A device of its own each time: the first one is rebooting.
    const std::string port = Path(json ? "dev-json" : "dev");
    LaunchSim({"--link", port});
    std::vector<std::string> args = {"--port", port, "update", "fw.bin"};
    if (json) args.insert(args.begin(), "--json");
    RunningKelvo kelvo(args, dir);
    ASSERT_TRUE(kelvo.WaitForMessage("Reboot device for firmware update...\n", 10000)) << kelvo.out << kelvo.err;
    const auto signalled = Clock::now();
    kelvo.Signal(SIGTERM);
    EXPECT_EQ(kelvo.Finish(10000), 143) << kelvo.out << kelvo.err;
    EXPECT_LT(Clock::now() - signalled, std::chrono::seconds(3));
    EXPECT_EQ(kelvo.err.find("Device reboot OK..."), std::string::npos) << kelvo.err;
    EXPECT_EQ(kelvo.err.find("Firmware programmed successfully."), std::string::npos) << kelvo.err;
    if (json) {
      EXPECT_NE(kelvo.out.find("\"outcome\":\"interrupted\",\"detail\":\"kelvo update: interrupted; The device "),
                std::string::npos)
          << kelvo.out;
    }
  }
}

}  // namespace
}  // namespace kelvo::test
