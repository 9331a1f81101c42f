// The main window itself: how it starts, its window-level toggles and keys
// (Alt+C, Enter, Alt+E), ending with Exit or the close box, and what it does
// while an operation runs on the device worker (the other operations held,
// what runs said, closing or clicking meanwhile, the focus kept). The device
// runs in this process on the manual clock, where the fixed waits cost no
// wall time.
#include <QCursor>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QRadioButton>
#include <QTabWidget>

#include <fstream>
#include <filesystem>

#include "app/control_state.h"
#include "app_fixture.h"
#include "keyboard_fixture.h"
#include "session_fixture.h"
#include "window_views_fixture.h"
#include "scratch_dir.h"
#include "sim_harness.h"
#include "inproc_sim.h"
#include "protocol/codes.h"
#include "trackdata/point_grid.h"
#include "app/form_widgets.h"
#include "app/gauge_widget.h"
#include "track_fixtures.h"
#include "fake_platform.h"
#include "protocol/packet_link.h"

namespace kelvo::app::test {
namespace {

using kelvo::test::InProcessSim;

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Exit after a connection on port 12 at 230400 bps stores both.
TEST_F(SessionTest, ExitAfterAConnectionSavesPortAndBaud) {
  StartInProcess({}, 12);
  ui().ComboBox_COM_Baud->setCurrentIndex(6);
  Click(ui().BitBtn_connect);
  ASSERT_EQ(window->session().connection.connected, 1);
  Click(ui().BitBtn_Exit);
  EXPECT_EQ(window->session().channel.openPort, nullptr);
  EXPECT_TRUE(Contains(MemoLines(*window, &Ui::TForm1::Memo_MP), "Device disconnected."));
  EXPECT_FALSE(window->isVisible());
  auto store = Store();
  EXPECT_EQ(store->value("COM").toString(), "12");
  EXPECT_EQ(store->value("BAUD").toString(), "230400");
  // Stored as decimal text (REG_SZ in the registry, not a REG_DWORD).
  const std::string stored = home->StoredSettingsText();
  EXPECT_NE(stored.find("COM=12\n"), std::string::npos) << stored;
  EXPECT_NE(stored.find("BAUD=230400\n"), std::string::npos) << stored;
}

// The close box with a connection up: the window disconnects first (on the
// worker) and closes once that is done, saving nothing.
TEST_F(SessionTest, CloseBoxAfterAConnectionDisconnectsWithoutSaving) {
  {
    auto store = Store();
    store->setValue("COM", "3");
    store->setValue("BAUD", "9600");
  }
  const std::string before = home->StoredSettingsText();
  StartInProcess({}, 12);
  SelectPort(12);
  Click(ui().BitBtn_connect);
  ASSERT_EQ(window->session().connection.connected, 1);
  window->close();
  window->WaitForIdle();
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(window->session().connection.connected, 0);
  EXPECT_EQ(window->session().channel.openPort, nullptr);
  EXPECT_TRUE(Contains(MemoLines(*window, &Ui::TForm1::Memo_MP), "Device disconnected."));
  EXPECT_EQ(home->StoredSettingsText(), before);
}

// The close box while Connect waits for a silent device: the wait ends, the
// port is closed, then the window closes; no box is left on screen.
TEST_F(SessionTest, ClosingWhileAnOperationWaits) {
  StartInProcess({"--fault", "silent"}, 3);
  SelectPort(3);
  const int64_t start = NowMs();
  bool visibleAfterClose = false;
  After(300, [this, &visibleAfterClose] {
    window->close();
    visibleAfterClose = window->isVisible();
  });
  Click(ui().BitBtn_connect);
  EXPECT_LT(NowMs() - start, 1400);  // the 1500-poll wait did not run out
  EXPECT_TRUE(visibleAfterClose);    // the close waits for the operation to end
  EXPECT_TRUE(window->session().channel.abortRequested);
  EXPECT_EQ(window->session().channel.openPort, nullptr);
  EXPECT_FALSE(window->isVisible());
  EXPECT_TRUE(dialogs.boxes.empty());
  EXPECT_TRUE(dialogs.questions.empty());  // a connect is stopped without asking
}

// The close box during a firmware update asks first. No (the default): the
// update goes on to its end and the window stays. Yes: the update ends at
// its next wait and the window closes.
TEST_F(SessionTest, ClosingDuringAFirmwareUpdateAsksFirst) {
  const std::string work = kelvo::test::MakeTempDir("kelvo-app-fw-");
  const std::string image = work + "/fw.bin";
  {
    std::ofstream out(image, std::ios::binary);
    out << std::string(4096, '\x5A');
  }
  for (const bool stop : {false, true}) {
    SCOPED_TRACE(stop ? "Yes" : "No");
    dialogs = {};
    dialogs.answers = {stop};
    const int com = stop ? 4 : 3;  // a port of its own for each device
    StartInProcess({"--bootloader"}, com);
    SelectPort(com);
    ui().Edit_fw_file->setText(Q(image));
    // Fires at the first pump after the boot loader was found, inside the update.
    After(300, [this] { window->close(); });
    Click(ui().Button_Ymodem_TX);
    EXPECT_EQ(dialogs.questions, std::vector<std::string>{"The device is being updated. Stop and close?"});
    EXPECT_EQ(window->session().channel.abortRequested, stop);
    EXPECT_EQ(window->isVisible(), !stop);
    if (!stop) {
      // The update ended as programmed: its success box and no other.
      EXPECT_EQ(dialogs.boxes,
                std::vector<std::string>{"Firmware programmed successfully.\n Unplug and replug USB cable."})
          << dialogs.boxes.size();
    }
    EXPECT_EQ(window->session().channel.openPort, nullptr);
    window.reset();
    device.reset();
  }
  std::filesystem::remove_all(work);
}

// The close box or Exit during a log download asks first, as during an
// update. No (the default): the download goes on to its end and the window
// stays. Yes: the download stops at its next wait, the whole blocks that
// arrived stay in the file and the memo says so, and the window ends once
// the worker has ended.
TEST_F(SessionTest, ClosingOrExitDuringADownloadAsksFirst) {
  // Also the current folder, where the track memory's image goes.
  const kelvo::test::ScratchDir scratch("kelvo-app-dl-");
  const std::string& work = scratch.path();
  const struct {
    bool exit, stop;
  } cases[] = {{false, false}, {false, true}, {true, false}, {true, true}};
  int com = 3;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.exit ? "Exit" : "close box") + (c.stop ? ", Yes" : ", No"));
    dialogs = {};
    dialogs.answers = {c.stop};
    // 24 blocks of 8 KB at 230400 bps: some 9 s on the device's clock.
    StartInProcess({"--points", "6144", "--pace"}, com);
    ConnectForPacedDownload(com);
    ++com;
    const std::string target = work + "/log" + std::to_string(com) + ".sbp";
    ui().Edit_Filename->setText(Q(target));
    bool visibleAfterAnswer = false;
    After(1500, [&] {
      if (c.exit) {
        ui().BitBtn_Exit->click();
      } else {
        window->close();
      }
      visibleAfterAnswer = window->isVisible();
    });
    Click(ui().Button_downloadlog);
    EXPECT_EQ(dialogs.questions, std::vector<std::string>{"The device's log is being downloaded. Stop and close?"});
    EXPECT_TRUE(visibleAfterAnswer);  // the window waits for the worker
    EXPECT_EQ(window->isVisible(), !c.stop);
    const size_t blocks = device->Requests(CMD_READ_BLOCK).size();
    const auto& log = device->device().state.log;
    const std::string kept = ReadBytes(target);
    if (c.stop) {
      EXPECT_LT(blocks, 24u);  // stopped at its next wait
      ASSERT_GT(kept.size(), 0u);
      EXPECT_EQ(kept.size() % 8192, 0u);
      EXPECT_EQ(kept, std::string(log.begin(), log.begin() + static_cast<long>(kept.size())));
      EXPECT_TRUE(Contains(MemoLines(*window, &Ui::TForm1::Memo_MP),
                           "Cancelled: kept " + std::to_string(kept.size()) + " bytes (whole blocks) in " +
                               FullPath(target)));
      EXPECT_EQ(window->session().connection.connected, 0);
      EXPECT_EQ(window->session().channel.openPort, nullptr);
    } else {
      EXPECT_TRUE(kept == std::string(log.begin(), log.end())) << kept.size();
    }
    window.reset();
    device.reset();
  }

  // The track memory's download asks too; No, and it goes on to its end.
  dialogs = {};
  StartInProcess({"--trk-random", "3", "--pace"}, com);
  ConnectForPacedDownload(com);
  // Its short reads take no pump: the close comes as its first progress line shows.
  OnShown("Line Memo_MP | (4096/65536)", [&] { window->close(); });
  Click(ui().TRK_Download);
  EXPECT_EQ(dialogs.questions, std::vector<std::string>{"The track memory is being downloaded. Stop and close?"});
  EXPECT_EQ(device->Requests(CMD_READ_BLOCK).size(), 16u);
  EXPECT_TRUE(window->isVisible());
  window.reset();
  device.reset();
}

