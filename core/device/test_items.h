// The self-test items: which item asks for which bit of the 32-bit test
// mask, by the Tag of its check box. The window, the command line and the
// tests share this table.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo {

// Bit of the test mask by check box Tag (0..14); 0 where a Tag selects nothing.
inline constexpr std::array<uint32_t, 15> TestItemBits = {
    0,         1u << 5,  1u << 3,  1u << 0,  1u << 1,  1u << 2,  1u << 26, 1u << 4,
    1u << 7,   1u << 8,  1u << 24, 1u << 16, 1u << 25, 0,        1u << 27};

// The bit of a Tag; 0 for a Tag outside the table.
uint32_t TestItemBit(int tag);

struct TestItem {
  int tag;
  const char* caption;
  const char* shortName;  // as the command line names it
  bool tickedAtStart;
  bool shownAtStart;      // the TTFF item starts hidden and disabled
};

// The items in the order the window lists them.
inline constexpr std::array<TestItem, 14> kTestItems = {{
    {1, "RTC", "rtc", true, true},
    {2, "SFM ID", "sfm", true, true},
    {2, "M-sensor ID", "msensor", true, true},
    {4, "G-sensor ID", "gsensor", true, true},
    {5, "Gyro-sensor ID", "gyro", false, true},
    {6, "Battery", "battery", true, true},
    {7, "GPS RMC", "gps", false, true},
    {8, "ANT ID", "ant", false, true},
    {9, "ANT HRM BPM", "hrm", false, true},
    {10, "BUZZER", "buzzer", false, true},
    {11, "LCD+BK Lite", "lcd", false, true},
    {12, "VIBRATOR", "vibrator", false, true},
    {13, "GPS_TTFF", "ttff", false, false},
    {14, "Touch Keys", "keys", false, true},
}};

const TestItem* FindTestItemByShortName(std::string_view shortName);

// The run's verdict, as its picture shows it.
enum Verdict : int { VerdictIdle = 0, VerdictPassed = 1, VerdictNoAnswer = 2, VerdictFailed = 3 };

// "%016llX==>%016llX" of the mask, as the mask preview shows it.
std::string TestMaskPreviewText(uint32_t mask);

}  // namespace kelvo
