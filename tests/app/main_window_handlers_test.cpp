// Golden transcripts of the window's operations on the in-process device:
// what one button's click showed (WindowTranscript: the events in order,
// the port memo's lines, the widgets changed by the end), for the
// operation's success, for a device that does not answer and for its main
// failure. KELVO_UPDATE_GOLDEN=1 rewrites the files in tests/golden/window.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <unistd.h>

#include "app_fixture.h"
#include "platform/desktop_programs.h"
#include "golden.h"
#include "inproc_sim.h"
#include "scratch_dir.h"
#include "window_transcript.h"
#include "app/control_state.h"
#include "ui_main_window.h"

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

}  // namespace
}  // namespace kelvo::app::test
