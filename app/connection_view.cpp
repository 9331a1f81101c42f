#include "app/connection_view.h"

#include <cstdio>
#include <string>

#include "app/app_identity.h"
#include "app/control_tree.h"
#include "device/device_text.h"
#include "device/test_items.h"

namespace kelvo::app {

bool IsGroupBox(std::string_view control) { return control.rfind("GroupBox", 0) == 0; }
bool IsCheckBox(std::string_view control) { return control.rfind("CheckBox", 0) == 0; }

void ApplyPagesEnabled(Form& form, bool enable, OperationMode mode) {
  form.SetEnabled(kPageControl, enable);
  for (const std::string& page : form.Children(kPageControl)) {
    form.SetEnabled(page, enable);
    if (mode == OperationMode::Test && form.Tag(page) == kLogDataPageTag) continue;
    for (const std::string& control : form.Children(page)) {
      form.SetEnabled(control, enable);
      if (!IsGroupBox(control)) continue;
      for (const std::string& inner : form.Children(control)) form.SetEnabled(inner, enable);
    }
  }
  form.SetEnabled("StringGrid1", false);
  form.SetEnabled("BitBtn_MapView", false);
  for (const char* control : {kPageControl, "Edit_Filename", "Button_Browse",
                              "BitBtn_offline_convert", "TabSheet_logdata", "GroupBox1",
                              "Label_convert_statistic", "CheckBox_Google_Earth_View", "CheckBox_native_writer",
                              "StringGrid1"})
    form.SetEnabled(control, true);
}

void ShowDeviceFields(Form& form, const DeviceInfo& info) {
  char sno[16];
  std::snprintf(sno, sizeof sno, "%09d", static_cast<int32_t>(info.serialNumber));
  form.SetText("MaskEdit_sno", sno);
  form.SetText("Edit_username", kelvo::DisplayText(info.userName));
  form.SetText("Edit_pointslogged", std::to_string(info.pointsLogged));
  form.SetText("Edit_maximumpoints", std::to_string(info.logCapacity >> 5));
}

namespace {

void EnableChoices(Form& form, bool enabled) {
  for (const char* control : {"RadioGroup_Op", "ComboBox_COM", "ComboBox_COM_Baud"})
    form.SetEnabled(control, enabled);
}

void ShowButtonCaption(Form& form, bool up) { form.SetText("BitBtn_connect", up ? "Disconnect" : "Connect"); }

}  // namespace

void BindConnectionDisplay(Form& form, ConnectionDisplay& display) {
  display.info = [&form](const DeviceInfo& info) { ShowDeviceFields(form, info); };
  display.version = [&form](const std::string& version) {
    form.SetText("Label_vers", version);
    form.SetText("Label2_ver", version);
  };
  display.pages = [&form](bool enabled, OperationMode mode) { ApplyPagesEnabled(form, enabled, mode); };
  display.logFile = [&form](const std::string& file) { form.SetText("Edit_Filename", file); };
  display.button = [&form](bool up) { ShowButtonCaption(form, up); };
  display.choices = [&form](bool enabled) { EnableChoices(form, enabled); };
  display.dumpShown = [&form] {
    form.SetColor("Memo1", colors::Window);
    form.SetColor("MemoBin", colors::Window);
  };
  // No device is named once the connection has ended.
  display.ended = [&form] { form.SetCaption(std::string(kCaptionPrefix) + kVersionText); };
}

void BeginConnectClick(Form& form, Connection& connection, OperationMode mode) {
  form.SetEnabled("BitBtn_connect", false);
  form.SetItemIndex("ComboBox_logbaudrate", form.ItemIndex("ComboBox_COM_Baud"));
  CollectTestMask(form);  // only the colours: gray when ticked, white when not
  connection.operationMode = mode;
}

void SetConnectionControls(Form& form, Connection& connection) {
  const bool up = connection.connected == 1;
  EnableChoices(form, !up);
  ShowButtonCaption(form, up);
  connection.channel().clock().Sleep(500);
  form.receiveGauge.SetTag(1);
  form.SetEnabled("BitBtn_connect", true);
}

TestMask CollectTestMask(Form& form) {
  TestMask mask = 0;
  for (const std::string& child : form.Children(kTestItemGroup)) {
    if (!IsCheckBox(child)) continue;
    if (form.Checked(child)) {
      form.SetColor(child, colors::Gray);
      mask |= TestItemBit(form.Tag(child));
    } else {
      form.SetColor(child, colors::White);
    }
  }
  return mask;
}

TestMask TickedTestItems(const Form& form) {
  TestMask mask = 0;
  for (const std::string& child : form.Children(kTestItemGroup))
    if (IsCheckBox(child) && form.Checked(child)) mask |= TestItemBit(form.Tag(child));
  return mask;
}

void ShowTestResults(Form& form, TestMask requested, TestMask passed) {
  for (const std::string& child : form.Children(kTestItemGroup)) {
    if (!IsCheckBox(child)) continue;
    const TestMask bit = TestItemBit(form.Tag(child));
    if ((bit & requested) == 0) continue;
    form.SetColor(child, (bit & passed) != 0 ? colors::Green : colors::Red);
  }
}

void ShowTestPicture(Form& form, int verdict) {
  for (const char* image : kVerdictImages) form.SetVisible(image, false);
  if (verdict >= 0 && verdict < static_cast<int>(kVerdictImages.size()))
    form.SetVisible(kVerdictImages[static_cast<size_t>(verdict)], true);
}

void BindSelfTestDisplay(Form& form, SelfTestDisplay& display) {
  display.verdict = [&form](int verdict) { ShowTestPicture(form, verdict); };
  display.running = [&form](bool running) { form.SetEnabled("BitBtn_Test", !running); };
  // The ticked items turn gray, the others white, as the request goes out.
  display.asked = [&form](TestMask) { CollectTestMask(form); };
  display.battery = [&form](std::optional<uint16_t> battery) {
    form.SetText("Edit_batt", battery ? std::to_string(*battery) : kBatteryNotMeasured);
  };
  display.results = [&form](TestMask requested, TestMask passed) { ShowTestResults(form, requested, passed); };
}

}  // namespace kelvo::app
