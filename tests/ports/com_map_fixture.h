// A COM map over made-up device, sysfs and map folders in a scratch folder,
// for the tests of the map and of its port table.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "ports/com_map.h"
#include "sim_harness.h"

namespace kelvo {

namespace fs = std::filesystem;

struct ComMapFixture : ::testing::Test {
  std::string root = test::MakeTempDir("kelvo-map-");
  ComMapRoots roots{root + "/map", root + "/dev", root + "/sys"};

  void SetUp() override {
    fs::create_directories(roots.mapFolder);
    fs::create_directories(roots.devFolder);
    fs::create_directories(roots.sysTtyFolder);
  }
  void TearDown() override { fs::remove_all(root); }
  void Touch(const std::string& path) { std::ofstream(path).put('x'); }
  void Uart(const std::string& tty, int type) {
    fs::create_directories(roots.sysTtyFolder + "/" + tty);
    std::ofstream(roots.sysTtyFolder + "/" + tty + "/type") << type << "\n";
    Touch(roots.devFolder + "/" + tty);
  }
};

}  // namespace kelvo
