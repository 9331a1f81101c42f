// The window's side of a connection: the device's fields, the pages enabled
// around a connection, the Connect button's steps and the self-test items'
// ticks, pictures and colours, applied to the form's controls.
#pragma once

#include <QWidget>

#include "device/connection.h"
#include "device/self_test.h"

namespace Ui {
class TForm1;
}

namespace kelvo::app {

class WindowFeedback;

// The form's Tag of a control (a property of the .ui file; 0 when none).
int TagOf(const QWidget& control);

// The pages of PageControl and their controls follow `enable` (in Test mode
// the controls of the log data page keep their state); the point grid's map
// button stays disabled, and the offline conversion, the file name and the
// page control itself stay enabled.
void ApplyPagesEnabled(Ui::TForm1& ui, bool enable, OperationMode mode);

// The serial number (nine digits), the user name, the points logged and the
// maximum points in their edits.
void ShowDeviceFields(Ui::TForm1& ui, const DeviceInfo& info);

// Binds what a connection tells to the window's controls, shown on the
// window's thread in the order told; once it has ended, the caption is the
// one of start-up again.
void BindConnectionDisplay(Ui::TForm1& ui, WindowFeedback& feedback, ConnectionDisplay& display);

// The Connect button's steps around a connect or disconnect, on the window's
// thread: before it, the button disabled, the log rate selection from the
// line rate, the self-test item colours; after it, the choices and the
// caption by the connection's state and the button enabled again.
void BeginConnectClick(Ui::TForm1& ui);
void EndConnectClick(Ui::TForm1& ui, bool up);
// The worker's part after it: 500 ms, the receive gauge stopped.
void SettleConnectClick(Connection& connection);

// The ticked items' mask, each ticked box turned gray and each other one white.
TestMask CollectTestMask(Ui::TForm1& ui);
// The ticked items' mask, nothing changed.
TestMask TickedTestItems(const Ui::TForm1& ui);
// Every box whose bit is requested turns green when it passed, red when not.
void ShowTestResults(Ui::TForm1& ui, TestMask requested, TestMask passed);
// Exactly the verdict's picture shows (none for other values).
void ShowTestPicture(Ui::TForm1& ui, int verdict);
// Binds a self-test run's steps to the test page's controls.
void BindSelfTestDisplay(Ui::TForm1& ui, WindowFeedback& feedback, SelfTestDisplay& display);

}  // namespace kelvo::app
