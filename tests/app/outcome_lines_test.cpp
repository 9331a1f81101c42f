// What the window says an operation did: its last line in the message memo
// and the status bar tell how it ended as it ended, and the status bar and
// the caption say what is true now.
#include <QAbstractButton>
#include <QTest>

#include <algorithm>

#include "app/app_identity.h"
#include "app/control_state.h"
#include "app_fixture.h"
#include "inproc_sim.h"
#include "sim_harness.h"

namespace kelvo::app::test {
namespace {

class OutcomeLinesTest : public WindowTest {
 protected:
  void TearDown() override {
    window.reset();
    device.reset();
    WindowTest::TearDown();
  }
  // The window over the device in this process, answering on COM3, on the
  // manual clock; in the service view when `service`, connected in Data
  // Link mode when `connect`.
  void Open(const std::vector<std::string>& simArgs, bool connect, bool service = false) {
    AddPort(3);
    device = std::make_unique<kelvo::test::InProcessSim>(simArgs, "COM3");
    ASSERT_TRUE(device->ok()) << device->error();
    window = MakeWindow(&device->clock, &device->serial);
    window->show();
    ui().ComboBox_COM->setEditText(QStringLiteral("COM  3"));
    window->SetServiceView(service);
    if (!connect) return;
    Click(ui().BitBtn_connect);
    ASSERT_EQ(window->session().connection.connected, 1);
  }
  // A click, and the operation it started run to its end.
  void Click(QAbstractButton* button) { ClickAndWait(*window, button); }
  Ui::TForm1& ui() { return window->ui(); }
  // `action` at `ms` into the operation that runs next, on the device's clock.
  void After(int ms, std::function<void()> action) { AfterOnClock(*window, device->clock, ms, std::move(action)); }
  // A firmware image in the test's folder, named in the firmware field.
  void ChooseFirmware() {
    const std::string file = home->path() + "/fw.bin";
    kelvo::test::WriteFileBytes(file, kelvo::test::ImageBytes(3000, 1));
    ui().Edit_fw_file->setText(Q(file));
  }
  std::string Status() { return S(ui().StatusBar1->currentMessage()); }
  std::string LastMemoLine() {
    const std::vector<std::string> lines = MemoLines(*window, &Ui::TForm1::Memo_MP);
    return lines.empty() ? std::string() : lines.back();
  }