// Exit pressed while the self-test waits for its result: the wait ends, then
// Exit disconnects and saves the connection's port.
TEST_F(SessionTest, ExitWhileAnOperationWaits) {
  StartInProcess({"--bit-delay-ms", "20000"}, 4);
  SelectPort(4);
  Click(ui().BitBtn_connect);
  ASSERT_EQ(window->session().connection.connected, 1);
  const int64_t start = NowMs();
  After(500, [this] { ui().BitBtn_Exit->click(); });
  window->BitBtn_TestClick();
  window->WaitForIdle();
  EXPECT_LT(NowMs() - start, 5000);
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(window->session().connection.connected, 0);
  EXPECT_EQ(window->session().channel.openPort, nullptr);
  EXPECT_EQ(Store()->value("COM").toString(), "4");
  EXPECT_TRUE(dialogs.boxes.empty());
}

// A second device operation while one waits does not start: its button is
// disabled, and its handler called anyway is refused with a status text;
// the first goes on.
TEST_F(SessionTest, SecondOperationIsRefused) {
  StartInProcess({"--fault", "silent"}, 3);
  SelectPort(3);
  std::string status;
  bool txEnabled = true;
  After(300, [&] {
    txEnabled = ui().TX->isEnabled();
    ui().TX->click();
    window->TXClick();
    status = Status();
  });
  Click(ui().BitBtn_connect);
  EXPECT_FALSE(txEnabled);
  EXPECT_EQ(status, "Busy: Connect is still running, please wait.");
  // TX did not run: it would have said that no port was open.
  EXPECT_EQ(std::count(dialogs.boxes.begin(), dialogs.boxes.end(), "Port not enabled error!"), 0);
  EXPECT_TRUE(Contains(MemoLines(*window, &Ui::TForm1::Memo_MP), "USB-MTN Failed !"));
}

