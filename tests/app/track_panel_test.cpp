// The Track view's panel in the service view: a log opened (of any length) or
// downloaded shows as a track with its statistics, the grid's selection is
// marked on it, and a click on it selects the nearest row.
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableView>

#include "app/control_state.h"
#include "app/track_view.h"
#include "app_fixture.h"
#include "track_view_fixture.h"
#include "trackdata/point_grid.h"

namespace kelvo::app::test {
namespace {

TEST_F(TrackViewTest, AnOpenedLogShowsAsATrackThatFollowsTheGrid) {
  Open();
  EXPECT_TRUE(view->isVisible());
  EXPECT_FALSE(view->HasRecords());
  // Four fixes 100 m apart going east, with a record without fix among them.
  const std::string path = WriteLog("ride.sbp", {Record(0, 70000000), Record(10, 70012700),
                                                 Record(15, 70019000, 0), Record(20, 70025400),
                                                 Record(30, 70038100)});
  OpenLog(path);
  EXPECT_EQ(grid->model()->rowCount(), 5);
  EXPECT_EQ(S(window->ui().Edit_StringGrid->text()), path);
  ASSERT_TRUE(view->HasRecords());
  EXPECT_EQ(view->Stats().used, 4u);
  EXPECT_EQ(view->Stats().noFix, 1u);
  const std::string stats = StatsText();
  for (const char* part : {"Points", "5 (4 used)", "1: 1 without fix", "0.30 km", "200 to 203 m", "120 to 120 bpm"})
    EXPECT_NE(stats.find(part), std::string::npos) << part << " in " << stats;
  const TrackPicture* picture = view->Picture();
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->Width(), view->width());
  EXPECT_EQ(picture->Profiles().size(), 3u);  // altitude, speed, heart rate

  // The grid's selection is marked; a click on the track selects the row
  // of the nearest fix, and with it the map link.
  grid->setCurrentIndex(grid->model()->index(3, 1));
  EXPECT_EQ(view->SelectedRecord(), 3u);
  ClickView(*picture->TrackPointOf(1));
  EXPECT_EQ(grid->currentIndex().row(), 1);
  EXPECT_EQ(view->SelectedRecord(), 1u);
  EXPECT_EQ(window->session().pointGrid.SelectedPointRow, 2u);
  // The record without fix is never chosen: a click where it would lie
  // selects a used neighbour.
  ClickView(picture->Project(450000000, 70019000));
  EXPECT_TRUE(grid->currentIndex().row() == 1 || grid->currentIndex().row() == 3)
      << grid->currentIndex().row();

  // A smaller window: the picture is laid out again for the new size.
  const int before = view->width();
  window->resize(1650, 850);
  Spin(20);
  view->repaint();
  ASSERT_NE(view->width(), before);
  ASSERT_NE(view->Picture(), nullptr);
  EXPECT_EQ(view->Picture()->Width(), view->width());
  EXPECT_EQ(view->Picture()->Height(), view->height());
  // Too narrow for a picture, the view asks for room instead of cramming it.
  window->resize(window->minimumSize());
  Spin(20);
  view->repaint();
  ASSERT_LT(view->width(), 180);
  EXPECT_EQ(view->Picture(), nullptr);
}

TEST_F(TrackViewTest, ADownloadShowsAsATrackOnceItHasEnded) {
  AddPort(6);
  device = std::make_unique<kelvo::test::InProcessSim>(std::vector<std::string>{"--points", "3000"}, "COM6");
  ASSERT_TRUE(device->ok()) << device->error();
  Open(&device->clock, &device->serial);
  window->ui().ComboBox_COM->setEditText(QStringLiteral("COM  6"));
  ClickAndWait(*window, window->ui().BitBtn_connect);
  ASSERT_EQ(window->session().connection.connected, 1);
  window->ui().Edit_Filename->setText(Q(home->path() + "/day.sbp"));
  ClickAndWait(*window, window->ui().Button_downloadlog);
  ASSERT_EQ(S(window->ui().Edit_StringGrid->text()), home->path() + "/day.sbp");
  for (int i = 0; i < 50 && !view->HasRecords(); ++i) Spin(20);
  ASSERT_TRUE(view->HasRecords());
  EXPECT_EQ(view->Stats().points, 3000u);
  EXPECT_EQ(view->Stats().used, 3000u);
  EXPECT_GT(view->Stats().distanceM, 1000.0);
  EXPECT_NE(StatsText().find("3000 (3000 used)"), std::string::npos) << StatsText();
  view->repaint();
  ASSERT_NE(view->Picture(), nullptr);
  EXPECT_EQ(view->Picture()->Profiles().size(), 3u);
}

// "Open log..." reads a log of any length, in pieces: a log over 8 MB fills
// the grid and the figures to its last record. A part of a record at its
// end is ignored, as everywhere, with the same warning in the memo.
TEST_F(TrackViewTest, ALogOverEightMegabytesOpensWholeAndAPartRecordIsWarnedOf) {
  Open();
  const uint32_t count = 300000;  // 9.6 MB
  const std::string path = home->path() + "/long.sbp";
  {
    std::ofstream out(path, std::ios::binary);
    for (uint32_t i = 0; i < count; ++i) {
      std::vector<uint8_t> r = Record(0, static_cast<int32_t>(70000000 + i * 10));
      // One a second from 2024-05-29 00:00:00 UTC.
      unsigned day = 29 + i / 86400, month = 5;
      if (day > 31) {
        day -= 31;
        month = 6;
      }
      const unsigned second = i % 86400;
      const uint32_t utc = PackDateTime(24, month, day, second / 3600, second / 60 % 60, second % 60);
      for (int k = 0; k < 4; ++k) r[4 + k] = static_cast<uint8_t>(utc >> (8 * k));
      out.write(reinterpret_cast<const char*>(r.data()), 32);
    }
    out.write("part", 4);
  }
  OpenLog(path);
  EXPECT_TRUE(dialogs.boxes.empty());
  EXPECT_EQ(grid->model()->rowCount(), static_cast<int>(count));
  EXPECT_EQ(window->session().pointGrid.PointRowCounter, count);
  ASSERT_TRUE(view->HasRecords());
  EXPECT_EQ(view->Stats().points, count);
  EXPECT_EQ(view->Stats().used, count);
  EXPECT_NE(StatsText().find("2024-06-01 11:19:59 UTC"), std::string::npos) << StatsText();
  EXPECT_TRUE(Contains(MemoLines(*window, &Ui::TForm1::Memo_MP),
                       "Warning: " + path + " ends in 4 bytes that make no whole record; they were ignored"));
}

}  // namespace
}  // namespace kelvo::app::test
