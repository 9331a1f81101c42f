// The simulated device in this process, on the manual clock: replies paced at
// the line rate, a device that re-enumerates through its reboot, and one that
// hangs up in the middle of a reply.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "inproc_stack.h"
#include "protocol/codes.h"
#include "sim_harness.h"

namespace kelvo::test {
namespace {

const uint8_t kSync[1] = {CMD_SYNC};

int64_t Ms(int64_t ticks) { return ticks / 1000; }  // the manual clock counts microseconds

std::vector<uint8_t> FileBytes(const std::string& path) {
  const std::string s = ReadFileBytes(path);
  return std::vector<uint8_t>(s.begin(), s.end());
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