// While an operation runs, the controls that start another one are
// disabled (a click on one does nothing), the status bar's right end says
// what runs and the hourglass shows; Exit and Cancel stay usable. Once it
// has ended, every control is as it was and the status bar says nothing
// runs.
TEST_F(SessionTest, WhileAnOperationRunsTheOthersAreHeldAndTheStatusBarSaysWhatRuns) {
  const kelvo::test::ScratchDir scratch("kelvo-app-held-");
  StartInProcess({"--points", "6144", "--pace"}, 3);
  ConnectForPacedDownload(3);
  ui().Edit_Filename->setText(Q(scratch.path() + "/log.sbp"));
  using Button = QPushButton* Ui_TForm1::*;
  const Button held[] = {&Ui::TForm1::BitBtn_connect,         &Ui::TForm1::Button_update_sno_bin,
                         &Ui::TForm1::Button_Reboot,          &Ui::TForm1::BitBtn_Test,
                         &Ui::TForm1::Button_downloadlog,     &Ui::TForm1::Button_Downloadx,
                         &Ui::TForm1::Button_clearlog,        &Ui::TForm1::TRK_Download,
                         &Ui::TForm1::TRK_Upload,             &Ui::TForm1::TRK_Erase,
                         &Ui::TForm1::BitBtn_offline_convert, &Ui::TForm1::Button_TRK_TO_RMC,
                         &Ui::TForm1::Button_Ymodem_TX,       &Ui::TForm1::TX};
  for (Button b : held) ASSERT_TRUE((ui().*b)->isEnabled()) << S((ui().*b)->objectName());
  QLabel* running = ui().StatusBar1->findChild<QLabel*>();
  ASSERT_NE(running, nullptr);
  EXPECT_TRUE(running->text().isEmpty());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);

  std::vector<std::string> enabledDuring;
  bool exitEnabled = false, cancelEnabled = false;
  std::string name, label;
  Qt::CursorShape cursor = Qt::ArrowCursor;
  After(1500, [&] {
    for (Button b : held)
      if ((ui().*b)->isEnabled()) enabledDuring.push_back(S((ui().*b)->objectName()));
    exitEnabled = ui().BitBtn_Exit->isEnabled();
    cancelEnabled = ui().Button_fwu_cancel->isEnabled();
    name = window->Running();
    label = S(running->text());
    if (const QCursor* c = QApplication::overrideCursor()) cursor = c->shape();
    ui().Button_clearlog->click();  // would ask "Clear all logged data?"
  });
  Click(ui().Button_downloadlog);
  EXPECT_TRUE(enabledDuring.empty()) << testing::PrintToString(enabledDuring);
  EXPECT_TRUE(exitEnabled);
  EXPECT_TRUE(cancelEnabled);
  EXPECT_EQ(name, "Download Data");
  EXPECT_EQ(label, "Download Data is running\u2026");
  EXPECT_EQ(cursor, Qt::WaitCursor);
  EXPECT_TRUE(dialogs.questions.empty());
  EXPECT_EQ(std::filesystem::file_size(scratch.path() + "/log.sbp"), 6144u * 32);

  for (Button b : held) EXPECT_TRUE((ui().*b)->isEnabled()) << S((ui().*b)->objectName());
  // What the download enabled meanwhile shows now.
  EXPECT_TRUE(ui().BitBtn_MapView->isEnabled());
  EXPECT_FALSE(ui().Button_fwu_cancel->isEnabled());
  EXPECT_TRUE(running->text().isEmpty());
  EXPECT_TRUE(window->Running().empty());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

