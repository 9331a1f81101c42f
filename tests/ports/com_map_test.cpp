// Which device stands behind each COM number.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ports/com_map.h"
#include "sim_harness.h"

namespace kelvo {
namespace {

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

TEST_F(ComMapFixture, FixedRuleAndLinksInNumberOrder) {
  Touch(roots.devFolder + "/ttyACM0");   // COM1
  Touch(roots.devFolder + "/ttyACM2");   // COM3
  Touch(roots.devFolder + "/ttyUSB1");   // COM66
  Touch(roots.devFolder + "/ttyUSB200"); // COM265: out of range
  Touch(roots.devFolder + "/ttyprintk"); // not a serial port of ours
  Uart("ttyS0", 4);                      // COM129, a UART is there
  Uart("ttyS1", 0);                      // an empty slot
  Touch(root + "/pty");
  fs::create_symlink(root + "/pty", roots.mapFolder + "/COM3");      // hides ttyACM2
  fs::create_symlink(root + "/pty", roots.mapFolder + "/COM12");
  fs::create_symlink(root + "/gone", roots.mapFolder + "/COM9");     // dangling
  fs::create_symlink(root + "/pty", roots.mapFolder + "/COM256");    // not a port name
  fs::create_symlink(root + "/pty", roots.mapFolder + "/notes");

  auto map = ReadComMap(roots);
  ASSERT_TRUE(map);
  std::vector<std::pair<int, std::string>> got;
  for (auto& p : *map) got.emplace_back(p.number, p.device);
  const std::vector<std::pair<int, std::string>> want = {
      {1, roots.devFolder + "/ttyACM0"},  {3, roots.mapFolder + "/COM3"},
      {12, roots.mapFolder + "/COM12"},   {66, roots.devFolder + "/ttyUSB1"},
      {129, roots.devFolder + "/ttyS0"}};
  EXPECT_EQ(got, want);

  EXPECT_EQ(ResolveComPort("COM12", roots), roots.mapFolder + "/COM12");
  EXPECT_EQ(ResolveComPort("COM9", roots), std::nullopt);
  EXPECT_EQ(ResolveComPort("COM", roots), std::nullopt);
}

TEST_F(ComMapFixture, PortTableKeepsMapOrderUpToItsCapacity) {
  for (int k = 0; k < 5; ++k) Touch(roots.devFolder + "/ttyACM" + std::to_string(k));
  std::vector<std::string> table;
  EXPECT_EQ(ReadSerialCommPorts(table, 3, roots), 3);
  EXPECT_EQ(table, (std::vector<std::string>{"COM1", "COM2", "COM3"}));

  ComMapRoots missing = roots;
  missing.devFolder = root + "/nowhere";
  EXPECT_EQ(ReadSerialCommPorts(table, 256, missing), -1);
}

TEST(ComNumberTest, Names) {
  EXPECT_EQ(ComNumber("COM1"), 1);
  EXPECT_EQ(ComNumber("COM255"), 255);
  EXPECT_EQ(ComNumber("COM256"), 0);
  EXPECT_EQ(ComNumber("COM"), 0);
  EXPECT_EQ(ComNumber("COM 5"), 0);
  EXPECT_EQ(ComNumber("com5"), 0);
}

}  // namespace
}  // namespace kelvo
