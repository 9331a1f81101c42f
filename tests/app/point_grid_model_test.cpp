// StringGrid1 in the window: clicks on its cells and the map link they build.
#include <QMouseEvent>
#include <QTableView>

#include <array>

#include "app/control_state.h"
#include "app/point_grid_model.h"
#include "app_fixture.h"
#include "track_fixtures.h"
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
    grid = window->ui().StringGrid1;
    SetEnabled(*grid, true);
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

// The service view shows the position in degrees and the altitude in
// metres, each cell's tooltip the device's value; the panel view and the map
// link keep the device's values.
TEST_F(GridTest, ServiceViewShowsDegreesAndMetresWithTheDevicesValuesAtHand) {
  struct Point {
    int32_t lat, lon, alt;
    const char *latText, *lonText, *altText;
  };
  const Point points[] = {
      {473779227, 85417385, 40725, "47.3779227", "8.5417385", "407.25"},
      {-5, 25, -305, "-0.0000005", "0.0000025", "-3.05"},
      {0, -1800000000, 7, "0.0000000", "-180.0000000", "0.07"},
      {-337000000, 1512000000, -40, "-33.7000000", "151.2000000", "-0.40"},
  };
  std::vector<uint8_t> records;
  for (const Point& p : points) {
    kelvo::test::RecordFields f;
    f.lat = p.lat;
    f.lon = p.lon;
    f.alt = p.alt;
    kelvo::test::AddRecord(records, f);
  }
  PointGrid& grid = window->session().pointGrid;
  grid.FillPointGrid(nullptr, 5);  // the fifth row stays empty
  grid.FillPointGrid(records.data(), 4);
  QAbstractItemModel* model = this->grid->model();
  auto text = [model](int row, int column, int role = Qt::DisplayRole) {
    return model->index(row, column).data(role).toString().toStdString();
  };
  auto heading = [model](int column) { return model->headerData(column, Qt::Horizontal).toString().toStdString(); };

  for (const bool service : {false, true, false}) {
    SCOPED_TRACE(service ? "service view" : "panel view");
    window->SetServiceView(service);
    EXPECT_EQ(heading(6), service ? "Lat (deg)" : "Lat");
    EXPECT_EQ(heading(7), service ? "Lon (deg)" : "Lon");
    EXPECT_EQ(heading(8), service ? "Alt (m)" : "Alt");
    for (int row = 0; row < 4; ++row) {
      const Point& p = points[row];
      EXPECT_EQ(text(row, 6), service ? p.latText : std::to_string(p.lat));
      EXPECT_EQ(text(row, 7), service ? p.lonText : std::to_string(p.lon));
      EXPECT_EQ(text(row, 8), service ? p.altText : std::to_string(p.alt));
      if (service) {
        EXPECT_NE(text(row, 6, Qt::ToolTipRole).find("Lat as the device gives it: " + std::to_string(p.lat) + " (1e-7 degree)"),
                  std::string::npos);
        EXPECT_NE(text(row, 8, Qt::ToolTipRole).find("Alt as the device gives it: " + std::to_string(p.alt) + " (centimetres)"),
                  std::string::npos);
      } else {
        EXPECT_EQ(text(row, 6, Qt::ToolTipRole), "");
      }
      EXPECT_EQ(text(row, 9), "0.00");  // the other columns as they were
    }
    for (int column : {6, 7, 8}) EXPECT_EQ(text(4, column), "") << column;
    // The map link is built from the device's values in either view.
    ClickCell(2, 4);
    EXPECT_EQ(grid.MapLinkUrl, MapLinkFor(grid.MapServiceBase(), -5, 25));
    ClickCell(4, 6);
    EXPECT_EQ(grid.MapLinkUrl, MapLinkFor(grid.MapServiceBase(), -337000000, 1512000000));
  }
  // A text that is no whole number is shown as it is.
  EXPECT_EQ(DegreesText("12a").toStdString(), "12a");
  EXPECT_EQ(MetresText("").toStdString(), "");
}

}  // namespace
}  // namespace kelvo::app::test
