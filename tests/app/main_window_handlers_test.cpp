// The handlers of the window's controls. Golden transcripts of the window's
// operations on the in-process device: what one button's click showed
// (WindowTranscript: the events in order, the port memo's lines, the widgets
// changed by the end), for the operation's success, for a device that does
// not answer and for its main failure; KELVO_UPDATE_GOLDEN=1 rewrites the
// files in tests/golden/window. And a download into the grid, one cut short,
// the grid's clicks and its map link, Convert (through the real GPSBabel and
// with the window's own writers), and the firmware panel's Browse, its file
// checks and its gauge.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QMouseEvent>
#include <QTableView>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <unistd.h>
#include <cstdlib>
#include <iterator>
#include <array>

#include "app_fixture.h"
#include "grid_fixture.h"
#include "session_fixture.h"
#include "window_views_fixture.h"
#include "platform/desktop_programs.h"
#include "golden.h"
#include "inproc_sim.h"
#include "scratch_dir.h"
#include "window_transcript.h"
#include "app/control_state.h"
#include "ui_main_window.h"
#include "track_fixtures.h"
#include "app/gauge_widget.h"
#include "sim_harness.h"
#include "app/point_grid_model.h"
#include "trackdata/point_grid.h"
#include "app/form_widgets.h"
#include "fake_platform.h"
#include "protocol/packet_link.h"

