// Which device stands behind each COM number.
#include <gtest/gtest.h>

#include "com_map_fixture.h"
#include "ports/com_map.h"

namespace kelvo {
namespace {

namespace fs = std::filesystem;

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

}  // namespace
}  // namespace kelvo
