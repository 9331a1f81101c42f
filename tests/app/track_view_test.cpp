// The Track view beside the grid in the service view: a log without a fix
// says so, a new log replaces the old, and the statistics are never cut off.
#include <QLabel>
#include <QMouseEvent>
#include <QTextDocument>
#include <QTextOption>

#include "app/control_state.h"
#include "app/track_view.h"
#include "app_fixture.h"
#include "track_view_fixture.h"
#include "inproc_sim.h"
#include "trackdata/point_grid.h"
#include "trackdata/track_stats_text.h"

namespace kelvo::app::test {
namespace {

TEST_F(TrackViewTest, ALogWithoutAFixSaysSoAndANewLogReplacesTheOld) {
  Open();
  OpenLog(WriteLog("ride.sbp", {Record(0, 70000000), Record(10, 70012700)}));
  ASSERT_TRUE(view->Stats().HasPosition());
  OpenLog(WriteLog("indoor.sbp", {Record(0, 70000000, 0), Record(10, 70012700, 0), Record(20, 0, 0)}));
  EXPECT_EQ(grid->model()->rowCount(), 3);
  EXPECT_FALSE(view->Stats().HasPosition());
  ASSERT_NE(view->Picture(), nullptr);
  EXPECT_FALSE(view->Picture()->HasPosition());
  EXPECT_NE(StatsText().find(kNoPositionText), std::string::npos) << StatsText();
  EXPECT_NE(StatsText().find("3: 3 without fix"), std::string::npos) << StatsText();
  // Cancelling the dialog changes nothing.
  ClickAndWait(*window, open);
  EXPECT_EQ(grid->model()->rowCount(), 3);
  EXPECT_TRUE(dialogs.boxes.empty());
  // A file that cannot be read: a box, and the grid as it was.
  OpenLog(home->path() + "/missing.sbp");
  ASSERT_EQ(dialogs.boxes.size(), 1u);
  EXPECT_EQ(dialogs.boxes[0], home->path() + "/missing.sbp cannot be opened");
  EXPECT_EQ(grid->model()->rowCount(), 3);
}

// However narrow the service view, the statistics keep every figure whole
// and clear of the pages: a date or a coordinate is never cut at an edge.
TEST_F(TrackViewTest, TheStatisticsAreNeverCutOffInANarrowWindow) {
  Open();
  OpenLog(WriteLog("ride.sbp", {Record(0, 70000000), Record(10, 70012700), Record(20, 70025400)}));
  QWidget* pages = window->ui().PageControl;
  for (const QSize size : {window->minimumSize(), QSize(1300, 860), QSize(1800, 950)}) {
    window->resize(size);
    Spin(20);
    const std::string where = "in a window " + std::to_string(size.width()) + " wide";
    // The text laid out at the label's width, wrapped between words as a
    // label wraps: wider than the label, its right side would be cut off.
    const int width = stats->contentsRect().width();
    QTextDocument text;
    text.setDefaultFont(stats->font());
    text.setDocumentMargin(0);
    QTextOption wrap;
    wrap.setWrapMode(QTextOption::WordWrap);
    text.setDefaultTextOption(wrap);
    text.setHtml(stats->text());
    text.setTextWidth(width);
    EXPECT_LE(text.size().width(), width) << where;
    for (const char* part : {"2024-05-29", "45.00000", "7.00254", "Moving time"})
      EXPECT_TRUE(text.toPlainText().contains(QString::fromUtf8(part))) << part << " " << where;
    const QRect shown(stats->mapTo(window.get(), QPoint(0, 0)), stats->size());
    const QRect pagesAt(pages->mapTo(window.get(), QPoint(0, 0)), pages->size());
    EXPECT_FALSE(shown.intersects(pagesAt)) << where;
    EXPECT_LE(shown.right(), window->width()) << where;
  }
  // With room enough, names and figures stand side by side again.
  EXPECT_TRUE(stats->text().contains(QStringLiteral("<table"))) << stats->text().toStdString();
}

}  // namespace
}  // namespace kelvo::app::test
