// kelvo update on a bench of three simulated units on their ptys: the two
// good ones are programmed byte for byte, the one whose boot loader never
// answers fails alone and is named, and the document holds every unit. And
// against kelvo-sim's USB tree (KELVO_DEVICE_ROOT): a unit that comes back
// under another node is followed there by its USB serial number, and --all
// finds every unit of the tree.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "scratch_dir.h"
#include "sim_harness.h"

namespace kelvo::test {
namespace {

TEST(UpdateBenchE2E, AFailingUnitIsNamedAndTheOthersAreProgrammed) {
  TempConfigHome home;
  const ScratchDir dir("kelvo-bench-e2e-");
  const std::string image = ImageBytes(4000, 2);
  WriteFileBytes(dir / "fw.bin", image);
  std::vector<std::unique_ptr<SimProcess>> sims;
  std::vector<std::string> args = {"--json", "--yes"};
  for (int u = 0; u < 3; ++u) {
    const std::string n = std::to_string(u);
    std::vector<std::string> sim = {"--link", dir / ("unit" + n), "--reboot-gone-ms", "500", "--serial",
                                    std::to_string(100 + u), "--firmware-out", dir / ("got" + n)};
    if (u == 1) sim.insert(sim.end(), {"--fault", "boot-silent"});
    sims.push_back(std::make_unique<SimProcess>(sim));
    ASSERT_TRUE(sims.back()->ready());
    args.insert(args.end(), {"--port", dir / ("unit" + n)});
  }
  args.insert(args.end(), {"update", dir / "fw.bin"});
  const RunResult r = RunKelvo(args, dir.path());
  EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
  EXPECT_TRUE(ReadFileBytes(dir / "got0") == image);
  EXPECT_TRUE(ReadFileBytes(dir / "got2") == image);
  EXPECT_TRUE(ReadFileBytes(dir / "got1").empty());
  EXPECT_NE(r.err.find("kelvo update: 1 of 3 units not programmed: " + dir / "unit1"), std::string::npos) << r.err;
  // One document, each unit in it with its own outcome.
  EXPECT_NE(r.out.find("\"units\":[{\"port\":\"" + dir / "unit0" + "\",\"outcome\":\"done\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("{\"port\":\"" + dir / "unit1" + "\",\"outcome\":\"no-answer\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("{\"port\":\"" + dir / "unit2" + "\",\"outcome\":\"done\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"outcome\":\"failed\""), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << r.out;
}

// The machine's /dev and /sys as kelvo-sim --usb-root shows them, for the
// runs of kelvo in this scope.
struct DeviceRootScope {
  explicit DeviceRootScope(const std::string& dir) { setenv("KELVO_DEVICE_ROOT", dir.c_str(), 1); }
  ~DeviceRootScope() { unsetenv("KELVO_DEVICE_ROOT"); }
};

TEST(UpdateBenchE2E, AUnitThatComesBackUnderAnotherNodeIsFollowed) {
  TempConfigHome home;  // an empty COM map of its own
  const ScratchDir dir("kelvo-follow-e2e-");
  const std::string image = ImageBytes(3000, 5);
  WriteFileBytes(dir / "fw.bin", image);
  SimProcess sim({"--usb-root", dir / "usb", "--reboot-new-node", "--reboot-gone-ms", "1500", "--firmware-out",
                  dir / "got"});
  ASSERT_TRUE(sim.ready());
  ASSERT_EQ(sim.link(), dir / "usb/dev/ttyACM0");
  const DeviceRootScope root(dir / "usb");
  const auto start = std::chrono::steady_clock::now();
  const RunResult r = RunKelvo({"--yes", "--port", "COM1", "update", dir / "fw.bin"}, dir.path());
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_TRUE(ReadFileBytes(dir / "got") == image);
  EXPECT_NE(r.err.find("The device came back as " + dir / "usb/dev/ttyACM1" + " (it was " + dir / "usb/dev/ttyACM0" +
                       ")\n"),
            std::string::npos)
      << r.err;
  // Back after 1.5 s, not after the fixed 13 s waits.
  EXPECT_LT(seconds, 10.0) << r.err;
}

TEST(UpdateBenchE2E, AllFindsEveryUnitOfTheTree) {
  TempConfigHome home;
  const ScratchDir dir("kelvo-all-e2e-");
  const std::string image = ImageBytes(2000, 6);
  WriteFileBytes(dir / "fw.bin", image);
  SimProcess sim({"--units", "2", "--usb-root", dir / "usb", "--reboot-gone-ms", "500", "--firmware-out", dir / "got"},
                 2);
  ASSERT_TRUE(sim.ready());
  const DeviceRootScope root(dir / "usb");
  const RunResult r = RunKelvo({"--yes", "update", dir / "fw.bin", "--all"}, dir.path());
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_TRUE(ReadFileBytes(dir / "got-1") == image);
  EXPECT_TRUE(ReadFileBytes(dir / "got-2") == image);
  EXPECT_NE(r.out.find("COM1 KV00001234: programmed ("), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("COM2 KV00001235: programmed ("), std::string::npos) << r.out;
}

}  // namespace
}  // namespace kelvo::test
