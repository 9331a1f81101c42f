// The POSIX serial backend through a real pty against kelvo-sim: a command
// and its reply over the channel and the packet link, a silent device, a bad
// checksum, a device that hangs up or is killed during a wait, a missing port;
// and `kelvo` itself when its device vanishes while it waits.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "recorded_feedback.h"
#include "protocol/packet_link.h"
#include "platform/posix_serial.h"
#include "ports/com_map.h"
#include "platform/system_clock.h"
#include "sim_harness.h"
#include "sim_test.h"

namespace kelvo {
namespace {

using Clock = std::chrono::steady_clock;

double CpuSeconds() {
  struct rusage u {};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

struct PtyFixture : ::testing::Test {
  test::TempConfigHome home;
  RecordedFeedback form;
  SteadyClock clock;
  NoMessagePump pump;
  PosixSerialBackend backend{ComMapResolver()};
  SerialChannel channel{backend, clock, pump, form};
  PacketLink link{channel, form};
  std::unique_ptr<test::SimProcess> sim;

  void Start(std::vector<std::string> simArgs) {
    simArgs.insert(simArgs.begin(), {"--com", "21"});
    sim = std::make_unique<test::SimProcess>(simArgs);
    ASSERT_TRUE(sim->ready());
    channel.openPort =
        channel.OpenSerialPort("COM21", "460800,N,8,1", channel.port, kRingSize, kReadBufferSize);
    ASSERT_NE(channel.openPort, nullptr);
  }
  void TearDown() override {
    channel.CloseSerialPort(channel.openPort);
    channel.openPort = nullptr;
  }
};

TEST_F(PtyFixture, CommandAndItsReply) {
  Start({});
  channel.ClearReceiveRing(*channel.openPort);
  link.SendCommandArg(channel.openPort, CMD_CONFIG, SUB_FW_VERSION);
  ASSERT_EQ(link.WaitForReply(channel.openPort, RSP_FW_VERSION, 2000), 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(link.ReplyData()), "KELVO 2.14.0529");
  EXPECT_EQ(link.stats.Ecks, 0);
  // The receive dump saw the reply.
  EXPECT_NE(form.memoBin.find("A0 A2 11 00 86 4B 45 4C"), std::string::npos);
}

TEST_F(PtyFixture, WaitRunsOutOfBudgetOnASilentDevice) {
  Start({"--fault", "silent"});
  const auto t0 = Clock::now();
  link.SendCommand(channel.openPort, CMD_SYNC);
  EXPECT_EQ(link.WaitForReply(channel.openPort, RSP_ACK, 300), 1);
  EXPECT_GE(Clock::now() - t0, std::chrono::milliseconds(300));
}

TEST_F(PtyFixture, BadChecksumIsIgnoredAndCounted) {
  Start({"--fault", "badsum:1"});
  link.SendCommand(channel.openPort, CMD_SYNC);
  EXPECT_EQ(link.WaitForReply(channel.openPort, RSP_ACK, 300), 1);
  EXPECT_EQ(link.stats.Ecks, 1);
  link.SendCommand(channel.openPort, CMD_SYNC);
  EXPECT_EQ(link.WaitForReply(channel.openPort, RSP_ACK, 2000), 0);
}

TEST_F(PtyFixture, HangUpMidReplyEndsTheWaitWithoutSpinning) {
  Start({"--fault", "hangup-mid:1"});
  link.SendCommandArg(channel.openPort, CMD_CONFIG, SUB_FW_VERSION);
  EXPECT_EQ(link.WaitForReply(channel.openPort, RSP_FW_VERSION, 500), 1);
  EXPECT_EQ(sim->Wait(3000), 0);

  // The port is gone: writes fail, and a wait ends at once: nothing more
  // can come.
  const uint8_t sync[1] = {CMD_SYNC};
  EXPECT_FALSE(channel.WriteBytes(channel.openPort, sync, 1));
  EXPECT_TRUE(backend.Lost());
  EXPECT_TRUE(channel.PortLost());
  const auto t0 = Clock::now();
  EXPECT_EQ(link.WaitForReply(channel.openPort, RSP_ACK, 5000), 1);
  EXPECT_LT(Clock::now() - t0, std::chrono::milliseconds(500));
  // Closing a vanished port is clean.
  channel.CloseSerialPort(channel.openPort);
  channel.openPort = nullptr;
}

// A device that vanishes while nothing is being written: the pty then polls
// readable and reads 0 bytes for ever. The wait must take that as the port
// lost and end at once, not spin a core until its budget runs out.
TEST_F(PtyFixture, DeviceKilledDuringAWaitEndsItAtOnceWithoutSpinning) {
  Start({});
  const int pid = sim->pid();
  std::thread killer([pid] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(pid, SIGKILL);
  });
  const double cpu0 = CpuSeconds();
  const auto t0 = Clock::now();
  // Nothing is sent: only the read side can notice.
  EXPECT_EQ(link.WaitForReply(channel.openPort, RSP_ACK, 10000), 1);
  const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
  killer.join();
  EXPECT_GE(wall, 0.25);
  EXPECT_LT(wall, 3.0);
  EXPECT_LT(CpuSeconds() - cpu0, 0.5);
  EXPECT_TRUE(channel.PortLost());
  sim->Wait(3000);
}

TEST_F(PtyFixture, MissingPortDoesNotOpen) {
  EXPECT_EQ(channel.OpenSerialPort("COM99", "460800,N,8,1", channel.port, kRingSize, kReadBufferSize),
            nullptr);
  EXPECT_EQ(channel.port.handle, HandleState::Invalid);
}

}  // namespace
}  // namespace kelvo

