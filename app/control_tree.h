// The main window's controls, named as on the form (objectName), with their
// captions, hints, initial states, tags, items and geometry.
#pragma once

#include <QStringList>
#include <QWidget>

#include <array>

namespace kelvo::app {

inline constexpr const char* kPageControl = "PageControl";
// The Tags of PageControl's pages. The page rule leaves the controls of the
// page tagged kLogDataPageTag alone in Test mode.
inline constexpr int kSettingsPageTag = 0;
inline constexpr int kLogDataPageTag = 77;
inline constexpr int kBrowsePageTag = 0;
inline constexpr int kTestPageTag = 0;
// The Tag of the point grid StringGrid1 (it has no part in the page rule).
inline constexpr int kPointGridTag = 77;

// The self-test's group of check boxes on the Test page.
inline constexpr const char* kTestItemGroup = "GroupBoxTestItems";
// The check boxes of the self-test items, in the order of kTestItems.
inline constexpr std::array<const char*, 14> kTestItemBoxes = {
    "CheckBox_RTC",   "CheckBox_FlashMemory", "CheckBox_M_ID", "CheckBox_G_ID",
    "CheckBox_GYRO_ID", "CheckBox_BATT",      "CheckBox_GPS_RMC", "CheckBox_HRM",
    "CheckBox_HRM_BPM", "CheckBox_Buzzer",    "CheckBox_LCD",  "CheckBox_VIBRATOR",
    "CheckBox_TTFF",  "CheckBox_KEY"};
// The verdict pictures, by verdict 0 (idle) .. 3 (an item failed).
inline constexpr std::array<const char*, 4> kVerdictImages = {"ImageGRAY", "ImageGREEN",
                                                              "ImageRED", "ImageYELLOWx"};

// Lines MemoBin keeps (about 1 MB of received bytes as hex).
inline constexpr int kMemoBinMaxLines = 65536;

// The item texts of the two baud-rate selectors, in table order.
QStringList BaudRateItems();

// Creates every control of the form inside `form` (the window, 501 x 445
// client area). Events are bound by the window afterwards.
void BuildControlTree(QWidget& form);

}  // namespace kelvo::app
