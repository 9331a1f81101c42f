// The main window's controls: the form itself is app/main_window.ui, made by
// uic into Ui::TForm1 (the controls' names, captions, hints, initial states,
// tags, items, geometry and tab order); here the names the code shares.
#pragma once

#include <QStringList>
#include <QWidget>

#include <array>

namespace Ui {
class TForm1;
}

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

// What the form (app/main_window.ui, Ui::TForm1) cannot hold, applied once
// setupUi has made the controls: the panels' colours, the serial number's
// green, the user name's check as it is typed, the grid's and the memos'
// settings. Events are bound by the window afterwards.
void FinishForm(Ui::TForm1& ui);

}  // namespace kelvo::app
