// An update that is interrupted (SIGINT, SIGTERM, SIGKILL) or fails leaves
// the device somewhere between its firmware and its boot loader. The next
// `kelvo update` must find it there and program the image byte for byte.
// On a paced pty against kelvo-sim, each case with a device of its own.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "sim_harness.h"
#include "sim_test.h"

namespace kelvo::test {
namespace {

namespace fs = std::filesystem;
using SteadyTime = std::chrono::steady_clock;

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

struct Case {
  std::string name;
  std::vector<std::string> simArgs;
  // When to stop the first run: once the trace or its output shows this.
  std::string traceMark, outputMark;
  int signal = 0;  // 0: the first run is let to end by itself
  std::string stateLine;  // what the first run says of the device
};

struct UpdateRecovery : SimTest {
  UpdateRecovery() : SimTest("kelvo-update-recovery") {}
};

TEST_F(UpdateRecovery, NextUpdateProgramsTheImageAfterAnInterruptOrAFailure) {
  const std::string transferMark = "# boot: file Y_mode_fn";
  const std::string inBootLoader = "The device is in its boot loader without firmware";
  const std::vector<Case> cases = {
      {"SIGINT mid-transfer", {"--bootloader"}, transferMark, "", SIGINT, inBootLoader},
      {"SIGTERM mid-transfer", {"--bootloader"}, transferMark, "", SIGTERM, inBootLoader},
      {"SIGKILL mid-transfer", {"--bootloader"}, transferMark, "", SIGKILL, ""},
      {"refused blocks", {"--bootloader", "--fault", "boot-nak:3,4,5,6,7,8,9,10,11,12"}, "", "", 0,
       inBootLoader},
      {"SIGINT at the reboot wait", {"--reboot-gone-ms", "1000"}, "A0 A2 01 00 14 14 00 B0 B3", "",
       SIGINT, "The device is restarting into its boot loader"},
      {"SIGINT at detection", {"--bootloader"}, "", "Detecting device BootLoader...", SIGINT,
       "The device may be waiting in its boot loader"},
  };
  const std::string image = ImageBytes(30000, 7);
  std::vector<std::function<void()>> runs;
  for (size_t i = 0; i < cases.size(); ++i) {
    runs.push_back([&, i] {
      const Case& c = cases[i];
      SCOPED_TRACE(c.name);
      const std::string folder = dir + "/case" + std::to_string(i);
      fs::create_directories(folder);
      std::ofstream(folder + "/fw.bin", std::ios::binary) << image;
      std::vector<std::string> simArgs = {"--link", folder + "/dev", "--trace", folder + "/trace.txt",
                                          "--firmware-out", folder + "/received.bin", "--pace",
                                          "--boot-timeout-ms", "1500"};
      simArgs.insert(simArgs.end(), c.simArgs.begin(), c.simArgs.end());
      SimProcess sim(simArgs);
      ASSERT_TRUE(sim.ready());
      const std::vector<std::string> update = {"--port", folder + "/dev", "--baud", "115200", "update",
                                               "fw.bin"};

      BackgroundKelvo first(folder, update, "first");
      ASSERT_TRUE(first.running());
      if (c.signal != 0) {
        ASSERT_TRUE(WaitUntil(
            [&] {
              return c.traceMark.empty() ? Contains(first.Output(), c.outputMark)
                                         : Contains(ReadFileBytes(folder + "/trace.txt"), c.traceMark);
            },
            30000));
        // Well inside the phase: a few blocks into the transfer, a moment into the wait.
        if (!c.traceMark.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(300));
        first.Signal(c.signal);
      }
      const int firstExit = first.Wait(60000);
      EXPECT_NE(firstExit, 0) << first.Output();
      EXPECT_NE(firstExit, -1);
      if (!c.stateLine.empty()) EXPECT_TRUE(Contains(first.Output(), c.stateLine)) << first.Output();
      EXPECT_NE(ReadFileBytes(folder + "/received.bin"), image);

      // After a reboot the device comes back on its port a moment later.
      ASSERT_TRUE(WaitUntil([&] { return fs::exists(folder + "/dev"); }, 10000));
      const RunResult second = RunKelvo(update, folder);
      EXPECT_EQ(second.exitCode, 0) << second.out << second.err;
      EXPECT_FALSE(Contains(second.out + second.err, "Reboot device")) << second.out << second.err;
      EXPECT_EQ(ReadFileBytes(folder + "/received.bin"), image);
    });
  }
  SideBySide(runs);
}

}  // namespace
}  // namespace kelvo::test
