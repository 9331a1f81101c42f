// The Win32 platform's calendar time, run under Windows or Wine.
#include <gtest/gtest.h>

#include <ctime>

#include "platform/platform_factory.h"

namespace kelvo {
namespace {

TEST(Win32PlatformTest, LocalTimeIsTheCalendarTimeOfTheZone) {
  const std::time_t t = 1700000000;  // 2023-11-14 22:13:20 UTC
  std::tm local = LocalTime(t);
  EXPECT_EQ(std::mktime(&local), t);
  EXPECT_GE(local.tm_year + 1900, 2023);
}

}  // namespace
}  // namespace kelvo
