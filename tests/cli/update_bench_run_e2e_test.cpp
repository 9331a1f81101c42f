// kelvo update on a bench of three simulated units on their ptys: the two
// good ones are programmed byte for byte, the one whose boot loader never
// answers fails alone and is named, and the document holds every unit.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace kelvo::test
