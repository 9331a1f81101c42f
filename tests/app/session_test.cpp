// The window against kelvo-sim's device: connecting, downloading into the
// grid and opening a point's map link, ending with Exit or the close box,
// and closing or clicking while an operation waits. The device runs in this
// process on the manual clock, where the fixed waits cost no wall time.
#include <QAbstractButton>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <fstream>
#include <functional>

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
  void Click(const char* button) { window->form().As<QAbstractButton>(button)->click(); }
  QtForm& form() { return window->form(); }

  // The in-process device's clock, in ms.
  int64_t NowMs() const { return device->clock.now / 1000; }
  // `action` at `ms` into the operation that runs next (AfterOnClock).
  void After(int ms, std::function<void()> action) { AfterOnClock(*window, device->clock, ms, std::move(action)); }

  std::unique_ptr<InProcessSim> device;
  std::unique_ptr<TForm1> window;
};

TEST_F(SessionTest, ConnectEnablesThePagesAndTitlesTheWindow) {
  StartInProcess({"--serial", "1234", "--user", "bob"}, 12);
  EXPECT_EQ(form().Text("ComboBox_COM"), "COM 12");
  Click("BitBtn_connect");
  const Connection& c = window->session().connection;
  ASSERT_EQ(c.connected, 1);
  EXPECT_EQ(window->windowTitle().toStdString(), "Drimo Link V1.1V0529U (000001234::bob)");
  EXPECT_TRUE(c.pagesEnabled);
  EXPECT_TRUE(form().Enabled("Button_downloadlog"));
  EXPECT_TRUE(form().Enabled("Button_update_sno_bin"));
  EXPECT_FALSE(form().Enabled("ComboBox_COM"));
  EXPECT_FALSE(form().Enabled("RadioGroup_Op"));
  EXPECT_EQ(form().Text("BitBtn_connect"), "Disconnect");
  EXPECT_EQ(form().Text("MaskEdit_sno"), "000001234");
  EXPECT_EQ(form().Text("Edit_username"), "bob");
  EXPECT_EQ(form().Text("Edit_pointslogged"), "1000");
  EXPECT_TRUE(Contains(MemoLines(*window, "Memo_MP"), "Device connected "));

  Click("BitBtn_connect");
  EXPECT_EQ(c.connected, 0);
  EXPECT_EQ(window->session().channel.openPort, nullptr);
  EXPECT_FALSE(c.pagesEnabled);
  EXPECT_TRUE(form().Enabled("ComboBox_COM"));
  EXPECT_EQ(form().Text("BitBtn_connect"), "Connect");
}

TEST_F(SessionTest, DownloadFillsTheGridAndARowOpensItsMapLink) {
  const std::string work = kelvo::test::MakeTempDir("kelvo-app-");
  StartInProcess({"--points", "300"}, 12);
  Click("BitBtn_connect");
  ASSERT_EQ(window->session().connection.connected, 1);
  const std::string target = work + "/log.sbp";
  form().SetText("Edit_Filename", target);
  Click("Button_downloadlog");

  const auto& log = device->device().state.log;
  ASSERT_EQ(log.size(), 300u * 32);
  EXPECT_EQ(ReadBytes(target), std::string(log.begin(), log.end()));
  auto* grid = form().As<QTableView>("StringGrid1");
  QAbstractItemModel* model = grid->model();
  ASSERT_EQ(model->rowCount(), 300);
  EXPECT_EQ(model->headerData(6, Qt::Horizontal).toString(), "Lat");
  EXPECT_EQ(model->index(299, 0).data().toString(), "300");
  EXPECT_TRUE(form().Enabled("StringGrid1"));
  EXPECT_EQ(form().Text("Edit_StringGrid"), target);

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
  form().SetItemIndex("ComboBox_COM_Baud", 6);
  Click("BitBtn_connect");
  ASSERT_EQ(window->session().connection.connected, 1);
  Click("BitBtn_Exit");
  EXPECT_EQ(window->session().channel.openPort, nullptr);
  EXPECT_TRUE(Contains(MemoLines(*window, "Memo_MP"), "Device disconnected."));
  EXPECT_FALSE(window->isVisible());
  auto store = Store();
  EXPECT_EQ(store->value("COM").toString(), "12");
  EXPECT_EQ(store->value("BAUD").toString(), "230400");
  // Stored as decimal text (REG_SZ in the registry, not a REG_DWORD).
  const std::string stored = home->StoredSettingsText();
  EXPECT_NE(stored.find("COM=12\n"), std::string::npos) << stored;
  EXPECT_NE(stored.find("BAUD=230400\n"), std::string::npos) << stored;
}

