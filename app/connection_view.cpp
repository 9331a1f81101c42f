/*
 * Puts what a connection and a self-test run report onto the form's controls. The two Bind
 * functions fill a display's callbacks with wrappers that hand each change to WindowFeedback, so a
 * worker may call them while the widgets change on the window's thread. A click on Connect runs
 * BeginConnectClick, then the connect or disconnect, then EndConnectClick and, on the worker,
 * SettleConnectClick. The self-test functions share the check boxes themselves as state: the tick
 * says what is asked, the Tag gives the item's bit and the colour shows the outcome.
 */
#include "app/connection_view.h"

#include <QCheckBox>
#include <QGroupBox>

#include <cstdio>
#include <string>

#include "app/app_identity.h"
#include "app/control_state.h"
#include "app/form_finish.h"
#include "app/form_widgets.h"
#include "app/window_feedback.h"
#include "device/device_text.h"
#include "device/test_items.h"
#include "ui_main_window.h"

namespace kelvo::app {
namespace {

// The form's own controls directly inside `parent`, in form order: named,
// and not one of the window's additions (the phase line, Cancel).
QList<QWidget*> FormChildren(QWidget& parent) {
  QList<QWidget*> children;
  for (QObject* child : parent.children()) {
    auto* w = qobject_cast<QWidget*>(child);
    // Qt gives its own helper widgets names beginning with qt_, such as the page stack inside a
    // tab widget; they are not controls of the form.
    if (w == nullptr || w->objectName().isEmpty() || w->objectName().startsWith(QLatin1String("qt_"))) continue;
    if (w->property("windowAddition").toBool()) continue;
    children.append(w);
  }
  return children;
}

// A group box of the form that the page rule descends into (a radio group is
// one control).
bool IsGroup(QWidget& w) { return qobject_cast<QGroupBox*>(&w) != nullptr && qobject_cast<RadioGroup*>(&w) == nullptr; }

// Runs `show` with the arguments on the window's thread, after what was told before.
template <class... Args, class Show>
std::function<void(Args...)> OnWindow(WindowFeedback& feedback, Show show) {
  // The inner lambda copies each argument, even one passed by reference, because it may run after
  // the caller's string or DeviceInfo is gone. The feedback is held by reference and must outlive
  // the returned function.
  return [&feedback, show](Args... args) { feedback.Post([show, args...] { show(args...); }); };
}

void EnableChoices(Ui::TForm1& ui, bool enabled) {
  for (QWidget* control : std::initializer_list<QWidget*>{ui.RadioGroup_Op, ui.ComboBox_COM, ui.ComboBox_COM_Baud})
    SetEnabled(*control, enabled);
}

void ShowButtonCaption(Ui::TForm1& ui, bool up) {
  ui.BitBtn_connect->setText(up ? QStringLiteral("Disconnect") : QStringLiteral("Connect"));
  // A caption without '&' would drop the button's accelerator.
  const QVariant accelerator = ui.BitBtn_connect->property("accelerator");
  if (accelerator.isValid()) ui.BitBtn_connect->setShortcut(accelerator.value<QKeySequence>());
}

// The self-test group's check boxes with their item bits.
template <class Each>
void ForEachTestItem(const Ui::TForm1& ui, Each each) {
  for (QWidget* child : FormChildren(*ui.GroupBoxTestItems))
    if (auto* box = qobject_cast<QCheckBox*>(child)) each(*box, TestItemBit(TagOf(*box)));
}

}  // namespace

int TagOf(const QWidget& control) { return control.property("Tag").toInt(); }

void ApplyPagesEnabled(Ui::TForm1& ui, bool enable, OperationMode mode) {
  QTabWidget& pages = *ui.PageControl;
  SetEnabled(pages, enable);
  for (int i = 0; i < pages.count(); ++i) {
    QWidget& page = *pages.widget(i);
    SetEnabled(page, enable);
    if (mode == OperationMode::Test && TagOf(page) == kLogDataPageTag) continue;
    for (QWidget* control : FormChildren(page)) {
      SetEnabled(*control, enable);
      if (!IsGroup(*control)) continue;
      // A group nested deeper would be switched itself, but not its children.
      for (QWidget* inner : FormChildren(*control)) SetEnabled(*inner, enable);
    }
  }
  // The exceptions come after the general pass because the last setting wins: StringGrid1 is
  // disabled here and enabled again by the list below, while BitBtn_MapView stays off.
  SetEnabled(*ui.StringGrid1, false);
  SetEnabled(*ui.BitBtn_MapView, false);
  // A Qt control works only while all its ancestors are enabled, so PageControl, TabSheet_logdata
  // and GroupBox1 are listed along with the file name and the Browse button inside them.
  for (QWidget* control : std::initializer_list<QWidget*>{
           ui.PageControl, ui.Edit_Filename, ui.Button_Browse, ui.BitBtn_offline_convert, ui.TabSheet_logdata,
           ui.GroupBox1, ui.Label_convert_statistic, ui.CheckBox_Google_Earth_View, ui.CheckBox_native_writer,
           ui.StringGrid1})
    SetEnabled(*control, true);
}

void ShowDeviceFields(Ui::TForm1& ui, const DeviceInfo& info) {
  // Room for the longest 32-bit value: -2147483648 takes 11 characters and the terminator. Serial
  // number 1234 becomes 000001234, which fills the edit's nine-digit mask.
  char sno[16];
  std::snprintf(sno, sizeof sno, "%09d", static_cast<int32_t>(info.serialNumber));
  ui.MaskEdit_sno->setText(QString::fromLatin1(sno));
  ui.Edit_username->setText(Q(kelvo::DisplayText(info.userName)));
  ui.Edit_pointslogged->setText(QString::number(info.pointsLogged));
  // One point takes 32 units of the capacity: 131072 shows as 4096 points.
  ui.Edit_maximumpoints->setText(QString::number(info.logCapacity >> 5));
}

void BindConnectionDisplay(Ui::TForm1& ui, WindowFeedback& feedback, ConnectionDisplay& display) {
  display.connecting = OnWindow<>(feedback, [&feedback] { feedback.ShowStatus("Connecting device..."); });
  display.identified = OnWindow<const DeviceInfo&>(
      feedback, [&feedback](const DeviceInfo& info) { feedback.SetCaption(ConnectedCaption(info)); });
  display.info = OnWindow<const DeviceInfo&>(feedback, [&ui](const DeviceInfo& info) { ShowDeviceFields(ui, info); });
  display.version = OnWindow<const std::string&>(feedback, [&ui](const std::string& version) {
    ui.Label_vers->setText(Q(version));
    ui.Label2_ver->setText(Q(version));
  });
  display.pages = OnWindow<bool, OperationMode>(
      feedback, [&ui](bool enabled, OperationMode mode) { ApplyPagesEnabled(ui, enabled, mode); });
  display.logFile =
      OnWindow<const std::string&>(feedback, [&ui](const std::string& file) { ui.Edit_Filename->setText(Q(file)); });
  display.button = OnWindow<bool>(feedback, [&ui](bool up) { ShowButtonCaption(ui, up); });
  display.choices = OnWindow<bool>(feedback, [&ui](bool enabled) { EnableChoices(ui, enabled); });
  // The system window colour takes back the gray that muting the dump gives both memos.
  display.dumpShown = OnWindow<>(feedback, [&ui] {
    SetColor(*ui.Memo1, colors::Window);
    SetColor(*ui.MemoBin, colors::Window);
  });
  // No device is named once the connection has ended.
  display.ended =
      OnWindow<>(feedback, [&feedback] { feedback.SetCaption(std::string(kCaptionPrefix) + kVersionText); });
}

void BeginConnectClick(Ui::TForm1& ui) {
  // Stays disabled until EndConnectClick, so a second click cannot start while the first is under
  // way.
  SetEnabled(*ui.BitBtn_connect, false);
  // The index can be copied as it is because both boxes are filled from the same rate list.
  ui.ComboBox_logbaudrate->setCurrentIndex(ui.ComboBox_COM_Baud->currentIndex());
  CollectTestMask(ui);  // only the colours: gray when ticked, white when not
}

void EndConnectClick(Ui::TForm1& ui, bool up) {
  EnableChoices(ui, !up);
  ShowButtonCaption(ui, up);
  SetEnabled(*ui.BitBtn_connect, true);
}

void SettleConnectClick(Connection& connection) {
  // This blocks the calling thread for half a second, so it must not run on the window's thread;
  // the gauge is stopped only once the pause is over.
  connection.channel().clock().Sleep(500);
  connection.form().receiveBar.SetCounting(false);
}

TestMask CollectTestMask(Ui::TForm1& ui) {
  TestMask mask = 0;
  ForEachTestItem(ui, [&mask](QCheckBox& box, TestMask bit) {
    if (box.isChecked()) {
      SetColor(box, colors::Gray);
      mask |= bit;
    } else {
      SetColor(box, colors::White);
    }
  });
  return mask;
}

TestMask TickedTestItems(const Ui::TForm1& ui) {
  TestMask mask = 0;
  ForEachTestItem(ui, [&mask](QCheckBox& box, TestMask bit) {
    if (box.isChecked()) mask |= bit;
  });
  return mask;
}

void ShowTestResults(Ui::TForm1& ui, TestMask requested, TestMask passed) {
  ForEachTestItem(ui, [&](QCheckBox& box, TestMask bit) {
    // Requested 0x3 and passed 0x1 turn the first box green and the second red, and leave a box
    // with bit 0x4 as it was.
    if ((bit & requested) == 0) return;
    SetColor(box, (bit & passed) != 0 ? colors::Green : colors::Red);
  });
}

void ShowTestPicture(Ui::TForm1& ui, int verdict) {
  // The order is the verdict's numbering: 0 gray, 1 green, 2 red, 3 yellow.
  QWidget* const pictures[] = {ui.ImageGRAY, ui.ImageGREEN, ui.ImageRED, ui.ImageYELLOWx};
  for (QWidget* picture : pictures) SetVisible(*picture, false);
  if (verdict >= 0 && verdict < 4) SetVisible(*pictures[verdict], true);
}

void BindSelfTestDisplay(Ui::TForm1& ui, WindowFeedback& feedback, SelfTestDisplay& display) {
  display.verdict = OnWindow<int>(feedback, [&ui](int verdict) { ShowTestPicture(ui, verdict); });
  display.running = OnWindow<bool>(feedback, [&ui](bool running) { SetEnabled(*ui.BitBtn_Test, !running); });
  // The ticked items turn gray, the others white, as the request goes out.
  display.asked = OnWindow<TestMask>(feedback, [&ui](TestMask) { CollectTestMask(ui); });
  display.battery = OnWindow<std::optional<uint16_t>>(feedback, [&ui](std::optional<uint16_t> battery) {
    ui.Edit_batt->setText(battery ? QString::number(*battery) : QString::fromLatin1(kBatteryNotMeasured));
  });
  display.results = OnWindow<TestMask, TestMask>(
      feedback, [&ui](TestMask requested, TestMask passed) { ShowTestResults(ui, requested, passed); });
}

}  // namespace kelvo::app
