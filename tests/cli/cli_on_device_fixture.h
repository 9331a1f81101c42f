// `kelvo` in this process against the simulated device on the manual clock,
// each test in a scratch folder of its own with a private config home, and
// the packets a device received.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cli_capture.h"
#include "inproc_sim.h"
#include "scratch_dir.h"
#include "sim_harness.h"

namespace kelvo::test {

// The packets a device received (its trace without the remark lines).
inline std::vector<std::string> Packets(const InProcessSim& device) {
  std::vector<std::string> packets;
  for (const std::string& l : device.trace)
    if (!l.empty() && l[0] != '#') packets.push_back(l);
  return packets;
}

// Each test runs in a scratch folder of its own, the current folder while
// it runs, with a private config home.
class CliOnDevice : public ::testing::Test {
 protected:
  // A device answering on `port`, with kelvo-sim's options.
  InProcessSim& Device(const std::vector<std::string>& args, const std::string& port) {
    devices_.push_back(std::make_unique<InProcessSim>(args, port));
    EXPECT_TRUE(devices_.back()->ok()) << devices_.back()->error();
    return *devices_.back();
  }
  // `kelvo ARGS` against the device.
  static Captured Kelvo(InProcessSim& device, const std::vector<std::string>& args) {
    return RunCaptured(args, nullptr, &device.clock, &device.serial);
  }

  TempConfigHome home;
  ScratchDir dir{"kelvo-cli-device-"};

 private:
  std::vector<std::unique_ptr<InProcessSim>> devices_;
};

}  // namespace kelvo::test
