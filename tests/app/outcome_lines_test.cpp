// What the window says an operation did: its last line in the message memo
// and the status bar tell how it ended as it ended, every file written is
// named by its full path, and the status bar says what is true now.
#include <QTest>
#include <QPushButton>

#include <algorithm>

#include "app_fixture.h"
#include "outcome_lines_fixture.h"
#include "window_views_fixture.h"
#include "inproc_sim.h"
#include "sim_harness.h"

namespace kelvo::app::test {
namespace {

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

std::string NameOf(const QWidget* w) { return w != nullptr ? S(w->objectName()) : std::string("nothing"); }

// Each file the window writes is named by its full path in the memo; in
// the service view the status bar says what the last operation did (the
// files it wrote, or how it ended) instead of a step an earlier operation
// left there.
TEST_F(WindowViewsTest, WrittenFilesAreNamedAndTheStatusBarSaysWhatLastHappened) {
  const std::string dir = std::filesystem::canonical(home->path()).string();
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir);  // the track image and RMC files go here
  OpenWithDevice(8, {"--points", "40", "--trk-random", "7"});
  window->SetServiceView(true);
  Connect(8);
  ASSERT_EQ(window->session().connection.connected, 1);
  ui().Edit_Filename->setText(Q(dir + "/ride.sbp"));
  ui().CheckBox_native_writer->setChecked(true);

  // The window names files by their full paths, as the system writes them.
  const std::string sep(1, static_cast<char>(std::filesystem::path::preferred_separator));
  struct Step {
    QPushButton* Ui_TForm1::*button;
    std::vector<bool> answers;
    std::vector<std::string> written;  // the memo's "Wrote" lines
    std::string status;
  };
  const std::string rmc[] = {dir + sep + "TRK_0_RMC.TXT", dir + sep + "TRK_1_RMC.TXT", dir + sep + "TRK_2_RMC.TXT",
                             dir + sep + "TRK_3_RMC.TXT"};
  const std::string converted[] = {dir + sep + "ride.NMEA", dir + sep + "ride.plt", dir + sep + "ride.gpx", dir + sep + "ride.kml"};
  const Step steps[] = {
      {&Ui::TForm1::Button_downloadlog, {}, {"Wrote " + dir + sep + "ride.sbp (1280 bytes)"},
       "Download Data: wrote " + dir + sep + "ride.sbp"},
      {&Ui::TForm1::TRK_Download, {}, {"Wrote " + dir + sep + "Drimo_TRK_64KB.bin (65536 bytes)"},
       "TRK_Download: wrote " + dir + sep + "Drimo_TRK_64KB.bin"},
      {&Ui::TForm1::Button_TRK_TO_RMC, {},
       {"Wrote " + rmc[0], "Wrote " + rmc[1], "Wrote " + rmc[2], "Wrote " + rmc[3]},
       "TRK to RMC: wrote " + rmc[0] + ", " + rmc[1] + ", " + rmc[2] + ", " + rmc[3]},
      {&Ui::TForm1::BitBtn_MapView, {},
       {"Wrote " + converted[0], "Wrote " + converted[1], "Wrote " + converted[2], "Wrote " + converted[3]},
       "Convert: wrote " + converted[0] + ", " + converted[1] + ", " + converted[2] + ", " + converted[3]},
      {&Ui::TForm1::Button_clearlog, {false}, {}, "Clear Data: cancelled (not confirmed)"},
  };
  for (const Step& step : steps) {
    QPushButton* button = ui().*step.button;
    SCOPED_TRACE(NameOf(button));
    dialogs.answers.assign(step.answers.begin(), step.answers.end());
    const size_t seen = MemoLines(*window, &Ui::TForm1::Memo_MP).size();
    Click(button);
    const std::vector<std::string> lines = MemoLines(*window, &Ui::TForm1::Memo_MP);
    std::vector<std::string> wrote;
    for (size_t i = seen; i < lines.size(); ++i) {
      if (lines[i].rfind("Wrote ", 0) == 0) wrote.push_back(lines[i]);
    }
    EXPECT_EQ(wrote, step.written);
    for (const std::string& line : wrote) {
      const std::string path = line.substr(6, line.find(" (") == std::string::npos ? std::string::npos : line.find(" (") - 6);
      EXPECT_TRUE(std::filesystem::is_regular_file(path)) << path;
    }
    EXPECT_EQ(Status(), step.status);
  }
  window.reset();
  std::filesystem::current_path(before);
}

}  // namespace
}  // namespace kelvo::app::test