using StartupTest = WindowTest;

std::string NameOf(const QWidget* w) { return w != nullptr ? S(w->objectName()) : std::string("nothing"); }

TEST_F(StartupTest, FirstStartWithEmptySettings) {
  AddPort(10);
  AddPort(3);
  AddPort(4);
  auto w = MakeWindow();
  w->show();
  Ui::TForm1& u = w->ui();

  EXPECT_EQ(w->windowTitle().toStdString(), "Kelvo Updater V1.1V0529U");
  EXPECT_EQ(S(u.ComboBox_COM->currentText()), "COM  3");  // the lowest port of the list
  EXPECT_EQ(u.ComboBox_COM_Baud->currentIndex(), 7);
  EXPECT_EQ(S(u.ComboBox_COM_Baud->currentText()), "460800 bps");
  EXPECT_EQ(u.PageControl->currentIndex(), 0);
  EXPECT_EQ(u.RadioGroup_Op->ItemIndex(), 0);
  EXPECT_EQ(u.RadioGroup_download_speed->ItemIndex(), 2);

  EXPECT_FALSE(VisibleOf(*u.Memo_MP));
  EXPECT_FALSE(VisibleOf(*u.TabBIT));
  EXPECT_FALSE(EnabledOf(*u.TabBIT));
  EXPECT_TRUE(EnabledOf(*u.BitBtn_connect));
  EXPECT_EQ(S(u.BitBtn_connect->text()), "&Connect ");
  EXPECT_TRUE(VisibleOf(*u.ImageGRAY));
  for (QWidget* lamp : {u.ImageGREEN, u.ImageRED, u.ImageYELLOWx}) EXPECT_FALSE(VisibleOf(*lamp)) << NameOf(lamp);
  EXPECT_TRUE(VisibleOf(*u.TrackBar_Download));
  EXPECT_TRUE(VisibleOf(*u.Button_Downloadx));
  EXPECT_EQ(ColorOf(*u.MaskEdit_sno), 0x6D6D6Du);
  EXPECT_FALSE(w->feedback().receiveBar.Counting());  // the form's Tag 1 of CGauge_uart

  // Shown: the pages are disabled around no connection, except what the
  // offline conversion needs.
  EXPECT_FALSE(w->session().connection.pagesEnabled);
  EXPECT_TRUE(EnabledOf(*u.PageControl));
  EXPECT_FALSE(EnabledOf(*u.Button_downloadlog));
  EXPECT_FALSE(EnabledOf(*u.Button_update_sno_bin));
  EXPECT_TRUE(EnabledOf(*u.Edit_Filename));
  EXPECT_TRUE(EnabledOf(*u.BitBtn_offline_convert));
  EXPECT_FALSE(EnabledOf(*u.BitBtn_MapView));

  // The port list went to nothing else; the first rebuild never asks.
  EXPECT_TRUE(dialogs.boxes.empty());
  EXPECT_EQ(MemoLines(*w, &Ui::TForm1::Memo1), std::vector<std::string>{"Memo1"});
}