  std::unique_ptr<kelvo::test::InProcessSim> device;
  std::unique_ptr<TForm1> window;
};

// TRK_Erase answered Yes, No, No, Yes erases quarters 0 and 3 only; the memo
// and the status bar say so, and the device's memory agrees.
TEST_F(OutcomeLinesTest, TrackEraseTellsWhichQuartersWereErased) {
  Open({"--trk-random", "3"}, true, true);
  const std::vector<uint8_t> before = device->device().state.trackMemory;
  dialogs.answers = {true, false, false, true};
  Click(ui().TRK_Erase);
  ASSERT_EQ(dialogs.questions.size(), 4u);
  const std::string line = "TRK_Erase: quarters 0 and 3 erased; quarters 1 and 2 left as they were (not confirmed)";
  EXPECT_EQ(LastMemoLine(), line);
  EXPECT_EQ(Status(), line);
  const std::vector<uint8_t>& after = device->device().state.trackMemory;
  for (size_t q = 0; q < 4; ++q) {
    const auto from = static_cast<long>(q * 16384), to = from + 16384;
    const bool erased = std::all_of(after.begin() + from, after.begin() + to, [](uint8_t b) { return b == 0xFF; });
    const bool kept = std::equal(after.begin() + from, after.begin() + to, before.begin() + from);
    EXPECT_TRUE(q == 0 || q == 3 ? erased : kept) << q;
  }
}

// The firmware update and the self-test end with their outcome in the memo,
// as the other operations do, whatever their boxes and pictures show.
TEST_F(OutcomeLinesTest, UpdateAndSelfTestEndWithTheirOutcomeInTheMemo) {
  Open({"--bootloader"}, false);
  ChooseFirmware();
  Click(ui().Button_Ymodem_TX);
  EXPECT_EQ(LastMemoLine(), "Update: programmed " + FullPath(home->path() + "/fw.bin"));
  ui().Edit_fw_file->setText(Q(home->path() + "/none.bin"));
  Click(ui().Button_Ymodem_TX);
  EXPECT_EQ(LastMemoLine(), "Update: not started (file)");
  window.reset();
  device.reset();
  RemovePort(3);

  struct Case {
    std::vector<std::string> simArgs;
    std::string line;
  };
  const Case cases[] = {
      {{"--battery", "4122"}, "Self-test: passed (battery 4122)"},
      {{"--fault", "drop@13"}, "Self-test: the device did not answer (acknowledgement)"},
      {{"--bit-pass-mask", "0x02"}, "Self-test: failed (RTC, SFM ID, M-sensor ID, Battery)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Open(c.simArgs, true);
    Click(ui().BitBtn_Test);
    EXPECT_EQ(LastMemoLine(), c.line);
    EXPECT_EQ(Status(), c.line);
    window.reset();
    device.reset();
    RemovePort(3);
  }
}

const std::string kStartCaption = std::string(kCaptionPrefix) + kVersionText;

// A GPS cold start frees the port: the window shows the connection ended
// (the button reads Connect, the choices are free, the caption and the
// status bar name no device), and the button connects again.
TEST_F(OutcomeLinesTest, ColdStartEndsTheConnectionAsTheWindowShows) {
  Open({}, true, true);
  ASSERT_EQ(Status(), "Connected: COM3, Data Link");
  Click(ui().Button_GPS_ColdStart);
  ASSERT_EQ(window->session().connection.connected, 0);
  EXPECT_EQ(S(ui().BitBtn_connect->text()), "Connect");
  for (QWidget* choice : std::initializer_list<QWidget*>{ui().RadioGroup_Op, ui().ComboBox_COM, ui().ComboBox_COM_Baud})
    EXPECT_TRUE(EnabledOf(*choice)) << S(choice->objectName());
  EXPECT_EQ(window->windowTitle().toStdString(), kStartCaption);
  EXPECT_EQ(Status().rfind("Connected", 0), std::string::npos) << Status();
  Click(ui().BitBtn_connect);
  EXPECT_EQ(window->session().connection.connected, 1);
  EXPECT_EQ(S(ui().BitBtn_connect->text()), "Disconnect");
}

// The caption names the device as it is: the new serial number after a
// confirmed write, no device after a disconnect.
TEST_F(OutcomeLinesTest, CaptionFollowsWritesAndTheDisconnect) {
  Open({"--serial", "1234", "--user", "bob"}, true);
  ASSERT_EQ(window->windowTitle().toStdString(), "Drimo Link V1.1V0529U (000001234::bob)");
  ui().MaskEdit_sno->setText(QStringLiteral("987654321"));
  Click(ui().Button_update_sno_bin);
  EXPECT_EQ(window->windowTitle().toStdString(), "Drimo Link V1.1V0529U (987654321::bob)");
  Click(ui().BitBtn_connect);
  ASSERT_EQ(window->session().connection.connected, 0);
  EXPECT_EQ(window->windowTitle().toStdString(), kStartCaption);
}

// Update pressed again while the update runs does nothing (the button is
// disabled meanwhile), and its handler called anyway is refused with the
// busy text; once the update has ended the status bar says how it ended,
// in either view, not that it is still running.
TEST_F(OutcomeLinesTest, NoBusyTextOutlivesTheUpdate) {
  Open({"--bootloader"}, false);
  ChooseFirmware();
  std::string during;
  bool enabledDuring = true;
  After(300, [&] {
    enabledDuring = ui().Button_Ymodem_TX->isEnabled();
    ui().Button_Ymodem_TX->click();
    window->Button_Ymodem_TXClick();
    during = Status();
  });
  Click(ui().Button_Ymodem_TX);
  EXPECT_FALSE(enabledDuring);
  ASSERT_EQ(during, "Busy: Update is still running, please wait.");
  // One update ran: one success box.
  EXPECT_EQ(dialogs.boxes,
            std::vector<std::string>{"Firmware programmed successfully.\n Unplug and replug USB cable."});
  EXPECT_EQ(Status().rfind("Update: programmed ", 0), 0u) << Status();
  window->SetServiceView(true);
  EXPECT_EQ(Status().rfind("Update: programmed ", 0), 0u) << Status();
}

// An update on a connected device ends the connection when it reboots the
// device: the status bar never goes on saying "Connected" meanwhile.
TEST_F(OutcomeLinesTest, TheStatusBarDoesNotSayConnectedThroughAnUpdate) {
  Open({}, true, true);
  ASSERT_EQ(Status(), "Connected: COM3, Data Link");
  ChooseFirmware();
  std::vector<std::string> during;
  for (int ms : {100, 6000, 13500}) After(ms, [&] { during.push_back(Status()); });
  Click(ui().Button_Ymodem_TX);
  ASSERT_EQ(during.size(), 3u);
  for (const std::string& status : during) EXPECT_EQ(status.rfind("Connected", 0), std::string::npos) << status;
  EXPECT_EQ(window->session().connection.connected, 0);
  EXPECT_EQ(Status().rfind("Update: programmed ", 0), 0u) << Status();
}

}  // namespace
}  // namespace kelvo::app::test
