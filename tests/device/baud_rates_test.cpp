// The table of line rates: a rate's index from its value or its hundredths.
#include <gtest/gtest.h>

#include "device/baud_rates.h"

namespace kelvo::test {
namespace {

TEST(BaudRates, IndexOfValueOrHundredthsAndTheTable) {
  const std::pair<int32_t, int> cases[] = {{1152, 5}, {115200, 5}, {1234, 0},    {460800, 7},
                                           {4608, 7}, {4800, 0},   {48, 0},      {0, 0},
                                           {-9600, 0}, {9600, 1}};
  for (const auto& [value, index] : cases) EXPECT_EQ(BaudIndexOf(value), index) << value;
  EXPECT_EQ(BaudRateAt(6), 230400u);
  EXPECT_EQ(BaudRateAt(0), 4800u);
}

}  // namespace
}  // namespace kelvo::test
