// The core against kelvo-sim's device model run in-process: the connection,
// a whole log download, a resumed one, a firmware update through the reboot and the boot
// loader, a retried block, pacing at the line rate, and a device that goes
// away. The fixed waits pass on the manual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "inproc_stack.h"
#include "protocol/codes.h"
#include "sim_harness.h"

namespace kelvo::test {
namespace {

const uint8_t kSync[1] = {CMD_SYNC};

int64_t Ms(int64_t ticks) { return ticks / 1000; }  // the manual clock counts microseconds

std::vector<uint8_t> ImageBytes(size_t size, uint32_t seed) {
  std::vector<uint8_t> v(size);
  for (uint8_t& b : v) {
    seed = seed * 1664525u + 1013904223u;
    b = static_cast<uint8_t>(seed >> 24);
  }
  return v;
}

std::vector<uint8_t> FileBytes(const std::string& path) {
  const std::string s = ReadFileBytes(path);
  return std::vector<uint8_t>(s.begin(), s.end());
}

TEST(InProcessSimTest, OptionsAreCheckedAsTheCommandLineDoes) {
  EXPECT_TRUE(InProcessSim({"--points", "5", "--pace", "--fault", "drop@04:2"}).ok());
  EXPECT_EQ(InProcessSim({"--fault", "drop@zz"}).error(), "bad --fault drop@zz");
  EXPECT_EQ(InProcessSim({"--frobnicate"}).error(), "unknown option --frobnicate");
}

TEST(InProcessSimTest, DataLinkConnectionWaitsOnTheManualClockAndEndsTheLink) {
  InProcessStack k({"--serial", "1234", "--user", "bob", "--points", "3"});
  ASSERT_TRUE(k.sim.ok()) << k.sim.error();
  k.form.Present(k.connection.Connect({3, 7, OperationMode::DataLink}));
  ASSERT_EQ(k.connection.connected, 1);
  EXPECT_EQ(k.form.memo, (std::vector<std::string>{
                             "Device in MTN mode", "Detecting device...", "Device sync OK... ",
                             "FW:KELVO 2.14.0529 ", "Log points:3,Max points:65536,Dev sno:1234,User:bob",
                             "Device connected "}));
  EXPECT_EQ(k.shown.caption, "Drimo Link V1.1V0529U (000001234::bob)");
  // The 1.5 s after link mode passed on the test's clock.
  EXPECT_NE(std::find(k.sim.clock.sleeps.begin(), k.sim.clock.sleeps.end(), 1500u), k.sim.clock.sleeps.end());
  EXPECT_GE(Ms(k.sim.clock.now), 1500);
  EXPECT_EQ(k.sim.wire().baud_, 460800);
  EXPECT_EQ(k.sim.Requests(CMD_LINK_MODE), std::vector<std::string>{"A0 A2 01 00 1F 1F 00 B0 B3"});

  k.connection.Disconnect();
  EXPECT_EQ(k.connection.connected, 0);
  EXPECT_FALSE(k.sim.serial.IsOpen());
  EXPECT_EQ(k.sim.Requests(CMD_LINK_END), std::vector<std::string>{"A0 A2 01 00 0E 0E 00 B0 B3"});
  // The port's line settings are what they were before the program set them.
  EXPECT_EQ(k.sim.wire().baud_, 9600);
}

TEST(InProcessSimTest, WholeLogDownloadEqualsTheSimulatedLog) {
  ScratchDir dir;
  InProcessStack k({"--points", "1000", "--seed", "4"});
  ASSERT_NO_FATAL_FAILURE(k.Connect());
  k.logFile = dir / "out.sbp";
  const DownloadResult result = k.form.Present(k.download.DownloadLog(DownloadRequest{k.logFile}));
  EXPECT_EQ(result.outcome, Outcome::Done) << ::testing::PrintToString(k.form.memo);
  ASSERT_EQ(k.sim.device().state.log.size(), 32000u);
  EXPECT_EQ(FileBytes(dir / "out.sbp"), k.sim.device().state.log);
  EXPECT_EQ(k.sim.Requests(CMD_READ_BLOCK),
            (std::vector<std::string>{"A0 A2 07 00 04 00 00 01 00 00 20 25 00 B0 B3",
                                      "A0 A2 07 00 04 00 20 01 00 00 20 45 00 B0 B3",
                                      "A0 A2 07 00 04 00 40 01 00 00 20 65 00 B0 B3",
                                      "A0 A2 07 00 04 00 60 01 00 00 1D 82 00 B0 B3"}));
  EXPECT_NE(result.summary.find(",rty0,Ecks=0,Ea0=0,Elen=0 cum="), std::string::npos)
      << result.summary;
  EXPECT_EQ(k.grid.PointRowCounter, 1000u);
}

// A resumed download whose check of the file's last block gets no answer:
// nothing is appended and the file keeps what it held; a retried block
// during the rest of the run lands once, in its place.
TEST(InProcessSimTest, ResumedDownloadChecksBeforeItAppends) {
  ScratchDir dir;
  InProcessStack k({"--points", "1000", "--fault", "drop@04:1,2,4"});
  ASSERT_NO_FATAL_FAILURE(k.Connect());
  const std::vector<uint8_t>& log = k.sim.device().state.log;
  ASSERT_EQ(log.size(), 32000u);
  const std::vector<uint8_t> part(log.begin(), log.begin() + 8192);
  {
    std::ofstream out(dir / "part.sbp", std::ios::binary);
    out.write(reinterpret_cast<const char*>(part.data()), static_cast<std::streamsize>(part.size()));
  }
  DownloadRequest request;
  request.file = dir / "part.sbp";
  request.resume = true;
  // Both attempts of the check are dropped.
  DownloadResult result = k.form.Present(k.download.DownloadLog(request));
  EXPECT_EQ(result.outcome, Outcome::NoAnswer) << result.detail;
  EXPECT_EQ(FileBytes(dir / "part.sbp"), part);

  // The next try checks (3rd reply), then fetches the rest; the 4th reply is
  // dropped and its block asked for again.
  k.form.memo.clear();
  result = k.form.Present(k.download.DownloadLog(request));
  EXPECT_EQ(result.outcome, Outcome::Done) << result.detail << ::testing::PrintToString(k.form.memo);
  EXPECT_EQ(result.resumedFrom, 8192u);
  EXPECT_EQ(result.bytesKept, 32000u);
  EXPECT_EQ(CountOf(k.form.memo, "Timeout:No ack,retry..0"), 1u) << ::testing::PrintToString(k.form.memo);
  EXPECT_EQ(FileBytes(dir / "part.sbp"), log);
}

TEST(InProcessSimTest, DroppedBlockReplyIsAskedForAgain) {
  ScratchDir dir;
  InProcessStack k({"--points", "1000", "--fault", "drop@04:2"});
  ASSERT_NO_FATAL_FAILURE(k.Connect());
  k.logFile = dir / "out.sbp";
  const int64_t before = k.sim.clock.now;
  const DownloadResult result = k.form.Present(k.download.DownloadLog(DownloadRequest{k.logFile}));
  EXPECT_EQ(result.outcome, Outcome::Done);
  EXPECT_EQ(CountOf(k.form.memo, "Timeout:No ack,retry..0"), 1u) << ::testing::PrintToString(k.form.memo);
  EXPECT_EQ(std::count_if(k.form.memo.begin(), k.form.memo.end(),
                          [](const std::string& l) { return l.rfind("Timeout:No ack,retry..", 0) == 0; }),
            1);
  EXPECT_NE(result.summary.find(",rty1,"), std::string::npos) << result.summary;
  EXPECT_EQ(FileBytes(dir / "out.sbp"), k.sim.device().state.log);
  const auto requests = k.sim.Requests(CMD_READ_BLOCK);
  ASSERT_EQ(requests.size(), 5u);
  EXPECT_EQ(requests[1], requests[2]);  // the same block again
  EXPECT_EQ(CountOf(k.sim.trace, "# dropped reply 84"), 1u);
  // The wait for the lost reply ran its budget out on the test's clock.
  EXPECT_GE(Ms(k.sim.clock.now - before), 500);
}

TEST(InProcessSimTest, PacedRepliesTakeTheLineTimeOfTheChosenRate) {
  struct Case {
    int baudIndex;
    long bps;
  };
  for (const Case& c : {Case{6, 230400}, Case{7, 460800}}) {
    SCOPED_TRACE(c.bps);
    ScratchDir dir;
    InProcessStack k({"--points", "1000", "--pace"});
    ASSERT_NO_FATAL_FAILURE(k.Connect(OperationMode::DataLink, static_cast<uint8_t>(c.baudIndex)));
    EXPECT_EQ(k.sim.device().LineBaud(), c.bps);
    k.logFile = dir / "out.sbp";
    const int64_t before = k.sim.clock.now;
    EXPECT_EQ(k.form.Present(k.download.DownloadLog(DownloadRequest{k.logFile})).outcome, Outcome::Done);
    EXPECT_EQ(FileBytes(dir / "out.sbp"), k.sim.device().state.log);
    // 32000 bytes of data (and 4 x 9 of framing), ten bits each; each reply
    // starts with a millisecond's worth at once.
    const double lineMs = (32000.0 + 36) * 10 * 1000 / static_cast<double>(c.bps);
    const double tookMs = static_cast<double>(k.sim.clock.now - before) / 1000;
    EXPECT_GE(tookMs, lineMs - 4);
    EXPECT_LT(tookMs, lineMs * 1.25 + 50);
  }
}

TEST(InProcessSimTest, FirmwareUpdateThroughRebootAndBootLoaderDeliversTheImage) {
  ScratchDir dir;
  InProcessStack k({"--firmware-out", dir / "received.bin", "--reboot-gone-ms", "1000"});
  const std::vector<uint8_t> image = ImageBytes(131072, 1);
  {
    std::ofstream(dir / "fw.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  }
  EXPECT_EQ(k.form.Present(k.firmware.UpdateFirmware(dir / "fw.bin", [] { return PortSelection{3, 7}; })).outcome,
            Outcome::Done);
  EXPECT_EQ(k.form.memo, (std::vector<std::string>{"Reboot device for firmware update...",
                                                   "Device reboot OK...", "Disconnect device...",
                                                   "Detecting device BootLoader...", "#", ".", ".",
                                                   ".", ".", "#", "BootLoader Found"}));
  EXPECT_EQ(k.form.boxes,
            std::vector<std::string>{"Firmware programmed successfully.\r Unplug and replug USB cable."});
  EXPECT_EQ(FileBytes(dir / "received.bin"), image);
  ASSERT_GE(k.sim.trace.size(), 4u);
  EXPECT_EQ(k.sim.trace[0], "A0 A2 01 00 01 01 00 B0 B3");
  EXPECT_EQ(k.sim.trace[1], "A0 A2 01 00 14 14 00 B0 B3");
  EXPECT_EQ(k.sim.trace[2], "# gone for 1000 ms");
  EXPECT_EQ(CountOf(k.sim.trace, "# boot: programmed 131072 bytes"), 1u);
  // The port was opened twice: before the reboot and once it was back.
  EXPECT_EQ(k.sim.serial.successfulOpens, 2);
  EXPECT_FALSE(k.sim.serial.IsOpen());
  // The 5 + 8 s around the reboot passed on the test's clock.
  EXPECT_GE(Ms(k.sim.clock.now), 13000);
}

TEST(InProcessSimTest, DeviceThatReEnumeratesIsLostUntilItsPortComesBack) {
  InProcessStack k({"--reboot-gone-ms", "3000", "--boot-c-ms", "0"});
  ASSERT_NE(k.OpenPort(), nullptr);
  k.link.SendCommand(k.channel.openPort, CMD_REBOOT);
  ASSERT_EQ(k.link.WaitForReply(k.channel.openPort, RSP_ACK, 250), 0);
  const int64_t gone = k.sim.clock.now;
  k.channel.PollPortFor(100);  // the device leaves 50 ms after its answer
  EXPECT_EQ(k.sim.trace.back(), "# gone for 3000 ms");

  // The open handle reads nothing (taking its time) and is lost at the first write.
  EXPECT_FALSE(k.sim.serial.Lost());
  const int64_t before = k.sim.clock.now;
  EXPECT_EQ(k.link.WaitForReply(k.channel.openPort, RSP_ACK, 200), 1);
  EXPECT_GE(Ms(k.sim.clock.now - before), 200);
  EXPECT_FALSE(k.channel.WriteBytes(k.channel.openPort, kSync, 1));
  EXPECT_TRUE(k.sim.serial.Lost());
  k.ClosePort();

  // No port to open until it is back; then the boot loader answers.
  EXPECT_EQ(k.OpenPort(), nullptr);
  k.sim.clock.Sleep(static_cast<uint32_t>(3100 - Ms(k.sim.clock.now - gone)));
  ASSERT_NE(k.OpenPort(), nullptr);
  EXPECT_EQ(k.sim.trace.back(), "# boot loader");
  EXPECT_TRUE(k.firmware.DetectBootloader());
  // Another name never opens.
  k.ClosePort();
  EXPECT_FALSE(k.sim.serial.Open("COM4"));
}

TEST(InProcessSimTest, HangUpMidReplyEndsTheDeviceForGood) {
  InProcessStack k({"--fault", "hangup-mid:1"});
  ASSERT_NE(k.OpenPort(), nullptr);
  k.link.SendCommandArg(k.channel.openPort, CMD_CONFIG, SUB_FW_VERSION);
  EXPECT_EQ(k.link.WaitForReply(k.channel.openPort, RSP_FW_VERSION, 500), 1);
  EXPECT_TRUE(k.sim.Finished());
  EXPECT_EQ(k.sim.ExitCode(), 0);
  EXPECT_EQ(k.sim.trace.back(), "# hang-up");
  // Half a frame went out just before the hang-up and was lost with the port.
  EXPECT_TRUE(k.form.memoBin.empty()) << k.form.memoBin;
  EXPECT_FALSE(k.channel.WriteBytes(k.channel.openPort, kSync, 1));
  EXPECT_TRUE(k.sim.serial.Lost());
  // Nothing more can come from a lost port: a wait ends at once.
  EXPECT_TRUE(k.channel.PortLost());
  const int64_t before = k.sim.clock.now;
  EXPECT_EQ(k.link.WaitForReply(k.channel.openPort, RSP_ACK, 500), 1);
  EXPECT_LT(Ms(k.sim.clock.now - before), 50);
  k.ClosePort();
  k.sim.clock.Sleep(60000);
  EXPECT_FALSE(k.sim.serial.Open("COM3"));
}

}  // namespace
}  // namespace kelvo::test
