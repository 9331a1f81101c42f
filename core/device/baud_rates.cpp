/*
 * Maps between the stored rate index and the line rate, with a fallback in both directions instead
 * of an error.
 */
#include "device/baud_rates.h"

namespace kelvo {

uint32_t BaudRateAt(uint8_t index) {
  return index < BaudRateTable.size() ? BaudRateTable[index] : BaudRateTable[kDefaultBaudIndex];
}

uint8_t BaudIndexOf(int32_t value) {
  for (uint8_t i = 0; i < BaudRateTable.size(); ++i) {
    // Widening before the multiplication prevents overflow; 1152 matches 115200 and gives 5.
    if (static_cast<int64_t>(BaudRateTable[i]) == value ||
        static_cast<int64_t>(BaudRateTable[i]) == static_cast<int64_t>(value) * 100)
      return i;
  }
  return 0;
}

}  // namespace kelvo