TEST_F(StartupTest, DevicePictureDoubleClickTogglesServiceButtons) {
  auto w = MakeWindow();
  Ui::TForm1& u = w->ui();
  QWidget* const service[] = {u.CheckBox_TTFF, u.Button_VCON_ON, u.Button_GPSVCOM_OFF, u.Button_GPSPWROFF,
                              u.Button_GPSPWRON, u.Button_GPS_ColdStart, u.Button_Reboot};
  QTest::mouseDClick(u.Image1, Qt::LeftButton);
  for (QWidget* c : service) EXPECT_TRUE(VisibleOf(*c)) << NameOf(c);
  QTest::mouseDClick(u.Image2, Qt::LeftButton);
  for (QWidget* c : service) EXPECT_FALSE(VisibleOf(*c)) << NameOf(c);
  EXPECT_FALSE(w->serviceControlsShown);
}

TEST_F(StartupTest, HeightToggleAndF1Colour) {
  auto w = MakeWindow();
  w->show();
  // A double click on a panel stays there: the window surface is covered.
  QTest::mouseDClick(w->ui().Panel_fwu, Qt::LeftButton);
  EXPECT_FALSE(w->compactHeight);

  w->FormDblClick();
  EXPECT_TRUE(w->compactHeight);
  EXPECT_EQ(w->frameGeometry().height(), 32 + 153);
  w->FormDblClick();
  EXPECT_EQ(w->frameGeometry().height(), 32 + 10);

  w->FormKeyDown(112);
  EXPECT_EQ(ColorOf(*w), colors::Green);
  w->FormKeyDown(112);
  EXPECT_NE(ColorOf(*w), colors::Green);
  w->FormKeyDown(113);  // other keys do nothing
  EXPECT_NE(ColorOf(*w), colors::Green);
}

TEST_F(KeyboardTest, AltCConnects) {
  QTest::keyClick(window.get(), Qt::Key_C, Qt::AltModifier);
  // A mnemonic presses the button visibly first.
  EXPECT_TRUE(QTest::qWaitFor([this] { return ConnectRan(); }, 5000));
  window->WaitForIdle();
  EXPECT_EQ(S(window->ui().BitBtn_connect->text()), "Connect");
}

// Enter does what the focused control means: the console line sends (here
// without a port, so its box shows), the grid opens the point's map link, the
// firmware file field does nothing; only the Connection group connects.
TEST_F(KeyboardTest, EnterDoesWhatTheFocusedControlMeans) {
  struct Case {
    const char* what;
    QWidget* (*control)(Ui::TForm1&);
    bool connects;
    std::vector<std::string> boxes;
    size_t urls;
  };
  const Case cases[] = {
      {"firmware file", [](Ui::TForm1& u) -> QWidget* { return u.Edit_fw_file; }, false, {}, 0},
      {"console line", [](Ui::TForm1& u) -> QWidget* { return u.Edit_Hex_cmd; }, false, {"Port not enabled error!"}, 0},
      {"point grid", [](Ui::TForm1& u) -> QWidget* { return u.StringGrid1; }, false, {}, 1},
      // The operation's first radio button.
      {"operation", [](Ui::TForm1& u) -> QWidget* { return u.RadioGroup_Op->findChild<QRadioButton*>(); }, true, {}, 0},
      {"connect button", [](Ui::TForm1& u) -> QWidget* { return u.BitBtn_connect; }, true, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    window.reset();
    dialogs = {};
    opener.urls.clear();
    window = MakeWindow();
    window->show();
    window->SetServiceView(true);
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // One point with a position in the grid, selected.
    kelvo::test::RecordFields point;
    point.lat = 475000000;
    point.lon = 85000000;
    const std::vector<uint8_t> record = kelvo::test::Records({point});
    window->session().pointGrid.FillPointGrid(nullptr, 1);
    window->session().pointGrid.FillPointGrid(record.data(), 1);
    // The Browse page shown, as after a download.
    QTabWidget* pages = window->ui().PageControl;
    pages->setEnabled(true);
    pages->widget(2)->setEnabled(true);
    pages->setCurrentIndex(2);
    QTableView* grid = window->ui().StringGrid1;
    grid->setEnabled(true);
    QApplication::processEvents();
    grid->setCurrentIndex(grid->model()->index(0, 4));

    QWidget* target = c.control(window->ui());
    ASSERT_NE(target, nullptr);
    target->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), target);
    QTest::keyClick(target, Qt::Key_Return);
    window->WaitForIdle();
    EXPECT_EQ(ConnectRan(), c.connects);
    if (!c.connects) EXPECT_EQ(dialogs.boxes, c.boxes);
    EXPECT_EQ(opener.urls.size(), c.urls);
  }
}

