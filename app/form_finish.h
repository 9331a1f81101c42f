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

// The Tags of PageControl's pages. The page rule leaves the controls of the
// page tagged kLogDataPageTag alone in Test mode.
inline constexpr int kSettingsPageTag = 0;
inline constexpr int kLogDataPageTag = 77;
inline constexpr int kBrowsePageTag = 0;
inline constexpr int kTestPageTag = 0;
// The Tag of the point grid StringGrid1 (it has no part in the page rule).
inline constexpr int kPointGridTag = 77;


// A button whose accelerator stays whatever its caption becomes carries its
// key sequence in this property.
inline constexpr char kAccelerator[] = "accelerator";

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
