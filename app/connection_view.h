// The window's side of a connection: the device's fields, the pages enabled
// around a connection, the Connect button's steps and the self-test items'
// ticks, pictures and colours, all applied to the controls by name.
#pragma once

#include <cstdint>
#include <string_view>

#include "device/connection.h"
#include "device/self_test.h"
#include "feedback/form.h"

namespace kelvo::app {

// A container that the page rule descends into (by its form-name prefix).
bool IsGroupBox(std::string_view control);
// A control of the self-test group that is a check box (by its form-name prefix).
bool IsCheckBox(std::string_view control);

// The pages of PageControl and their controls follow `enable` (in Test mode
// the controls of the log data page keep their state); the point grid's map
// button stays disabled, and the offline conversion, the file name and the
// page control itself stay enabled.
void ApplyPagesEnabled(Form& form, bool enable, OperationMode mode);

// The serial number (nine digits), the user name, the points logged and the
// maximum points in their edits.
void ShowDeviceFields(Form& form, const DeviceInfo& info);

// Binds what a connection tells to the window's controls; once it has
// ended, the caption is the one of start-up again.
void BindConnectionDisplay(Form& form, ConnectionDisplay& display);

// The Connect button's steps around a connect or disconnect: before it, the
// button disabled, the log rate selection from the line rate, the self-test
// item colours and the operation mode; after it, the choices and the caption
// by the connection's state, 500 ms, the receive gauge stopped and the
// button enabled again.
void BeginConnectClick(Form& form, Connection& connection, OperationMode mode);
void SetConnectionControls(Form& form, Connection& connection);

// The ticked items' mask, each ticked box turned gray and each other one white.
TestMask CollectTestMask(Form& form);
// The ticked items' mask, nothing changed.
TestMask TickedTestItems(const Form& form);
// Every box whose bit is requested turns green when it passed, red when not.
void ShowTestResults(Form& form, TestMask requested, TestMask passed);
// Exactly the verdict's picture shows (none for other values).
void ShowTestPicture(Form& form, int verdict);
// Binds a self-test run's steps to the test page's controls.
void BindSelfTestDisplay(Form& form, SelfTestDisplay& display);

}  // namespace kelvo::app
