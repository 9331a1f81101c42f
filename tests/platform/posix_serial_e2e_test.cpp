// The channel and packet link through a real pty against kelvo-sim.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "recorded_feedback.h"
#include "protocol/packet_link.h"
#include "platform/posix_serial.h"
#include "platform/system_clock.h"
#include "sim_harness.h"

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
  PosixSerialBackend backend;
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

TEST(CliConsoleTest, PortsListAndConsoleDump) {
  test::TempConfigHome home;
  test::SimProcess sim({"--com", "23"});
  ASSERT_TRUE(sim.ready());
  auto ports = test::RunKelvo({"ports"});
  EXPECT_EQ(ports.exitCode, 0);
  EXPECT_NE(ports.out.find("COM23  " + home.MapFolder() + "/COM23\n       device " + sim.device() + "\n"),
            std::string::npos)
      << ports.out;

  // A device path works as well as a COM name (against a second device, so
  // that both runs go on side by side).
  test::SimProcess second({"--com", "24"});
  ASSERT_TRUE(second.ready());
  const auto runs = test::RunKelvoTogether({{"--port", "23", "console", "A0 A2 01 00 01 01 00 B0 B3"},
                                            {"--port", second.device(), "console", "A0A2 0100 0101 00B0 B3"}});
  const test::RunResult& console = runs[0];
  EXPECT_EQ(console.exitCode, 0) << console.err;
  // The replies are the result, on standard output in lines of their own.
  EXPECT_EQ(console.out.rfind("T:A0 A2 01 00 01 01 00 B0 B3\n", 0), 0u) << console.out;
  EXPECT_EQ(console.out.find('\r'), std::string::npos) << console.out;
  EXPECT_NE(console.out.find("A0 A2 01 00 02 02 00 B0 B3 "), std::string::npos) << console.out;

  const test::RunResult& byPath = runs[1];
  EXPECT_EQ(byPath.exitCode, 0) << byPath.err;
  EXPECT_NE(byPath.out.find("A0 A2 01 00 02 02 00 B0 B3 "), std::string::npos) << byPath.out;
}

TEST(CliUsageTest, ErrorsAndHelp) {
  test::TempConfigHome home;
  struct Case {
    std::vector<std::string> args;
    int exit;
    const char* text;  // expected in stdout or stderr
  };
  const std::vector<Case> cases = {
      {{}, 2, "usage: kelvo"},
      {{"--help"}, 0, "commands:"},
      {{"frobnicate"}, 2, "unknown command 'frobnicate'"},
      {{"--bogus", "ports"}, 2, "unknown option --bogus"},
      {{"console"}, 2, "give at least one command line"},
      {{"console", "--help"}, 0, "usage: kelvo [global options] console HEX..."},
      {{"--baud", "12345", "--port", "COM5", "console", "01"}, 2, "unsupported --baud 12345"},
      {{"--port", "COM300", "console", "01"}, 2, "bad port 'COM300'"},
      {{"--port", "COM77", "console", "01"}, 1, "cannot open COM77"},
  };
  for (const Case& c : cases) {
    auto r = test::RunKelvo(c.args);
    EXPECT_EQ(r.exitCode, c.exit) << c.text;
    EXPECT_NE((r.out + r.err).find(c.text), std::string::npos) << c.text << "\n" << r.out << r.err;
  }
}

}  // namespace
}  // namespace kelvo