namespace kelvo::app::test {
namespace {

struct Scene {
  Ui::TForm1& ui;
  std::string dir;  // the scratch folder, also the current folder
};

using Button = QPushButton* Ui::TForm1::*;

struct Case {
  std::string name;                    // the golden file's name, without .txt
  std::vector<std::string> simArgs;    // kelvo-sim's options
  bool connected;                      // connect in Data Link mode first
  std::function<void(Scene&)> prepare; // control values set before the click
  Button button;
  std::vector<bool> answers = {};      // for the questions, in order
  std::vector<std::string> files = {}; // for the file dialogs (relative to the scratch folder)
  std::string simPort = "COM3";        // where the device answers; the window selects COM3
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

using kelvo::test::FixtureSbp;
using kelvo::test::WriteFileBytes;

// A 64 KB track image whose records are all empty but the first few.
std::string TrackImage() { return kelvo::test::ImageBytes(65536, 5); }

template <class E>
auto Text(E* Ui_TForm1::*control, std::string text) {
  return [control, text](Scene& s) { (s.ui.*control)->setText(QString::fromStdString(text)); };
}
template <class E>
auto InDir(E* Ui_TForm1::*control, std::string name) {
  return [control, name](Scene& s) { (s.ui.*control)->setText(QString::fromStdString(s.dir + "/" + name)); };
}

std::vector<Case> Cases() {
  auto none = [](Scene&) {};
  std::vector<Case> cases = {
      // Connection.
      {"connect-ok", {"--serial", "1234", "--user", "bob"}, false, none, &Ui::TForm1::BitBtn_connect},
      {"connect-no-answer", {"--fault", "drop"}, false, none, &Ui::TForm1::BitBtn_connect},
      {"connect-port-missing", {}, false, none, &Ui::TForm1::BitBtn_connect, {}, {}, "COM9"},
      {"connect-no-port-selected", {}, false, [](Scene& s) { s.ui.ComboBox_COM->setEditText(QString()); }, &Ui::TForm1::BitBtn_connect},
      {"disconnect-ok", {}, true, none, &Ui::TForm1::BitBtn_connect},
      {"disconnect-no-answer", {"--fault", "drop@0E"}, true, none, &Ui::TForm1::BitBtn_connect},
      // Identity.
      {"set-serial-ok", {}, true, Text(&Ui::TForm1::MaskEdit_sno, "987 654 321"), &Ui::TForm1::Button_update_sno_bin},
      {"set-serial-no-answer", {"--fault", "drop@05.02"}, true, Text(&Ui::TForm1::MaskEdit_sno, "987654321"),
       &Ui::TForm1::Button_update_sno_bin},
      {"set-serial-bad-number", {}, true, Text(&Ui::TForm1::MaskEdit_sno, "98x654321"), &Ui::TForm1::Button_update_sno_bin},
      {"set-user-ok", {}, true, Text(&Ui::TForm1::Edit_username, "alice"), &Ui::TForm1::Button_update_username_bin},
      {"set-user-no-answer", {"--fault", "drop@05.03"}, true, Text(&Ui::TForm1::Edit_username, "alice"),
       &Ui::TForm1::Button_update_username_bin},
      {"set-user-too-long", {}, true, Text(&Ui::TForm1::Edit_username, "abcdefghijklmnopq"),
       &Ui::TForm1::Button_update_username_bin},
      {"set-user-empty", {}, true, Text(&Ui::TForm1::Edit_username, "   "), &Ui::TForm1::Button_update_username_bin},
      {"set-user-not-ascii", {}, true, Text(&Ui::TForm1::Edit_username, "J\xC3\xB6rg M\xC3\xBCller"),
       &Ui::TForm1::Button_update_username_bin},
      // Self-test.
      {"selftest-ok", {}, true, none, &Ui::TForm1::BitBtn_Test},
      {"selftest-no-answer", {"--fault", "drop@13"}, true, none, &Ui::TForm1::BitBtn_Test},
      {"selftest-items-fail", {"--bit-pass-mask", "0"}, true, none, &Ui::TForm1::BitBtn_Test},
      {"mask-preview-ok", {}, true, none, &Ui::TForm1::Button2},
      // Log memory.
      {"download-ok", {"--points", "300"}, true, InDir(&Ui::TForm1::Edit_Filename, "log.sbp"), &Ui::TForm1::Button_downloadlog},
      {"download-no-answer", {"--points", "300", "--fault", "drop@04"}, true,
       InDir(&Ui::TForm1::Edit_Filename, "log.sbp"), &Ui::TForm1::Button_downloadlog},
      {"download-unwritable", {"--points", "300"}, true, InDir(&Ui::TForm1::Edit_Filename, "missing/log.sbp"),
       &Ui::TForm1::Button_downloadlog},
      {"download-first-ok", {"--points", "300"}, true,
       [](Scene& s) {
         s.ui.Edit_Filename->setText(QString::fromStdString(s.dir + "/first.sbp"));
         s.ui.TrackBar_Download->setValue(50);
       },
       &Ui::TForm1::Button_Downloadx},
      {"download-first-no-answer", {"--points", "300", "--fault", "drop@04"}, true,
       InDir(&Ui::TForm1::Edit_Filename, "first.sbp"), &Ui::TForm1::Button_Downloadx},
      {"download-first-empty-log", {"--points", "0"}, true, InDir(&Ui::TForm1::Edit_Filename, "first.sbp"),
       &Ui::TForm1::Button_Downloadx},
      {"block-size-ok", {}, true, Text(&Ui::TForm1::Edit_pk_size, "16"), &Ui::TForm1::Button_PK_size},
      {"block-size-bad", {}, true, Text(&Ui::TForm1::Edit_pk_size, "abc"), &Ui::TForm1::Button_PK_size},
      {"clear-ok", {}, true, none, &Ui::TForm1::Button_clearlog, {true, true}},
      {"clear-no-answer", {"--fault", "drop@0B"}, true, none, &Ui::TForm1::Button_clearlog, {true, true}},
      {"clear-declined", {}, true, none, &Ui::TForm1::Button_clearlog, {false}},
      {"quick-clear-ok", {}, true, none, &Ui::TForm1::Button_QuickClear, {true, true}},
      {"quick-clear-no-answer", {"--fault", "drop@05.04"}, true, none, &Ui::TForm1::Button_QuickClear, {true, true}},
      {"quick-clear-declined", {}, true, none, &Ui::TForm1::Button_QuickClear, {false}},
      // Track memory (fixed file names in the current folder).
      {"trk-download-ok", {"--trk-random", "3"}, true, none, &Ui::TForm1::TRK_Download},
      {"trk-download-no-answer", {"--fault", "drop@04"}, true, none, &Ui::TForm1::TRK_Download},
      {"trk-download-unwritable", {}, true,
       [](Scene& s) { std::filesystem::create_directory(s.dir + "/Drimo_TRK_64KB.bin"); }, &Ui::TForm1::TRK_Download,
       {true}},
      {"trk-upload-ok", {}, true, [](Scene& s) { WriteFileBytes(s.dir + "/Drimo_TRK_64KB_X.BIN", TrackImage()); },
       &Ui::TForm1::TRK_Upload, {true, true, true, true}},
      {"trk-upload-no-answer", {"--fault", "drop@1D"}, true,
       [](Scene& s) { WriteFileBytes(s.dir + "/Drimo_TRK_64KB_X.BIN", TrackImage()); }, &Ui::TForm1::TRK_Upload,
       {true, true, true, true}},
      {"trk-upload-no-file", {}, true, none, &Ui::TForm1::TRK_Upload},
      {"trk-erase-ok", {}, true, none, &Ui::TForm1::TRK_Erase, {true, true, true, true}},
      {"trk-erase-no-answer", {"--fault", "drop@1E"}, true, none, &Ui::TForm1::TRK_Erase, {true}},
      {"trk-erase-declined", {}, true, none, &Ui::TForm1::TRK_Erase, {false}},
      {"trk-erase-partial", {}, true, none, &Ui::TForm1::TRK_Erase, {true, false, false, true}},
      // Track data.
      {"map-view-ok", {}, true,
       [](Scene& s) {
         WriteFileBytes(s.dir + "/grid.sbp", FixtureSbp());
         s.ui.Edit_StringGrid->setText(QString::fromStdString(s.dir + "/grid.sbp"));
         SetEnabled(*s.ui.BitBtn_MapView, true);  // as a download leaves it
       },
       &Ui::TForm1::BitBtn_MapView},
      {"map-view-no-file", {}, true,
       [](Scene& s) {
         s.ui.Edit_StringGrid->setText(QString::fromStdString(s.dir + "/none.sbp"));
         SetEnabled(*s.ui.BitBtn_MapView, true);
       },
       &Ui::TForm1::BitBtn_MapView},
      {"offline-convert-ok", {}, false,
       [](Scene& s) {
         WriteFileBytes(s.dir + "/log.sbp", FixtureSbp());
         s.ui.Edit_Filename->setText(QString::fromStdString(s.dir + "/log.sbp"));
       },
       &Ui::TForm1::BitBtn_offline_convert},
      {"offline-convert-no-file", {}, false, InDir(&Ui::TForm1::Edit_Filename, "none.sbp"), &Ui::TForm1::BitBtn_offline_convert},
      {"trk-to-rmc-ok", {}, true, [](Scene& s) { WriteFileBytes(s.dir + "/Drimo_TRK_64KB.bin", TrackImage()); },
       &Ui::TForm1::Button_TRK_TO_RMC},
      {"trk-to-rmc-no-file", {}, true, none, &Ui::TForm1::Button_TRK_TO_RMC},
      // Firmware.
      {"fw-file-ok", {}, false, none, &Ui::TForm1::Button_fw_file, {}, {"fw.bin"}},
      {"fw-file-cancelled", {}, false, none, &Ui::TForm1::Button_fw_file},
      {"update-ok", {}, false,
       [](Scene& s) {
         WriteFileBytes(s.dir + "/fw.bin", kelvo::test::ImageBytes(3000, 1));
         s.ui.Edit_fw_file->setText(QString::fromStdString(s.dir + "/fw.bin"));
       },
       &Ui::TForm1::Button_Ymodem_TX, {true, true}},
      {"update-no-answer", {"--fault", "drop@14"}, false,
       [](Scene& s) {
         WriteFileBytes(s.dir + "/fw.bin", kelvo::test::ImageBytes(3000, 1));
         s.ui.Edit_fw_file->setText(QString::fromStdString(s.dir + "/fw.bin"));
       },
       &Ui::TForm1::Button_Ymodem_TX, {true, true}},
      {"update-no-file", {}, false, InDir(&Ui::TForm1::Edit_fw_file, "none.bin"), &Ui::TForm1::Button_Ymodem_TX, {true, true}},
  };
  // The control commands: acknowledged, unanswered, refused with a bad reply.
  const struct {
    const char* name;
    Button button;
    const char* code;
  } controls[] = {{"nmea-on", &Ui::TForm1::Button_VCON_ON, "15"},        {"nmea-off", &Ui::TForm1::Button_GPSVCOM_OFF, "16"},
                  {"gps-on", &Ui::TForm1::Button_GPSPWRON, "17"},        {"gps-off", &Ui::TForm1::Button_GPSPWROFF, "18"},
                  {"cold-start", &Ui::TForm1::Button_GPS_ColdStart, "19"}, {"debug-on", &Ui::TForm1::Button_debug, "1B"},
                  {"reboot", &Ui::TForm1::Button_Reboot, "14"}};
  for (const auto& c : controls) {
    cases.push_back({std::string(c.name) + "-ok", {}, true, none, c.button});
    cases.push_back({std::string(c.name) + "-no-answer", {"--fault", std::string("drop@") + c.code}, true,
                     none, c.button});
    cases.push_back({std::string(c.name) + "-bad-reply", {"--fault", std::string("badsum@") + c.code},
                     true, none, c.button});
  }
  return cases;
}

// A text with the scratch folder and the clock's date and time written as
// placeholders, so that the transcript reads the same on every run and
// system.
std::string Normal(std::string text, const std::string& dir) {
  // On Windows a path's backslashes as forward slashes, so that the
  // transcript reads as on Linux (no other text of the window holds one).
  auto slashed = [](std::string t) {
    if (std::filesystem::path::preferred_separator == '\\') std::replace(t.begin(), t.end(), '\\', '/');
    return t;
  };
  text = kelvo::test::ReplaceAll(slashed(text), slashed(dir), "<dir>");
  // The default log file name carries the date and time of the connection.
  static const std::regex stamp(R"(_\d{8}_\d{6}\.sbp)");
  return std::regex_replace(text, stamp, "_<date>_<time>.sbp");
}

class GoldenWindowTest : public WindowTest, public ::testing::WithParamInterface<Case> {};

// The cases whose transcripts record a conversion through GPSBabel.
bool NeedsGpsbabel(const Case& c) { return c.name == "map-view-ok" || c.name == "offline-convert-ok"; }

bool GpsbabelFound() {
  class NoPump : public MessagePump {
   public:
    void PumpMessages() override {}
  } pump;
  const std::atomic<bool> goOn{false};
  return MakeProgramRunner()->Run("gpsbabel", {"-V"}, 10000, pump, goOn).status != ProgramOutcome::Status::NotFound;
}

TEST_P(GoldenWindowTest, TranscriptIsUnchanged) {
  const Case& c = GetParam();
  if (NeedsGpsbabel(c) && !GpsbabelFound()) GTEST_SKIP() << "GPSBabel is not installed";
  const kelvo::test::ScratchDir scratch("kelvo-golden-");
  const std::string& dir = scratch.path();
  {
    AddPort(3);
    kelvo::test::InProcessSim device(c.simArgs, c.simPort);
    ASSERT_TRUE(device.ok()) << device.error();
    std::unique_ptr<TForm1> window = MakeWindow(&device.clock, &device.serial);
    window->show();
    Ui::TForm1& ui = window->ui();
    if (c.connected) {
      ui.BitBtn_connect->click();
      window->WaitForIdle();
      ASSERT_EQ(window->session().connection.connected, 1);
    }
    Scene scene{ui, dir};
    c.prepare(scene);
    dialogs.answers.assign(c.answers.begin(), c.answers.end());
    for (const std::string& f : c.files) dialogs.files.push_back(QString::fromStdString(dir + "/" + f));
    WindowTranscript transcript(*window, *ui.MemoBin);
    transcript.normal = [&dir](const std::string& t) { return Normal(t, dir); };
    window->feedback().recorder = [&](const std::string& line) { transcript.Event(line); };
    (ui.*c.button)->click();
    window->WaitForIdle();
    window->feedback().FlushMemoBin();  // the receive dump shows a piece at a time
    window->feedback().recorder = nullptr;
    kelvo::test::ExpectGolden(KELVO_GOLDEN_DIR "/window", c.name + ".txt", transcript.Text());
    window.reset();
  }
}

INSTANTIATE_TEST_SUITE_P(Operations, GoldenWindowTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           std::string name = info.param.name;
                           for (char& ch : name)
                             if (ch == '-') ch = '_';
                           return name;
                         });

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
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

// Block size sets the size of the downloads that follow, until the program
// ends; a size it refuses leaves the one set before.
TEST_F(SessionTest, BlockSizeHoldsForTheDownloadsThatFollow) {
  const std::string work = kelvo::test::MakeTempDir("kelvo-app-");
  StartInProcess({"--points", "1000"}, 12);  // 32,000 bytes
  Click(ui().BitBtn_connect);
  ASSERT_EQ(window->session().connection.connected, 1);
  const auto& log = device->device().state.log;
  struct Case {
    const char* kb;
    size_t reads;  // of the download that follows
  };
  int run = 0;
  for (const Case& c : {Case{"", 4}, Case{"4", 8}, Case{"32", 8}, Case{"16", 2}}) {
    SCOPED_TRACE(c.kb);
    if (*c.kb != '\0') {
      ui().Edit_pk_size->setText(QString::fromLatin1(c.kb));
      Click(ui().Button_PK_size);
    }
    const std::string target = work + "/log" + std::to_string(++run) + ".sbp";
    ui().Edit_Filename->setText(Q(target));
    const size_t before = device->Requests(CMD_READ_BLOCK).size();
    Click(ui().Button_downloadlog);
    EXPECT_EQ(device->Requests(CMD_READ_BLOCK).size() - before, c.reads);
    EXPECT_EQ(ReadBytes(target), std::string(log.begin(), log.end()));
  }
  std::filesystem::remove_all(work);
}

std::string NameOf(const QWidget* w) { return w != nullptr ? S(w->objectName()) : std::string("nothing"); }

// A device that stops answering mid-download: beside the form's failure the
// memo says why it stopped and what was kept where, and the connection ends
// as a Disconnect click ends it (the button reads Connect, the choices are
// free again); the service view's status bar says so.
TEST_F(WindowViewsTest, DownloadCutShortByTheDeviceSaysWhatWasKeptAndDisconnects) {
  OpenWithDevice(7, {"--points", "600", "--fault", "drop@04:2+"});
  window->SetServiceView(true);
  Connect(7);
  ASSERT_EQ(window->session().connection.connected, 1);
  EXPECT_EQ(Status(), "Connected: COM7, Data Link");
  const std::string target = home->File("cut.sbp");
  ui().Edit_Filename->setText(Q(target));
  Click(ui().Button_downloadlog);
  const std::string kept = ReadBytes(target);
  ASSERT_GT(kept.size(), 0u);
  EXPECT_LT(kept.size(), 600u * 32);
  const std::string keptLine = "Stopped: the device stopped answering; kept " + std::to_string(kept.size()) +
                               " bytes (whole blocks) in " + target;
  const std::vector<std::string> lines = MemoLines(*window, &Ui::TForm1::Memo_MP);
  EXPECT_TRUE(Contains(lines, keptLine));
  EXPECT_EQ(lines.back(), "Device disconnected.");
  const Connection& c = window->session().connection;
  EXPECT_EQ(c.connected, 0);
  EXPECT_EQ(window->session().channel.openPort, nullptr);
  EXPECT_EQ(S(ui().BitBtn_connect->text()), "Connect");
  for (QWidget* freed : std::initializer_list<QWidget*>{ui().RadioGroup_Op, ui().ComboBox_COM,
                                                        ui().ComboBox_COM_Baud, ui().BitBtn_connect}) {
    EXPECT_TRUE(EnabledOf(*freed)) << NameOf(freed);
  }
  EXPECT_FALSE(c.pagesEnabled);
  EXPECT_EQ(Status(), "Download Data: " + keptLine + "; disconnected");
  // Connect works again, and a Disconnect click says so.
  Click(ui().BitBtn_connect);
  ASSERT_EQ(c.connected, 1);
  Click(ui().BitBtn_connect);
  EXPECT_EQ(c.connected, 0);
  EXPECT_EQ(Status(), "Disconnected");
}

// "Browse" of the firmware panel asks for .bin files that exist; the chosen
// file becomes the firmware file, and a cancelled dialog leaves it as it was.
TEST_F(WindowViewsTest, FirmwareBrowseAsksForBinFilesAndKeepsTheChoice) {
  Open();
  dialogs.files = {QStringLiteral("/data/fw/KELVO_215.BIN")};
  ui().Button_fw_file->click();
  ASSERT_EQ(dialogs.fileRequests.size(), 1u);
  EXPECT_EQ(dialogs.fileRequests[0].filter.toStdString(), "Binary files (*.bin) *.BIN");
  EXPECT_EQ(dialogs.fileRequests[0].initialName.toStdString(), "*.BIN");
  EXPECT_TRUE(dialogs.fileRequests[0].fileMustExist);
  EXPECT_EQ(S(ui().Edit_fw_file->text()), "/data/fw/KELVO_215.BIN");

  ui().Button_fw_file->click();
  EXPECT_EQ(dialogs.fileRequests.size(), 2u);
  EXPECT_EQ(S(ui().Edit_fw_file->text()), "/data/fw/KELVO_215.BIN");
}

// A row selected before its point arrived has no link; clicking the same
// cell again once the row is filled builds it, without any other cell
// being selected in between.
TEST_F(GridTest, ClickingTheSelectedCellAgainRebuildsTheMapLink) {
  PointGrid& points = window->session().pointGrid;
  points.FillPointGrid(nullptr, 2);
  ClickCell(2, 4);
  EXPECT_EQ(points.SelectedPointRow, 2u);
  EXPECT_EQ(points.MapLinkUrl, "");

  const auto first = PointAt(225000000, 1140000000);
  const auto second = PointAt(-337000000, 1512000000);
  std::array<uint8_t, 64> block{};
  std::copy(first.begin(), first.end(), block.begin());
  std::copy(second.begin(), second.end(), block.begin() + 32);
  points.FillPointGrid(block.data(), 2);

  ClickCell(2, 4);
  EXPECT_EQ(points.SelectedPointRow, 2u);
  EXPECT_EQ(points.MapLinkUrl, MapLinkFor(points.MapServiceBase(), -337000000, 1512000000));
  // A change of cell still builds the link of the new row.
  ClickCell(1, 6);
  EXPECT_EQ(points.MapLinkUrl, MapLinkFor(points.MapServiceBase(), 225000000, 1140000000));
}

// A double click opens the selected point's link; where no browser can be
// started, a box says so and shows the link for copying.
TEST_F(GridTest, DoubleClickOpensTheLinkOrShowsItWhenNoBrowserStarts) {
  PointGrid& points = window->session().pointGrid;
  points.FillPointGrid(nullptr, 1);
  const auto point = PointAt(225000000, 1140000000);
  points.FillPointGrid(point.data(), 1);
  ClickCell(1, 4);
  const std::string link = MapLinkFor(points.MapServiceBase(), 225000000, 1140000000);

  window->StringGrid1DblClick();
  EXPECT_EQ(opener.urls, std::vector<std::string>{link});
  EXPECT_TRUE(dialogs.boxes.empty());

  opener.browserStarts = false;
  window->StringGrid1DblClick();
  EXPECT_EQ(dialogs.boxes, std::vector<std::string>{"No web browser could be started. The point's map link:\n" + link});
}

using kelvo::test::RecordFields;

using kelvo::test::ScratchDir;

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class WindowConvertTest : public WindowTest {};

TEST_F(WindowConvertTest, ConvertThroughGpsbabelWritesFourFilesAndReportsSuccess) {
  if (std::system("gpsbabel -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "gpsbabel is not installed";
  ScratchDir scratch("kelvo-window-convert");
  // Enough points that GPSBabel's KML run ends while the window still waits
  // for the GPX run (which writes more).
  std::vector<uint8_t> log;
  for (int i = 0; i < 20000; ++i) {
    RecordFields f;
    f.utc = PackDateTime(24, 6, 1 + i / 86400, (i / 3600) % 24, (i / 60) % 60, i % 60);
    f.lat = 5'200'000'0 + i * 100;  // 52.0 degrees north, moving north
    f.lon = 1'300'000'0 + i * 50;
    f.flags = 0x01;
    kelvo::test::AddRecord(log, f);
  }
  std::filesystem::create_directory("logs");
  kelvo::test::WriteBytes("logs/day1.sbp", log);

  auto window = MakeWindow();
  window->show();
  window->ui().Edit_Filename->setText(Q(scratch / "logs/day1.sbp"));
  ClickAndWait(*window, window->ui().BitBtn_offline_convert);

  EXPECT_TRUE(dialogs.boxes.empty()) << dialogs.boxes.front();
  const std::vector<std::string> memo = MemoLines(*window, &Ui::TForm1::Memo_MP);
  EXPECT_TRUE(Contains(memo, "day1.kml(plt,nmea,gpx) files generated"));
  for (const std::string& line : memo) EXPECT_EQ(line.find("gpsbabel ("), std::string::npos) << line;
  EXPECT_EQ(S(window->ui().Label_convert_statistic->text()), "[Total:20000,No Fix:0,Bad:0]");

  // In the current directory, not beside the log, and complete.
  EXPECT_NE(ReadText("day1.NMEA").find("$GPRMC"), std::string::npos);
  EXPECT_NE(ReadText("day1.plt").find("OziExplorer"), std::string::npos);
  const std::string gpx = ReadText("day1.gpx");
  EXPECT_NE(gpx.find("<trkpt"), std::string::npos);
  EXPECT_NE(gpx.find("</gpx>"), std::string::npos);
  const std::string kml = ReadText("day1.kml");
  EXPECT_NE(kml.find("<coordinates>"), std::string::npos);
  EXPECT_NE(kml.find("</kml>"), std::string::npos);
  EXPECT_FALSE(kelvo::test::Exists("logs/day1.gpx"));
}

// The window's Convert with its own writers: the four files, each replacing
// an earlier one only once whole (a KML file that cannot be written leaves
// the earlier one), and, where no program opens KML files, a memo line that
// names the file.
TEST_F(WindowConvertTest, EarlierFilesStayUntilReplacedWholeAndAMissingViewerIsNamed) {
  ScratchDir scratch("kelvo-window-convert-native");
  kelvo::test::WriteBytes("day2.sbp", kelvo::test::Records({{.lat = 520000000, .lon = 130000000, .bpm = 80},
                                                           {.lat = 520000100, .lon = 130000050, .bpm = 81}}));
  auto window = MakeWindow();
  window->show();
  window->ui().CheckBox_native_writer->setChecked(true);
  window->ui().CheckBox_Google_Earth_View->setChecked(true);
  window->ui().Edit_Filename->setText(Q(scratch / "day2.sbp"));
  opener.fileOpens = false;

  // The KML file's part name is taken by a folder: that file fails.
  for (const char* e : {".NMEA", ".plt", ".gpx", ".kml"}) kelvo::test::WriteText(std::string("day2") + e, "earlier");
  std::filesystem::create_directory("day2.kml.part");
  ClickAndWait(*window, window->ui().BitBtn_offline_convert);
  EXPECT_EQ(dialogs.boxes, (std::vector<std::string>{" Failed to generate KML file!"}));
  EXPECT_EQ(ReadText("day2.kml"), "earlier");
  for (const char* e : {".NMEA", ".plt", ".gpx"}) EXPECT_NE(ReadText(std::string("day2") + e), "earlier") << e;
  EXPECT_TRUE(opener.files.empty());

  std::filesystem::remove("day2.kml.part");
  dialogs.boxes.clear();
  ClickAndWait(*window, window->ui().BitBtn_offline_convert);
  EXPECT_TRUE(dialogs.boxes.empty()) << dialogs.boxes.front();
  EXPECT_NE(ReadText("day2.kml").find("</kml>"), std::string::npos);
  const std::string kml = scratch / "day2.kml";
  ASSERT_EQ(opener.files.size(), 1u);
  EXPECT_EQ(std::filesystem::path(opener.files[0]), std::filesystem::path(kml));
  EXPECT_TRUE(Contains(MemoLines(*window, &Ui::TForm1::Memo_MP),
                       "No program here opens KML files: " + opener.files[0] + " was written but not opened"));
  EXPECT_FALSE(kelvo::test::Exists("day2.kml.part"));
}

using kelvo::test::InProcessSim;

class FirmwareFileBoxTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    work = kelvo::test::MakeTempDir("kelvo-app-fwfile-");
    AddPort(5);
    device = std::make_unique<InProcessSim>(
        std::vector<std::string>{"--bootloader", "--firmware-out", work + "/received.bin"}, "COM5");
    ASSERT_TRUE(device->ok()) << device->error();
    window = MakeWindow(&device->clock, &device->serial);
    window->show();
    window->ui().ComboBox_COM->setEditText(QStringLiteral("COM  5"));
  }
  void TearDown() override {
    window.reset();
    device.reset();
    std::filesystem::remove_all(work);
    WindowTest::TearDown();
  }
  std::string Write(const std::string& name, const std::string& bytes) {
    std::ofstream(work + "/" + name, std::ios::binary) << bytes;
    return work + "/" + name;
  }
  void Update(const std::string& file) {
    window->ui().Edit_fw_file->setText(QString::fromStdString(file));
    ClickAndWait(*window, window->ui().Button_Ymodem_TX);
  }

  std::string work;
  std::unique_ptr<InProcessSim> device;
  std::unique_ptr<TForm1> window;
};

TEST_F(FirmwareFileBoxTest, RefusedFilesGetABoxNamingTheCauseAndThePortStaysShut) {
  const std::string empty = Write("empty.bin", "");
  const std::string big = Write("big.bin", std::string(600 * 1024, 'x'));
  const struct {
    std::string file, box;
  } cases[] = {
      {empty, empty + " open error!!\n" + empty + " is empty"},
      {big, big + " open error!!\n" + big + " is 614400 bytes, larger than 131072"},
      {work + "/none.bin", work + "/none.bin open error!!\n" + work + "/none.bin does not exist"},
      {" ", "  open error!!\nNo firmware file chosen: choose a .bin file with Browse"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    dialogs.boxes.clear();
    Update(c.file);
    EXPECT_EQ(dialogs.boxes, std::vector<std::string>{c.box});
  }
  EXPECT_TRUE(dialogs.questions.empty());
  EXPECT_EQ(device->serial.opens, 0);
  // No step of an update was taken: the memo holds each refusal's end line only.
  std::vector<std::string> memo = MemoLines(*window, &Ui::TForm1::Memo_MP);
  memo.erase(std::remove(memo.begin(), memo.end(), std::string()), memo.end());
  EXPECT_EQ(memo, std::vector<std::string>(4, "Update: not started (file)"));
}

TEST_F(FirmwareFileBoxTest, AFileThatMayNotBeAnImageIsSentOnlyOnYes) {
  const std::string note = Write("notes.txt", "hello");
  const std::string question = note +
                               " (5 bytes): its name does not end in .bin and it is smaller than 1 KB, so it may "
                               "not be a firmware image.\nSend it to the device anyway?";
  Update(note);  // the scripted dialogs answer No, as the question's default button does
  EXPECT_EQ(dialogs.questions, std::vector<std::string>{question});
  EXPECT_TRUE(dialogs.boxes.empty());
  EXPECT_EQ(device->serial.opens, 0);
  EXPECT_FALSE(std::filesystem::exists(work + "/received.bin"));

  dialogs.answers = {true};
  Update(note);
  EXPECT_EQ(dialogs.boxes,
            std::vector<std::string>{"Firmware programmed successfully.\n Unplug and replug USB cable."});
  EXPECT_EQ(kelvo::test::ReadFileBytes(work + "/received.bin"), "hello");
}

// A programmed device leaves the gauge in the colours of success; the next
// run starts in the gauge's own colours again.
TEST_F(FirmwareFileBoxTest, SuccessShowsInTheGaugesColours) {
  GaugeWidget* gauge = window->ui().CGauge_fwu;
  Update(Write("fw.bin", std::string(4096, '\x5A')));
  ASSERT_EQ(dialogs.boxes,
            std::vector<std::string>{"Firmware programmed successfully.\n Unplug and replug USB cable."});
  EXPECT_EQ(gauge->Percent(), 100);
  EXPECT_EQ(gauge->ForeColor(), QColor(0, 128, 0));
  EXPECT_EQ(gauge->BackColor(), QColor(Qt::white));

  Update(work + "/none.bin");
  EXPECT_EQ(gauge->ForeColor(), QColor(Qt::red));
  EXPECT_EQ(gauge->BackColor(), QColor(Qt::yellow));
}

}  // namespace
}  // namespace kelvo::app::test
