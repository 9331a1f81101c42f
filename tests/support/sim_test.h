// A test that runs kelvo-sim in a private config home, with a scratch folder
// for the files the simulator and the program write.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <future>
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

  // Runs the parts at the same time and waits for all of them. For runs of
  // the real programs against devices of their own, which spend most of
  // their time in the programs' fixed waits. A part's fatal failure ends
  // that part only.
  static void SideBySide(const std::vector<std::function<void()>>& parts) {
    std::vector<std::future<void>> running;
    for (const auto& part : parts) running.push_back(std::async(std::launch::async, part));
    for (auto& r : running) r.get();
  }

  TempConfigHome home;
  std::string dir;
  std::unique_ptr<SimProcess> sim;
};

}  // namespace kelvo::test