TEST_F(SessionTest, CloseBoxAfterAConnectionDisconnectsWithoutSaving) {
  {
    auto store = Store();
    store->setValue("COM", "3");
    store->setValue("BAUD", "9600");
  }
  const std::string before = home->StoredSettingsText();
  StartInProcess({}, 12);
  form().SetText("ComboBox_COM", "COM 12");
  Click("BitBtn_connect");
  ASSERT_EQ(window->session().connection.connected, 1);
  EXPECT_TRUE(window->close());
  EXPECT_EQ(window->session().connection.connected, 0);
  EXPECT_EQ(window->session().channel.openPort, nullptr);
  EXPECT_EQ(home->StoredSettingsText(), before);
}

// The close box while Connect waits for a silent device: the wait ends, the
// port is closed, then the window closes; no box is left on screen.
TEST_F(SessionTest, ClosingWhileAnOperationWaits) {
  StartInProcess({"--fault", "silent"}, 3);
  form().SetText("ComboBox_COM", "COM  3");
  const int64_t start = NowMs();
  After(300, [this] { window->close(); });
  Click("BitBtn_connect");
  EXPECT_LT(NowMs() - start, 1400);  // the 1500-poll wait did not run out
  EXPECT_TRUE(window->session().channel.abortRequested);
  EXPECT_EQ(window->session().channel.openPort, nullptr);
  EXPECT_TRUE(window->isVisible());  // the close waits for the handler to end
  Spin(200);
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
    form().SetText("ComboBox_COM", "COM  " + std::to_string(com));
    form().SetText("Edit_fw_file", image);
    // Fires at the first pump after the boot loader was found, inside the update.
    After(300, [this] { window->close(); });
    Click("Button_Ymodem_TX");
    EXPECT_EQ(dialogs.questions, std::vector<std::string>{"The device is being updated. Stop and close?"});
    EXPECT_EQ(window->session().channel.abortRequested, stop);
    Spin(200);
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
// stays. Yes: the download stops at its next wait and the window ends.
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
    form().SetText("ComboBox_COM", "COM  " + std::to_string(com));
    form().SetItemIndex("ComboBox_COM_Baud", 6);
    ++com;
    Click("BitBtn_connect");
    ASSERT_EQ(window->session().connection.connected, 1);
    const std::string target = work + "/log" + std::to_string(com) + ".sbp";
    form().SetText("Edit_Filename", target);
    After(1500, [&] {
      if (c.exit) {
        Click("BitBtn_Exit");
      } else {
        window->close();
      }
    });
    Click("Button_downloadlog");
    EXPECT_EQ(dialogs.questions, std::vector<std::string>{"The device's log is being downloaded. Stop and close?"});
    EXPECT_EQ(window->session().channel.abortRequested, c.stop);
    const size_t blocks = device->Requests(CMD_READ_BLOCK).size();
    Spin(200);
    EXPECT_EQ(window->isVisible(), !c.stop);
    const auto& log = device->device().state.log;
    if (c.stop) {
      EXPECT_LT(blocks, 24u);  // stopped at its next wait
    } else {
      EXPECT_TRUE(ReadBytes(target) == std::string(log.begin(), log.end())) << ReadBytes(target).size();
    }
    window.reset();
    device.reset();
  }

  // The track memory's download asks too; No, and it goes on to its end.
  dialogs = {};
  StartInProcess({"--trk-random", "3", "--pace"}, com);
  form().SetText("ComboBox_COM", "COM  " + std::to_string(com));
  form().SetItemIndex("ComboBox_COM_Baud", 6);
  Click("BitBtn_connect");
  ASSERT_EQ(window->session().connection.connected, 1);
  After(500, [&] { window->close(); });
  Click("TRK_Download");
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
  form().SetText("ComboBox_COM", "COM  4");
  Click("BitBtn_connect");
  ASSERT_EQ(window->session().connection.connected, 1);
  const int64_t start = NowMs();
  After(500, [this] { Click("BitBtn_Exit"); });
  window->BitBtn_TestClick();
  EXPECT_LT(NowMs() - start, 5000);
  Spin(300);
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(window->session().connection.connected, 0);
  EXPECT_EQ(window->session().channel.openPort, nullptr);
  EXPECT_EQ(Store()->value("COM").toString(), "4");
  EXPECT_TRUE(dialogs.boxes.empty());
}

// A second device operation clicked while one waits is refused with a
// status text; the first goes on.
TEST_F(SessionTest, SecondOperationIsRefused) {
  StartInProcess({"--fault", "silent"}, 3);
  form().SetText("ComboBox_COM", "COM  3");
  std::string status;
  After(300, [&] {
    Click("TX");
    status = form().Text("StatusBar1");
  });
  Click("BitBtn_connect");
  EXPECT_EQ(status, "Busy: Connect is still running, please wait.");
  // TX did not run: it would have said that no port was open.
  EXPECT_EQ(std::count(dialogs.boxes.begin(), dialogs.boxes.end(), "Port not enabled error!"), 0);
  EXPECT_TRUE(Contains(MemoLines(*window, "Memo_MP"), "USB-MTN Failed !"));
}

}  // namespace
}  // namespace kelvo::app::test
