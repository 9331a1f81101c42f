// StringGrid1 as a view over the point grid: in the service view degrees and
// metres, each cell's tooltip the device's value.

#include "app/point_grid_model.h"
#include "grid_fixture.h"
#include "track_fixtures.h"
#include "trackdata/point_grid.h"

namespace kelvo::app::test {
namespace {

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
