// The window against kelvo-sim's device: connecting, downloading into the
// grid and opening a point's map link, ending with Exit or the close box,
// and what the window does while an operation runs on the device worker
// (the other operations held, what runs said, its lines and questions in
// order, closing or clicking meanwhile). The device runs in this process on
// the manual clock, where the fixed waits cost no wall time.
#include <QAbstractButton>
#include <QCursor>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QMouseEvent>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <fstream>
#include <functional>

#include "app/control_state.h"
#include "app_fixture.h"
#include "scratch_dir.h"
#include "sim_harness.h"
#include "inproc_sim.h"
#include "protocol/codes.h"
#include "trackdata/point_grid.h"

namespace kelvo::app::test {
namespace {

using kelvo::test::InProcessSim;

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class SessionTest : public WindowTest {
 protected:
  // The device in this process, answering on COM<com> (listed in the COM
  // map folder so that the window offers it).
  void StartInProcess(const std::vector<std::string>& simArgs, int com) {
    AddPort(com);
    device = std::make_unique<InProcessSim>(simArgs, "COM" + std::to_string(com));
    ASSERT_TRUE(device->ok()) << device->error();
    window = MakeWindow(&device->clock, &device->serial);
    window->show();
  }
  void TearDown() override {
    window.reset();
    device.reset();
    WindowTest::TearDown();
  }
  // A click, and the operation it started run to its end.
  void Click(QAbstractButton* button) { ClickAndWait(*window, button); }
  Ui::TForm1& ui() { return window->ui(); }
  void SelectPort(int com) { ui().ComboBox_COM->setEditText(PortEntryText(com)); }
  std::string Status() { return S(ui().StatusBar1->currentMessage()); }
  // Connected in Data Link mode at 230400 bps, for a paced download of some
  // 9 s on the device's clock.
  void ConnectForPacedDownload(int com) {
    SelectPort(com);
    ui().ComboBox_COM_Baud->setCurrentIndex(6);
    Click(ui().BitBtn_connect);
    ASSERT_EQ(window->session().connection.connected, 1);
  }

  // The in-process device's clock, in ms.
  int64_t NowMs() const { return device->clock.now / 1000; }
  // `action` at `ms` into the operation that runs next (AfterOnClock).
  void After(int ms, std::function<void()> action) { AfterOnClock(*window, device->clock, ms, std::move(action)); }
  // `action` once on the window's thread, as the window shows `event` (a
  // line as its recorder hears it); the operation that told it has not
  // ended before the window has shown all it told.
  void OnShown(const std::string& event, std::function<void()> action) {
    window->feedback().recorder = [event, action, fired = false](const std::string& shown) mutable {
      if (fired || shown != event) return;
      fired = true;
      action();
    };
  }

  std::unique_ptr<InProcessSim> device;
  std::unique_ptr<TForm1> window;
};

TEST_F(SessionTest, ConnectEnablesThePagesAndTitlesTheWindow) {
  StartInProcess({"--serial", "1234", "--user", "bob"}, 12);
  EXPECT_EQ(S(ui().ComboBox_COM->currentText()), "COM 12");
  Click(ui().BitBtn_connect);
  const Connection& c = window->session().connection;
  ASSERT_EQ(c.connected, 1);
  EXPECT_EQ(window->windowTitle().toStdString(), "Drimo Link V1.1V0529U (000001234::bob)");
  EXPECT_TRUE(c.pagesEnabled);
  EXPECT_TRUE(EnabledOf(*ui().Button_downloadlog));
  EXPECT_TRUE(EnabledOf(*ui().Button_update_sno_bin));
  EXPECT_FALSE(EnabledOf(*ui().ComboBox_COM));
  EXPECT_FALSE(EnabledOf(*ui().RadioGroup_Op));
  EXPECT_EQ(S(ui().BitBtn_connect->text()), "Disconnect");
  EXPECT_EQ(S(ui().MaskEdit_sno->text()), "000001234");
  EXPECT_EQ(S(ui().Edit_username->text()), "bob");
  EXPECT_EQ(S(ui().Edit_pointslogged->text()), "1000");
  EXPECT_TRUE(Contains(MemoLines(*window, &Ui::TForm1::Memo_MP), "Device connected "));

  Click(ui().BitBtn_connect);
  EXPECT_EQ(c.connected, 0);
  EXPECT_EQ(window->session().channel.openPort, nullptr);
  EXPECT_FALSE(c.pagesEnabled);
  EXPECT_TRUE(EnabledOf(*ui().ComboBox_COM));
  EXPECT_EQ(S(ui().BitBtn_connect->text()), "Connect");
}

TEST_F(SessionTest, DownloadFillsTheGridAndARowOpensItsMapLink) {
  const std::string work = kelvo::test::MakeTempDir("kelvo-app-");
  StartInProcess({"--points", "300"}, 12);
  Click(ui().BitBtn_connect);
  ASSERT_EQ(window->session().connection.connected, 1);
  const std::string target = work + "/log.sbp";
  ui().Edit_Filename->setText(Q(target));
  Click(ui().Button_downloadlog);

  const auto& log = device->device().state.log;
  ASSERT_EQ(log.size(), 300u * 32);
  EXPECT_EQ(ReadBytes(target), std::string(log.begin(), log.end()));
  QTableView* grid = ui().StringGrid1;
  QAbstractItemModel* model = grid->model();
  ASSERT_EQ(model->rowCount(), 300);
  EXPECT_EQ(model->headerData(6, Qt::Horizontal).toString(), "Lat");
  EXPECT_EQ(model->index(299, 0).data().toString(), "300");
  EXPECT_TRUE(EnabledOf(*grid));
  EXPECT_EQ(S(ui().Edit_StringGrid->text()), target);

  // Select the third point and double-click it.
  grid->setCurrentIndex(model->index(2, 4));
  const long lat = model->index(2, 6).data().toString().toLong();
  const long lon = model->index(2, 7).data().toString().toLong();
  const PointGrid& points = window->session().pointGrid;
  EXPECT_EQ(points.SelectedPointRow, 3u);
  const std::string link = MapLinkFor(points.MapServiceBase(), static_cast<int32_t>(lat),
                                      static_cast<int32_t>(lon));
  EXPECT_EQ(points.MapLinkUrl, link);
  // The grid lies beneath the firmware panel: the events go to it directly.
  const QPointF at = grid->visualRect(model->index(2, 4)).center();
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                            QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
    QMouseEvent event(type, at, grid->viewport()->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(grid->viewport(), &event);
  }
  EXPECT_EQ(opener.urls, std::vector<std::string>{link});
  std::filesystem::remove_all(work);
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

// What the worker tells reaches the window in order and while it runs: a
// download's progress lines arrive block by block, not all at its end; a
// notice shows after the lines told before it, holds the worker while it is
// open (with the arrow, not the hourglass), and the lines told after it
// follow it.
TEST_F(SessionTest, WhatTheWorkerTellsArrivesInOrderWhileItRuns) {
  const kelvo::test::ScratchDir scratch("kelvo-app-order-");
  StartInProcess({"--points", "6144", "--pace"}, 3);
  ConnectForPacedDownload(3);
  ui().Edit_Filename->setText(Q(scratch.path() + "/log.sbp"));
  auto progress = [this] {
    std::vector<std::string> lines;
    for (const QString& l : ui().Memo_MP->toPlainText().split(QLatin1Char('\n')))
      if (l.startsWith(QLatin1Char('(')) && l.endsWith(QLatin1String("/196608)"))) lines.push_back(S(l));
    return lines;
  };
  std::vector<std::string> shownDuring;
  After(4000, [&] { shownDuring = progress(); });
  Click(ui().Button_downloadlog);
  std::vector<std::string> expected;
  for (int block = 1; block <= 24; ++block) expected.push_back("(" + std::to_string(block * 8192) + "/196608)");
  EXPECT_EQ(progress(), expected);
  ASSERT_GT(shownDuring.size(), 0u);
  EXPECT_LT(shownDuring.size(), expected.size());
  EXPECT_TRUE(std::equal(shownDuring.begin(), shownDuring.end(), expected.begin()));
  Click(ui().BitBtn_connect);
  ASSERT_EQ(window->session().connection.connected, 0);

  // A connect in Firmware Update mode tells the user to start the terminal
  // between two lines.
  ui().RadioGroup_Op->SetItemIndex(1);
  std::vector<std::string> events;
  window->feedback().recorder = [&events](const std::string& e) {
    if (e.rfind("Line Memo_MP | ", 0) == 0 || e.rfind("Box | ", 0) == 0) events.push_back(e);
  };
  std::string lastLineAtBox;
  bool arrowAtBox = false;
  dialogs.whileBoxOpen = [&](const std::string&) {
    arrowAtBox = QApplication::overrideCursor() == nullptr;
    Spin(50);  // the window's events, as an open box handles them
    lastLineAtBox = S(ui().Memo_MP->toPlainText().split(QLatin1Char('\n')).last());
  };
  Click(ui().BitBtn_connect);
  window->feedback().recorder = nullptr;
  const auto box = std::find(events.begin(), events.end(), "Box | Start HT now, port=COM3");
  ASSERT_NE(box, events.end()) << testing::PrintToString(events);
  ASSERT_NE(box, events.begin());
  ASSERT_NE(box + 1, events.end());
  EXPECT_EQ(*(box - 1), "Line Memo_MP | USB-FW UPdate on,run hypterminal now...");
  EXPECT_EQ(*(box + 1), "Line Memo_MP | Device disconnected");
  EXPECT_EQ(lastLineAtBox, "USB-FW UPdate on,run hypterminal now...");
  EXPECT_TRUE(arrowAtBox);
}

// A question of the operation holds the worker until it is answered:
// nothing goes to the device before the Yes, and the arrow shows meanwhile.
TEST_F(SessionTest, AQuestionHoldsTheOperationUntilItIsAnswered) {
  StartInProcess({}, 3);
  SelectPort(3);
  Click(ui().BitBtn_connect);
  ASSERT_EQ(window->session().connection.connected, 1);
  // Clear Data's command, and the connect's queries before it.
  const size_t configsBefore = device->Requests(CMD_CONFIG).size();
  bool busyWhileAsked = false, arrowWhileAsked = false, clearingShown = true;
  size_t configsWhileAsked = 0;
  dialogs.answers = {true};
  dialogs.whileAsked = [&](const std::string&) {
    busyWhileAsked = window->Busy();
    arrowWhileAsked = QApplication::overrideCursor() == nullptr;
    Spin(50);  // the window's events, as an open question handles them
    configsWhileAsked = device->Requests(CMD_CONFIG).size();
    clearingShown = ui().Memo_MP->toPlainText().contains(QStringLiteral("Clearing log data..."));
  };
  Click(ui().Button_clearlog);
  EXPECT_EQ(dialogs.questions, std::vector<std::string>{"Clear all logged data?"});
  EXPECT_TRUE(busyWhileAsked);
  EXPECT_TRUE(arrowWhileAsked);
  EXPECT_EQ(configsWhileAsked, configsBefore);
  EXPECT_FALSE(clearingShown);
  EXPECT_EQ(device->Requests(CMD_CONFIG).size(), configsBefore + 1);
  EXPECT_EQ(Status(), "Clear Data: done");
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

}  // namespace
}  // namespace kelvo::app::test
