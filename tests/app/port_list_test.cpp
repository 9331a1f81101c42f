// The port selector: entries "COM%3d" in numeric order with their device as
// tooltip (the form's text when there are none), the rebuild after a device
// change by the timer or the drop-down, and the box for a new port.
#include <QComboBox>
#include <QLineEdit>

#include "app/control_state.h"
#include "app_fixture.h"
#include "inproc_sim.h"
#include "sim_harness.h"

namespace kelvo::app::test {
namespace {

QStringList Items(QComboBox& c) {
  QStringList items;
  for (int i = 0; i < c.count(); ++i) items << c.itemText(i);
  return items;
}

int Count(const std::vector<std::string>& lines, const std::string& line) {
  return static_cast<int>(std::count(lines.begin(), lines.end(), line));
}

const char kRescan[] = "Device changed, com ports rescaned!!!";
const char kNewPort7[] = "New device plugged in port COM  7\nPlease check COM port selection again!";

using PortListTest = WindowTest;

TEST_F(PortListTest, EntriesInNumericOrderWithTheirDevices) {
  AddPort(10, "/dev/null");
  AddPort(3, "/dev/zero");
  AddPort(4, "/dev/null");
  AddPort(123, "/dev/null");
  auto w = MakeWindow();
  QComboBox& c = *w->ui().ComboBox_COM;
  EXPECT_EQ(Items(c), (QStringList{"COM  3", "COM  4", "COM 10", "COM123"}));
  EXPECT_EQ(c.itemData(0, Qt::ToolTipRole).toString().toStdString(), home->PortDevice(3));
  EXPECT_EQ(w->ports().devicePaths.at(3), home->PortDevice(3));
}

TEST_F(PortListTest, TimerRescansOnceAfterStartAndListsPortsInMemo1) {
  AddPort(3);
  AddPort(4);
  auto w = MakeWindow();
  EXPECT_TRUE(w->ports().portListStale);
  w->Timer1Timer();
  EXPECT_EQ(Count(MemoLines(*w, &Ui::TForm1::Memo_MP), kRescan), 1);
  EXPECT_EQ(MemoLines(*w, &Ui::TForm1::Memo1), (std::vector<std::string>{"Memo1", "COM  3", "COM  4"}));
  // Nothing changed since: the next ticks do nothing.
  w->Timer1Timer();
  w->Timer1Timer();
  EXPECT_EQ(Count(MemoLines(*w, &Ui::TForm1::Memo_MP), kRescan), 1);
}

TEST_F(PortListTest, NewPortIsAnnouncedAndTheSelectionStays) {
  AddPort(3);
  AddPort(4);
  auto w = MakeWindow();
  w->Timer1Timer();
  EXPECT_EQ(S(w->ui().ComboBox_COM->currentText()), "COM  3");
  AddPort(7);
  w->ports().DeviceChanged();
  w->Timer1Timer();
  EXPECT_EQ(dialogs.boxes, std::vector<std::string>{kNewPort7});
  EXPECT_EQ(dialogs.captions.front(), "Kelvo Firmware Updater");
  EXPECT_EQ(S(w->ui().ComboBox_COM->currentText()), "COM  3");
  EXPECT_EQ(Items(*w->ui().ComboBox_COM), (QStringList{"COM  3", "COM  4", "COM  7"}));

  // A port that goes away shrinks the list without a word.
  RemovePort(4);
  w->ports().DeviceChanged();
  w->Timer1Timer();
  EXPECT_EQ(Items(*w->ui().ComboBox_COM), (QStringList{"COM  3", "COM  7"}));
  EXPECT_EQ(dialogs.boxes.size(), 1u);
}

TEST_F(PortListTest, NoBoxForTheSelectedPortOrAtTheFirstRebuild) {
  AddPort(5);
  auto w = MakeWindow();  // first rebuild: never a box
  w->ui().ComboBox_COM->setEditText(QStringLiteral("COM8"));
  AddPort(8);
  w->ports().DeviceChanged();
  w->Timer1Timer();
  EXPECT_TRUE(dialogs.boxes.empty());
  EXPECT_EQ(S(w->ui().ComboBox_COM->currentText()), "COM8");
}

TEST_F(PortListTest, DropDownRebuildsAndSelectsTheFirstPort) {
  AddPort(6);
  auto w = MakeWindow();
  w->Timer1Timer();
  AddPort(2);
  w->ports().DeviceChanged();
  w->ui().ComboBox_COM->showPopup();
  EXPECT_EQ(Items(*w->ui().ComboBox_COM), (QStringList{"COM  2", "COM  6"}));
  EXPECT_EQ(S(w->ui().ComboBox_COM->currentText()), "COM  2");
  EXPECT_FALSE(w->ports().portListStale);
  w->ui().ComboBox_COM->hidePopup();
  w->Timer1Timer();
  EXPECT_EQ(Count(MemoLines(*w, &Ui::TForm1::Memo_MP), kRescan), 1);  // the tick had nothing to do
}

// A listed port that leaves: the selector shows what the list holds (the
// first port, or nothing when none is left). A port that was never listed
// (remembered or given) stays as written, and so does the port of a
// connection, whose device may come back.
TEST_F(PortListTest, APortThatLeavesGivesWayToTheList) {
  AddPort(3);
  AddPort(4);
  auto w = MakeWindow();
  w->Timer1Timer();
  w->ui().ComboBox_COM->setEditText(QStringLiteral("COM  4"));
  RemovePort(4);
  w->ports().DeviceChanged();
  w->Timer1Timer();
  EXPECT_EQ(S(w->ui().ComboBox_COM->currentText()), "COM  3");
  RemovePort(3);
  w->ports().DeviceChanged();
  w->Timer1Timer();
  EXPECT_EQ(S(w->ui().ComboBox_COM->currentText()), "");

  AddPort(5);
  w->ui().ComboBox_COM->setEditText(QStringLiteral("COM  7"));  // never listed
  w->ports().DeviceChanged();
  w->Timer1Timer();
  EXPECT_EQ(S(w->ui().ComboBox_COM->currentText()), "COM  7");
}

TEST_F(PortListTest, TheConnectedPortStaysWhenItLeaves) {
  AddPort(3);
  AddPort(4);
  kelvo::test::InProcessSim device({}, "COM4");
  ASSERT_TRUE(device.ok()) << device.error();
  auto w = MakeWindow(&device.clock, &device.serial);
  w->Timer1Timer();
  w->ui().ComboBox_COM->setEditText(QStringLiteral("COM  4"));
  w->BitBtn_connectClick();
  w->WaitForIdle();
  ASSERT_EQ(w->session().connection.connected, 1);
  RemovePort(4);
  w->ports().DeviceChanged();
  w->Timer1Timer();
  EXPECT_EQ(S(w->ui().ComboBox_COM->currentText()), "COM  4");
}

// A device that reboots: its port leaves while the operation that rebooted
// it runs, and the list is rebuilt only once the operation has ended. The
// selected port stays selected while it is away and is selected again when
// it comes back (it gave way to COM129, the on-board UART, which the next
// connect or update then used).
TEST_F(PortListTest, APortThatLeavesDuringAnOperationStaysAndIsSelectedAgain) {
  AddPort(1);
  AddPort(129);
  kelvo::test::InProcessSim device({}, "COM1");
  ASSERT_TRUE(device.ok()) << device.error();
  auto w = MakeWindow(&device.clock, &device.serial);
  w->Timer1Timer();
  ASSERT_EQ(S(w->ui().ComboBox_COM->currentText()), "COM  1");
  w->BitBtn_connectClick();
  w->WaitForIdle();
  ASSERT_EQ(w->session().connection.connected, 1);
  // The reboot acknowledged: the device leaves while the operation still
  // runs (its end is shown after its lines).
  bool leftWhileRunning = false;
  w->feedback().recorder = [&](const std::string& event) {
    if (event != "Line Memo_MP | Device reboot OK...") return;
    leftWhileRunning = w->Busy();
    RemovePort(1);
    w->ports().DeviceChanged();
  };
  w->Button_RebootClick();
  w->WaitForIdle();
  w->feedback().recorder = nullptr;
  ASSERT_TRUE(leftWhileRunning);
  ASSERT_EQ(w->session().connection.connected, 0);
  ASSERT_FALSE(Items(*w->ui().ComboBox_COM).isEmpty());
  w->Timer1Timer();
  EXPECT_EQ(Items(*w->ui().ComboBox_COM), QStringList{"COM129"});
  EXPECT_EQ(S(w->ui().ComboBox_COM->currentText()), "COM  1");
  AddPort(1);
  w->ports().DeviceChanged();
  w->Timer1Timer();
  EXPECT_EQ(w->ui().ComboBox_COM->currentIndex(), 0);
  EXPECT_EQ(S(w->ui().ComboBox_COM->currentText()), "COM  1");

  // The same port leaving while nothing uses it gives way, as before.
  RemovePort(1);
  w->ports().DeviceChanged();
  w->Timer1Timer();
  EXPECT_EQ(S(w->ui().ComboBox_COM->currentText()), "COM129");
}

// The list dropped down while a firmware update waits for the rebooting
// device: the selection stays on the device's port (the first port of the
// list is chosen only when nothing uses it), and the update reopens it.
TEST_F(PortListTest, DropDownDuringAnUpdateKeepsTheDevicesPort) {
  AddPort(1);
  AddPort(129);
  kelvo::test::InProcessSim device({}, "COM1");
  ASSERT_TRUE(device.ok()) << device.error();
  auto w = MakeWindow(&device.clock, &device.serial);
  w->Timer1Timer();
  const std::string image = home->path() + "/fw.bin";
  kelvo::test::WriteFileBytes(image, kelvo::test::ImageBytes(3000, 1));
  w->ui().Edit_fw_file->setText(Q(image));
  std::string whileAway;
  AfterOnClock(*w, device.clock, 2000, [&] {
    RemovePort(1);
    w->ports().DeviceChanged();
    w->ComboBox_COMDropDown();
    whileAway = S(w->ui().ComboBox_COM->currentText());
  });
  AfterOnClock(*w, device.clock, 6000, [&] {
    AddPort(1);
    w->ports().DeviceChanged();
    w->Timer1Timer();
  });
  w->Button_Ymodem_TXClick();
  w->WaitForIdle();
  EXPECT_EQ(whileAway, "COM  1");
  EXPECT_EQ(S(w->ui().ComboBox_COM->currentText()), "COM  1");
  EXPECT_EQ(dialogs.boxes, std::vector<std::string>{"Firmware programmed successfully.\n Unplug and replug USB cable."});
}

// With no port in the selector a connect touches no port: a box asks the
// user to choose one (it said "COM0: not present").
TEST_F(PortListTest, ConnectWithNoPortSelectedAsksForOne) {
  kelvo::test::InProcessSim device({}, "COM1");
  ASSERT_TRUE(device.ok()) << device.error();
  auto w = MakeWindow(&device.clock, &device.serial);
  w->ui().ComboBox_COM->setEditText(QString());
  w->BitBtn_connectClick();
  w->WaitForIdle();
  EXPECT_EQ(dialogs.boxes,
            std::vector<std::string>{"No port is selected. Choose the Kelvo's port in the selector beside the "
                                     "device picture (plug the Kelvo in first when the list is empty), then "
                                     "connect again."});
  EXPECT_EQ(device.serial.opens, 0);
  EXPECT_FALSE(Contains(MemoLines(*w, &Ui::TForm1::Memo_MP), "Open COM port error!"));
  EXPECT_EQ(w->session().connection.connected, 0);
  EXPECT_EQ(S(w->ui().BitBtn_connect->text()), "&Connect ");  // nothing of a connect ran
}

// A tick while the rebuild's box is open (the box runs the window's events)
// does not rebuild again; a device change meanwhile is dropped.
TEST_F(PortListTest, RebuildGuardHoldsWhileTheBoxIsOpen) {
  AddPort(3);
  AddPort(4);
  auto w = MakeWindow();
  w->Timer1Timer();
  AddPort(7);
  AddPort(9);
  int nested = 0;
  dialogs.whileBoxOpen = [&](const std::string&) {
    ++nested;
    w->ports().DeviceChanged();
    w->Timer1Timer();
  };
  w->ports().DeviceChanged();
  w->Timer1Timer();
  EXPECT_EQ(nested, 2);  // one box per new port
  // (Before the window handles its events: the map's watch has seen the
  // new links too.)
  EXPECT_FALSE(w->ports().portListStale);
  EXPECT_FALSE(w->ports().rebuildGuard);
  EXPECT_EQ(Count(MemoLines(*w, &Ui::TForm1::Memo_MP), kRescan), 2);
}

TEST_F(PortListTest, UnreadableMapKeepsThePreviousList) {
  if (home->MapFolder().empty()) GTEST_SKIP() << "on Windows a missing port list is an empty one";
  AddPort(3);
  auto w = MakeWindow();
  std::filesystem::remove_all(home->Roots().devFolder);  // the device folder cannot be read
  w->ports().DeviceChanged();
  w->Timer1Timer();
  EXPECT_EQ(Items(*w->ui().ComboBox_COM), QStringList{"COM  3"});
}

using StartupTest = WindowTest;

TEST_F(StartupTest, NoPortsKeepsTheFormText) {
  auto w = MakeWindow();
  EXPECT_EQ(w->ui().ComboBox_COM->count(), 0);
  EXPECT_EQ(S(w->ui().ComboBox_COM->currentText()), "COM1");
}

}  // namespace
}  // namespace kelvo::app::test
