// The service bench against simulated units in this process, each on its
// own manual clock and thread: every unit is programmed with the same image,
// a unit that fails or is below the battery floor stops no other, and each
// ends with its own line.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "cli/update_bench.h"
#include "inproc_sim.h"
#include "scratch_dir.h"
#include "sim_harness.h"

namespace kelvo::cli {
namespace {

using kelvo::test::InProcessSim;

struct Bench {
  // One simulated unit per entry: its port name and kelvo-sim options.
  Bench(std::vector<std::pair<std::string, std::vector<std::string>>> units, std::optional<int> minBattery = {}) {
    image = scratch.path() + "/fw.bin";
    kelvo::test::WriteFileBytes(image, kelvo::test::ImageBytes(5000, 9));
    BenchRequest request;
    request.image = image;
    request.minBattery = minBattery;
    for (auto& [port, args] : units) {
      args.insert(args.end(), {"--firmware-out", scratch.path() + "/" + port + ".bin", "--reboot-gone-ms", "500"});
      sims.push_back(std::make_unique<InProcessSim>(args, port));
      request.ports.push_back(port);
    }
    bench = std::make_unique<UpdateBench>(request, [this](const std::string& port) {
      UnitPlatform p;
      for (auto& sim : sims)
        if (sim->portName() == port) {
          p.serial = &sim->serial;
          p.clock = &sim->clock;
        }
      return p;
    });
    bench->rowChanged = [this](size_t unit, const UnitRow& row) { phases[unit].insert(row.phase); };
  }
  std::string Received(const std::string& port) { return kelvo::test::ReadFileBytes(scratch.path() + "/" + port + ".bin"); }

  kelvo::test::ScratchDir scratch{"kelvo-bench-"};
  std::string image;
  std::vector<std::unique_ptr<InProcessSim>> sims;
  std::unique_ptr<UpdateBench> bench;
  std::map<size_t, std::set<std::string>> phases;  // rowChanged runs under the bench's lock
};

TEST(UpdateBench, EveryUnitIsProgrammedAndOneThatFailsStopsNoOther) {
  Bench b({{"COM3", {"--serial", "11"}}, {"COM4", {"--fault", "boot-silent"}}, {"COM5", {"--bootloader"}}});
  const std::vector<UnitResult> results = b.bench->Run();
  ASSERT_EQ(results.size(), 3u);
  const std::string image = kelvo::test::ReadFileBytes(b.image);
  EXPECT_EQ(results[0].outcome, Outcome::Done) << results[0].detail;
  EXPECT_TRUE(b.Received("COM3") == image);
  EXPECT_EQ(results[2].outcome, Outcome::Done) << results[2].detail;  // already in its boot loader
  EXPECT_TRUE(b.Received("COM5") == image);
  EXPECT_EQ(results[1].outcome, Outcome::NoAnswer);
  EXPECT_EQ(EndLine(results[1]).rfind("COM4: no-answer: Device syn failed!!; The device did not answer as a boot loader", 0),
            0u)
      << EndLine(results[1]);
  EXPECT_EQ(EndLine(results[0]).rfind("COM3: programmed (", 0), 0u) << EndLine(results[0]);
  // Each row ends, and each unit showed its own phases.
  for (const UnitRow& row : b.bench->Rows()) EXPECT_TRUE(row.ended) << row.port;
  EXPECT_TRUE(b.phases[0].count("Rebooting the device\u2026 5 of 13 s"));
  EXPECT_TRUE(b.phases[0].count("Programmed"));
  EXPECT_FALSE(b.phases[2].count("Rebooting the device\u2026 5 of 13 s"));
}

TEST(UpdateBench, AUnitBelowTheBatteryFloorIsSkippedWithItsReading) {
  Bench b({{"COM3", {"--battery", "3000", "--serial", "7"}}, {"COM4", {"--battery", "4100", "--serial", "8"}}}, 3500);
  const std::vector<UnitResult> results = b.bench->Run();
  ASSERT_EQ(results.size(), 2u);
  EXPECT_TRUE(results[0].skipped);
  EXPECT_EQ(EndLine(results[0]).rfind("COM3 000000007: skipped: battery 3000 is below 3500; not updated", 0), 0u)
      << EndLine(results[0]);
  EXPECT_TRUE(b.Received("COM3").empty());
  EXPECT_EQ(results[1].outcome, Outcome::Done) << results[1].detail;
  EXPECT_EQ(results[1].battery, 4100);
  EXPECT_EQ(results[1].serial, "000000008");
  EXPECT_TRUE(b.Received("COM4") == kelvo::test::ReadFileBytes(b.image));
}

}  // namespace
}  // namespace kelvo::cli
