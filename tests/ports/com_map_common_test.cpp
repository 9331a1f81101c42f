// The COM map's part shared by both platforms: COM names and the port table.
#include <gtest/gtest.h>

#include "com_map_fixture.h"
#include "ports/com_map.h"

namespace kelvo {
namespace {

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
