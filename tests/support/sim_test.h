// A test that runs kelvo-sim in a private config home, with a scratch folder
// for the files the simulator and the program write.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "sim_harness.h"

namespace kelvo::test {

class SimTest : public ::testing::Test {
 protected:
  explicit SimTest(const std::string& dirPrefix) : dir(MakeTempDir(dirPrefix)) {}
  void TearDown() override {
    sim.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::string Path(const std::string& name) const { return dir + "/" + name; }
  // Starts kelvo-sim with the arguments and waits for its port.
  void LaunchSim(const std::vector<std::string>& args) {
    sim = std::make_unique<SimProcess>(args);
    ASSERT_TRUE(sim->ready());
  }

  TempConfigHome home;
  std::string dir;
  std::unique_ptr<SimProcess> sim;
};

}  // namespace kelvo::test
