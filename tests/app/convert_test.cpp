// The window's Convert through the real GPSBabel: the four files land in the
// current directory and the window reports the outcome they show.
#include <QAbstractButton>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "app/control_state.h"
#include "app_fixture.h"
#include "track_fixtures.h"

namespace kelvo::app::test {
namespace {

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

}  // namespace
}  // namespace kelvo::app::test
