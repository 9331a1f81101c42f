// An update that is interrupted (SIGINT, SIGTERM, SIGKILL) or fails leaves
// the device somewhere between its firmware and its boot loader. The next
// `kelvo update` must find it there and program the image byte for byte.
// On a paced pty against kelvo-sim, each case with a device of its own.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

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

extern char** environ;

namespace kelvo::test {
namespace {

namespace fs = std::filesystem;
using SteadyTime = std::chrono::steady_clock;

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// `kelvo` running in the background, its output going to files, so that a
// signal can be sent to it at a chosen moment.
class BackgroundKelvo {
 public:
  BackgroundKelvo(const std::string& folder, std::vector<std::string> args)
      : out_(folder + "/first.out"), err_(folder + "/first.err") {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    std::string program = BinPath("kelvo");
    std::vector<char*> argv = {program.data()};
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~BackgroundKelvo() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  bool running() const { return pid_ > 0; }
  void Signal(int signal) const { kill(pid_, signal); }
  // The exit code (128 + the signal when killed by one), or -1 after timeoutMs.
  int Wait(int timeoutMs) {
    const auto end = SteadyTime::now() + std::chrono::milliseconds(timeoutMs);
    while (SteadyTime::now() < end) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
  }
  std::string Output() const { return ReadFileBytes(out_) + ReadFileBytes(err_); }

 private:
  pid_t pid_ = -1;
  std::string out_, err_;
};

// Waits until `ready` holds (checked every 10 ms), at most timeoutMs.
bool WaitUntil(const std::function<bool()>& ready, int timeoutMs) {
  const auto end = SteadyTime::now() + std::chrono::milliseconds(timeoutMs);
  while (SteadyTime::now() < end) {
    if (ready()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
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

      BackgroundKelvo first(folder, update);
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
