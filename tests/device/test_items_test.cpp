// The self-test's items: the form's ticks, their bits and short names.
#include <gtest/gtest.h>

#include "device/test_items.h"

namespace kelvo::test {
namespace {

// Ties the item table to the request mask: a changed tag, start tick or short name shows up here.
TEST(TestItems, TableMatchesTheFormsTicksAndShortNames) {
  uint32_t mask = 0;
  // ORed, not added, so two items with one tag set their shared bit once; 0x0400002A is bits 1, 3,
  // 5 and 26.
  for (const TestItem& t : kTestItems)
    if (t.tickedAtStart) mask |= TestItemBit(t.tag);
  EXPECT_EQ(mask, 0x0400002Au);
  EXPECT_EQ(TestItemBit(2), 1u << 3);
  EXPECT_EQ(TestItemBit(13), 0u);
  EXPECT_EQ(TestItemBit(15), 0u);
  EXPECT_EQ(TestItemBit(-1), 0u);
  ASSERT_NE(FindTestItemByShortName("keys"), nullptr);
  EXPECT_STREQ(FindTestItemByShortName("keys")->caption, "Touch Keys");
  EXPECT_EQ(FindTestItemByShortName("nope"), nullptr);
  EXPECT_EQ(TestMaskPreviewText(0), "0000000000000000==>0000000000000000");
}

}  // namespace
}  // namespace kelvo::test
