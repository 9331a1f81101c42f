// The Win32 program runner, run under Windows or Wine, with a real child
// program: arguments, exit codes, crashes, time-outs and stops.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "fake_platform.h"
#include "platform/win32_programs.h"

namespace kelvo {
namespace {

// win32_child lies beside the suites: found there when named without a folder.
constexpr const char* kChild = "win32_child";

// No stop is asked for.
constexpr bool kGoOn = false;

TEST(Win32ProgramRunnerTest, ArgumentsArriveIntactAndTheExitCodeComesBack) {
  Win32ProgramRunner runner;
  test::CountingPump pump;
  const std::vector<std::string> args = {"-f",        "my track.NMEA", "",     "say \"hi\"",
                                         "C:\\dir\\", "C:\\a b\\",     "x\\\"y", "kml,lines=1"};
  const ProgramOutcome r = runner.Run(kChild, args, 10000, pump, kGoOn);
  EXPECT_EQ(r.status, ProgramOutcome::Status::Exited);
  EXPECT_EQ(r.exitCode, 8);
  EXPECT_EQ(r.errorOutput, "<-f><my track.NMEA><><say \"hi\"><C:\\dir\\><C:\\a b\\><x\\\"y><kml,lines=1>");
}

TEST(Win32ProgramRunnerTest, OutcomesOtherThanSuccess) {
  Win32ProgramRunner runner;
  test::CountingPump pump;

  EXPECT_EQ(runner.Run("kelvo-no-such-program.exe", {}, 10000, pump, kGoOn).status,
            ProgramOutcome::Status::NotFound);

  ProgramOutcome failed = runner.Run(kChild, {"--exit", "3"}, 10000, pump, kGoOn);
  EXPECT_EQ(failed.status, ProgramOutcome::Status::Exited);
  EXPECT_EQ(failed.exitCode, 3);

  const ProgramOutcome crashed = runner.Run(kChild, {"--exit", "0xC0000005"}, 10000, pump, kGoOn);
  EXPECT_EQ(crashed.status, ProgramOutcome::Status::Crashed);

  // A program that outlives its time is ended; the window was pumped meanwhile.
  const ProgramOutcome late = runner.Run(kChild, {"--wait-ms", "30000"}, 300, pump, kGoOn);
  EXPECT_EQ(late.status, ProgramOutcome::Status::TimedOut);
  EXPECT_GT(pump.count, 0);

  // A stop asked for while it runs (here by the pump, as Cancel or Ctrl-C
  // asks) ends it at once, long before its time.
  class StoppingPump : public MessagePump {
   public:
    void PumpMessages() override { stop = ++count >= 3; }
    int count = 0;
    std::atomic<bool> stop{false};
  } stopping;
  const auto started = std::chrono::steady_clock::now();
  const ProgramOutcome stopped = runner.Run(kChild, {"--wait-ms", "30000"}, 20000, stopping, stopping.stop);
  EXPECT_EQ(stopped.status, ProgramOutcome::Status::Stopped);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

}  // namespace
}  // namespace kelvo
