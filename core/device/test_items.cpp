#include "device/test_items.h"

#include <cstdio>

namespace kelvo {

uint32_t TestItemBit(int tag) {
  if (tag < 0 || tag >= static_cast<int>(TestItemBits.size())) return 0;
  return TestItemBits[static_cast<size_t>(tag)];
}

const TestItem* FindTestItemByShortName(std::string_view shortName) {
  for (const TestItem& item : kTestItems)
    if (shortName == item.shortName) return &item;
  return nullptr;
}

std::string TestMaskPreviewText(uint32_t mask) {
  char text[48];
  std::snprintf(text, sizeof text, "%016llX==>%016llX", static_cast<unsigned long long>(mask),
                static_cast<unsigned long long>(mask));
  return text;
}

}  // namespace kelvo
