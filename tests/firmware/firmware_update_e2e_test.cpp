// The firmware update end to end through a real pty against kelvo-sim: the
// simulated device reboots into its boot loader, vanishes and comes back on
// the same COM number, and writes what it received to --firmware-out.
// `kelvo update` succeeding and failing, the reboot on the real port (with
// time running faster), and the next update after one that was interrupted
// or failed. The whole update through the 13 s of reboot waits and the boot
// loader's faults run in process (firmware_update_test.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "device/connection.h"
#include "firmware/firmware_update.h"
#include "recorded_feedback.h"
#include "protocol/packet_link.h"
#include "platform/posix_serial.h"
#include "ports/com_map.h"
#include "platform/system_clock.h"
#include "sim_harness.h"
#include "sim_test.h"

namespace kelvo {
namespace {

namespace fs = std::filesystem;
using test::ImageBytes;
using test::RunResult;

class UpdateE2E : public test::SimTest {
 protected:
  UpdateE2E() : SimTest("kelvo-e2e-update") {}
  std::string WriteImage(const std::string& bytes, const std::string& name = "fw.bin") {
    std::ofstream(Path(name), std::ios::binary) << bytes;
    return Path(name);
  }
  void StartSim(std::vector<std::string> extra, const std::string& goneMs = "1000") {
    std::vector<std::string> args = {"--com", "7", "--trace", Path("trace.txt"), "--firmware-out",
                                     Path("received.bin"), "--reboot-gone-ms", goneMs};
    args.insert(args.end(), extra.begin(), extra.end());
    LaunchSim(args);
  }
  RunResult Update(const std::string& file) { return test::RunKelvo({"--port", "COM7", "update", file}, dir); }
};

TEST_F(UpdateE2E, DeviceAlreadyInItsBootLoaderIsProgrammedWithoutReboot) {
  StartSim({"--bootloader"});
  const std::string image = ImageBytes(5000, 2);
  const auto start = std::chrono::steady_clock::now();
  const RunResult r = Update(WriteImage(image));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // Every word of the run is on standard error; standard output is left
  // for results.
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.find("Reboot device"), std::string::npos);
  EXPECT_EQ(r.err.rfind("Detecting device BootLoader...\n", 0), 0u) << r.err;
  EXPECT_NE(r.err.find("BootLoader Found\n"), std::string::npos);
  // The box text's carriage return is a line break on the command line.
  const std::string box = "\nFirmware programmed successfully.\n Unplug and replug USB cable.\n";
  EXPECT_TRUE(r.err.size() > box.size() && r.err.compare(r.err.size() - box.size(), box.size(), box) == 0)
      << r.err;
  EXPECT_EQ(test::ReadFileBytes(Path("received.bin")), image);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
}

TEST_F(UpdateE2E, BootLoaderRefusingEveryBlockFailsTheUpdate) {
  StartSim({"--bootloader", "--fault", "boot-nak"});
  const RunResult r = Update(WriteImage(ImageBytes(3000, 4)));
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("\nFirmware programmed unsuccessfully!!\n"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
  const std::vector<std::string> trace = test::ReadLines(Path("trace.txt"));
  EXPECT_EQ(std::count(trace.begin(), trace.end(), "# boot: NAK block 1"), 10);
}

TEST_F(UpdateE2E, FilesThatCannotBeSentAreRefusedBeforeTheDeviceIsTouched) {
  StartSim({});
  struct Case {
    std::string name;
    std::vector<std::string> args;  // after "update"
    std::string err;
  };
  const std::string big = WriteImage(ImageBytes(204800, 5), "big.bin");
  const std::string empty = WriteImage("", "empty.bin");
  const std::string note = WriteImage("hello\n", "notes.txt");
  const std::vector<Case> cases = {
      {"204800 bytes", {big}, big + " open error!!\n" + big + " is 204800 bytes, larger than 131072\n"},
      {"empty", {empty}, empty + " open error!!\n" + empty + " is empty\n"},
      {"a folder", {dir}, dir + " open error!!\n" + dir + " is a directory\n"},
      {"missing", {Path("none.bin")}, Path("none.bin") + " open error!!\n" + Path("none.bin") + " does not exist\n"},
      {"the single blank", {" "}, "  open error!!\nNo firmware file chosen: choose a .bin file with Browse\n"},
      // Standard input is not a terminal: the question's answer is No.
      {"a note, not confirmed", {note},
       note + " (6 bytes): its name does not end in .bin and it is smaller than 1 KB, so it may not be a "
              "firmware image.\nSend it to the device anyway? [y/N] no (standard input is not a terminal; "
              "--yes answers Yes)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // With the port named, and with the port searched for: neither is opened.
    for (const bool named : {true, false}) {
      std::vector<std::string> args;
      if (named) args = {"--port", "COM7"};
      args.push_back("update");
      args.insert(args.end(), c.args.begin(), c.args.end());
      const RunResult r = test::RunKelvo(args, dir);
      EXPECT_EQ(r.exitCode, 2);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, c.err);
    }
  }
  EXPECT_TRUE(test::ReadLines(Path("trace.txt")).empty());
  EXPECT_FALSE(fs::exists(Path("received.bin")));
}

TEST_F(UpdateE2E, YesSendsAFileThatMayNotBeAnImage) {
  StartSim({"--bootloader"});
  const std::string note = WriteImage("hello\n", "notes.txt");
  const RunResult r = test::RunKelvo({"--port", "COM7", "update", note, "--yes"}, dir);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.err.find("Send it to the device anyway? [y/N] yes (--yes)\n"), std::string::npos) << r.err;
  EXPECT_EQ(test::ReadFileBytes(Path("received.bin")), "hello\n");
}

// In process on the real pty, with time running ten times faster so that
// the 13 s of reboot waits and the 6.4 s detections take a tenth of that.
class FastClock : public Clock {
 public:
  static constexpr int kScale = 10;
  int64_t Frequency() override { return 1000000000; }
  int64_t Counter() override {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
               .count() *
           kScale;
  }
  void Sleep(uint32_t ms) override {
    std::this_thread::sleep_for(std::chrono::microseconds(ms * 1000 / kScale));
  }
};

class CountingSerial : public PosixSerialBackend {
 public:
  CountingSerial() : PosixSerialBackend(ComMapResolver()) {}
  bool Open(const std::string& name) override {
    ++opens;
    const bool ok = PosixSerialBackend::Open(name);
    if (ok) ++successes;
    return ok;
  }
  int opens = 0, successes = 0;
};

class UpdateE2EFast : public UpdateE2E {
 protected:
  void SetUp() override {
  }
  RecordedFeedback form;
  FastClock clock;
  NoMessagePump pump;
  CountingSerial serial;
  SerialChannel channel{serial, clock, pump, form};
  PacketLink link{channel, form};
  Connection connection{link, form};
  FirmwareUpdater updater{connection};
};

TEST_F(UpdateE2EFast, PortThatComesBackLateIsReopenedOnALaterTry) {
  // Back after about 1.6 s: the reopen tries come about 1.4, 1.5, 1.6, 1.7
  // and 1.8 s after the close (fast time), so the first ones find no port.
  StartSim({"--boot-c-ms", "40"}, "1550");
  const std::string image = ImageBytes(20000, 7);
  const UpdateResult result =
      form.Present(updater.UpdateFirmware(WriteImage(image), [] { return PortSelection{7, 7}; }));
  EXPECT_EQ(result.outcome, Outcome::Done) << form.boxes.size();
  EXPECT_GE(serial.opens - serial.successes, 1);
  EXPECT_EQ(serial.successes, 2);
  EXPECT_EQ(test::ReadFileBytes(Path("received.bin")), image);
  EXPECT_EQ(form.firmwareBar.Progress(), 100);
}

}  // namespace
}  // namespace kelvo

namespace kelvo::test {
namespace {

namespace fs = std::filesystem;

using SteadyTime = std::chrono::steady_clock;

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// An update that is interrupted (SIGINT, SIGTERM, SIGKILL) or fails leaves
// the device somewhere between its firmware and its boot loader. The next
// `kelvo update` must find it there and program the image byte for byte.
// On a paced pty against kelvo-sim, each case with a device of its own.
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
