// StringGrid1 in the window: clicks on its cells and the map link they build.
#include <QMouseEvent>
#include <QTableView>

#include <array>

#include "app_fixture.h"
#include "trackdata/point_grid.h"

namespace kelvo::app::test {
namespace {

// A record with only its latitude and longitude (1e-7 degree) set.
std::array<uint8_t, 32> PointAt(int32_t lat, int32_t lon) {
  std::array<uint8_t, 32> r{};
  for (int i = 0; i < 4; ++i) {
    r[12 + i] = static_cast<uint8_t>(static_cast<uint32_t>(lat) >> (8 * i));
    r[16 + i] = static_cast<uint8_t>(static_cast<uint32_t>(lon) >> (8 * i));
  }
  return r;
}

class GridTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    window = MakeWindow();
    window->show();
    window->session().connection.SetPagesEnabled(true);
    window->form().SetEnabled("StringGrid1", true);
    grid = window->form().As<QTableView>("StringGrid1");
  }
  void TearDown() override {
    window.reset();
    WindowTest::TearDown();
  }
  // A mouse click on a cell (row 1 is the first point), sent to the grid
  // itself: it lies beneath the firmware panel.
  void ClickCell(int row, int column) {
    const QPointF at = grid->visualRect(grid->model()->index(row - 1, column)).center();
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      QMouseEvent event(type, at, grid->viewport()->mapToGlobal(at), Qt::LeftButton,
                        type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
      QApplication::sendEvent(grid->viewport(), &event);
    }
  }

  std::unique_ptr<TForm1> window;
  QTableView* grid = nullptr;
};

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

}  // namespace
}  // namespace kelvo::app::test