namespace kelvo::test {
namespace {

using SteadyTime = std::chrono::steady_clock;

double ChildCpuSeconds() {
  struct rusage u {};
  getrusage(RUSAGE_CHILDREN, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// A device that vanishes while `kelvo` waits for it: the wait ends at once
// with the port lost, instead of running out its budget at full processor
// load.
struct PortLostRun : SimTest {
  PortLostRun() : SimTest("kelvo-port-lost-e2e") {}
};

// The clear waits up to about 100 s for the erase to finish; the device is
// killed two seconds into that wait. The self-test waits 65 s for its result;
// the device hangs up instead of sending it.
TEST_F(PortLostRun, ClearAndSelfTestEndWhenTheDeviceVanishes) {
  SimProcess clearing({"--com", "190", "--erase-ms", "60000"});
  SimProcess testing({"--com", "191", "--fault", "hangup@13:2", "--bit-delay-ms", "300"});
  ASSERT_TRUE(clearing.ready() && testing.ready());
  const int clearPid = clearing.pid();
  std::thread killer([clearPid] {
    std::this_thread::sleep_for(std::chrono::seconds(3));
    kill(clearPid, SIGKILL);
  });
  const double cpu0 = ChildCpuSeconds();
  const auto t0 = SteadyTime::now();
  const RunResult clear = RunKelvo({"--port", "COM190", "clear", "--yes"}, dir);
  const double clearSecs = std::chrono::duration<double>(SteadyTime::now() - t0).count();
  killer.join();
  clearing.Wait(3000);
  EXPECT_EQ(clear.exitCode, 1) << clear.out << clear.err;
  EXPECT_LT(clearSecs, 8.0);
  EXPECT_TRUE(Contains(clear.out + clear.err,
                       "Port lost while clearing: the device's log may or may not be erased"))
      << clear.out << clear.err;
  EXPECT_FALSE(Contains(clear.out + clear.err, "Time out, Failed to clear data"));

  const auto t1 = SteadyTime::now();
  const RunResult selftest = RunKelvo({"--port", "COM191", "--json", "selftest"}, dir);
  const double testSecs = std::chrono::duration<double>(SteadyTime::now() - t1).count();
  EXPECT_EQ(selftest.exitCode, 1) << selftest.out << selftest.err;
  EXPECT_LT(testSecs, 8.0);
  EXPECT_TRUE(Contains(selftest.out, "\"answered\":false")) << selftest.out;
  // Neither run spun while it waited.
  EXPECT_LT(ChildCpuSeconds() - cpu0, 2.0);
}

}  // namespace
}  // namespace kelvo::test
