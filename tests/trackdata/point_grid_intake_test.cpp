// The grid intake handed a block with no records.
#include <gtest/gtest.h>

#include "track_fixtures.h"
#include "trackdata/point_grid.h"

namespace kelvo {
namespace {

using test::RecordFields;

// An empty block adds nothing: no row, no byte to cum, no change reported;
// on a grid that has never held a record it touches no storage either (a
// sanitizer build catches a copy into the grid's empty storage).
TEST(PointGridIntake, EmptyBlockAddsNothing) {
  const std::vector<uint8_t> two = test::Records({RecordFields{.lat = 1}, RecordFields{.lat = 2}});
  PointGrid grid;
  int changes = 0;
  grid.SetObserver([&](const PointGridChange&) { ++changes; });

  EXPECT_EQ(grid.FillPointGrid(two.data(), 0), 0u);
  EXPECT_EQ(grid.cum, 0u);
  EXPECT_EQ(grid.RowCount(), 1u);
  EXPECT_FALSE(grid.RowFilled(1));
  EXPECT_EQ(changes, 0);

  grid.FillPointGrid(nullptr, 0);  // a reset for no points
  EXPECT_EQ(grid.FillPointGrid(two.data(), 0), 0u);
  EXPECT_EQ(grid.RowCount(), 1u);

  grid.FillPointGrid(nullptr, 2);
  ASSERT_EQ(grid.FillPointGrid(two.data(), 2), 2u);
  const uint32_t cum = grid.cum;
  changes = 0;
  EXPECT_EQ(grid.FillPointGrid(two.data() + 32, 0), 2u);
  EXPECT_EQ(grid.cum, cum);
  EXPECT_EQ(grid.PointRowCounter, 2u);
  EXPECT_EQ(grid.RowCount(), 3u);
  EXPECT_EQ(changes, 0);
}

}  // namespace
}  // namespace kelvo
