// The Win32 COM map: a COM name and the device namespace path it opens.
#include <gtest/gtest.h>

#include "ports/com_map.h"

namespace kelvo {
namespace {

TEST(Win32SerialTest, ComNamesResolveToTheDeviceNamespace) {
  EXPECT_EQ(ResolveComPort("COM9"), "\\\\.\\COM9");
  EXPECT_EQ(ResolveComPort("COM255"), "\\\\.\\COM255");
  EXPECT_EQ(ResolveComPort("COM256"), std::nullopt);
  EXPECT_EQ(ResolveComPort("PRN"), std::nullopt);
}

}  // namespace
}  // namespace kelvo