TEST_F(KeyboardTest, AltEExits) {
  QTest::keyClick(window.get(), Qt::Key_E, Qt::AltModifier);
  EXPECT_TRUE(QTest::qWaitFor([this] { return !window->isVisible(); }, 5000));
}

// A button that is disabled while its work runs keeps the keyboard focus
// once it is enabled again: Space pressed twice never reaches the control
// beside it (after Clear Data that was TRK_Download).
TEST_F(WindowViewsTest, AButtonDisabledWhileItRunsKeepsTheFocus) {
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(home->path());  // the downloaded log goes here
  OpenWithDevice(8, {"--points", "40", "--erase-ms", "100"});
  window->SetServiceView(true);
  Connect(8);
  ASSERT_EQ(window->session().connection.connected, 1);
  ui().PageControl->setCurrentIndex(1);  // Log Data
  Spin(20);
  struct Case {
    QPushButton* Ui_TForm1::*button;
    std::vector<bool> answers;
  };
  for (const Case& c : {Case{&Ui::TForm1::Button_Downloadx, {}}, Case{&Ui::TForm1::Button_clearlog, {false}},
                        Case{&Ui::TForm1::Button_clearlog, {true}}, Case{&Ui::TForm1::TRK_Erase, {true}}}) {
    QPushButton* button = ui().*c.button;
    SCOPED_TRACE(NameOf(button) + (c.answers.empty() ? "" : c.answers[0] ? ", Yes" : ", No"));
    dialogs.answers.assign(c.answers.begin(), c.answers.end());
    ASSERT_TRUE(button->isEnabled());
    button->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), button);
    const size_t asked = dialogs.questions.size();
    const size_t said = MemoLines(*window, &Ui::TForm1::Memo_MP).size();
    QTest::keyClick(button, Qt::Key_Space);
    window->WaitForIdle();
    // The click ran: it asked, or it wrote to the memo.
    EXPECT_TRUE(dialogs.questions.size() > asked || MemoLines(*window, &Ui::TForm1::Memo_MP).size() > said);
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(QApplication::focusWidget(), button) << NameOf(QApplication::focusWidget());
  }
  window.reset();
  std::filesystem::current_path(before);
}

// The self-test's Start, pressed with Space, keeps the focus too: Space
// again runs the test again rather than typing into the console's line.
TEST_F(WindowViewsTest, StartOfTheSelfTestKeepsTheFocus) {
  OpenWithDevice(6, {"--bit-pass-mask", "0x20"});
  window->SetServiceView(true);
  Ui::TForm1& u = ui();
  u.RadioGroup_Op->SetItemIndex(2);  // Test
  Connect(6);
  ASSERT_EQ(window->session().connection.connected, 1);
  u.PageControl->setCurrentWidget(u.TabBIT);
  u.CheckBox_RTC->setChecked(true);
  QPushButton* start = u.BitBtn_Test;
  start->setFocus(Qt::TabFocusReason);
  ASSERT_EQ(QApplication::focusWidget(), start);
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    SetColor(*u.CheckBox_RTC, colors::White);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    window->WaitForIdle();
    EXPECT_EQ(ColorOf(*u.CheckBox_RTC), colors::Green);  // the test ran
    EXPECT_EQ(QApplication::focusWidget(), start) << NameOf(QApplication::focusWidget());
  }
}

}  // namespace
}  // namespace kelvo::app::test
