// The fourteen texts of a record's row.
#include <gtest/gtest.h>

#include "track_fixtures.h"
#include "trackdata/point_columns.h"

namespace kelvo {
namespace {

using test::RecordFields;

// Packs f into one 32-byte record and formats that as a row. SbpRecord reads the bytes in place,
// so the vector has to live until the texts are made; the returned strings own their characters
// and outlast it.
std::array<std::string, kPointColumnCount> Row(const RecordFields& f, uint32_t row = 1) {
  const std::vector<uint8_t> bytes = test::Records({f});
  return PointColumnTexts(SbpRecord(bytes.data()), row);
}

TEST(PointColumns, HeadersAndEveryCell) {
  EXPECT_EQ(kPointColumnHeaders[0], "VUD-U2");
  EXPECT_EQ(kPointColumnHeaders[5], "SVID List");
  EXPECT_EQ(kPointColumnHeaders[11], "Climb Rate");
  EXPECT_EQ(kPointColumnHeaders[13], "BPM");
  const auto cells = Row({.hdop = 7, .svidCount = 9, .msec = 200, .utc = PackDateTime(12, 3, 5, 12, 34, 56),
                          .svidList = 0x1F, .lat = -5, .lon = 25, .alt = -150, .sog = 100, .cog = 12345,
                          .climbRate = -3, .flags = 0x08, .bpm = 72},
                         3);
  // hdop counts fifths, so 7 reads 1.4, padded to four characters. sog is in cm/s: 100 * 36 *
  // KnotFactor = 1.94 knots. cog is in hundredths of a degree; latitude, longitude and altitude
  // stay as stored.
  const std::array<std::string, kPointColumnCount> expected = {
      "3", " 1.4", "9", "200", "2012-03-05 12:34:56", "0000001fh", "-5", "25", "-150", "1.94", "123.45", "-3",
      "08h", "72"};
  EXPECT_EQ(cells, expected);
}

TEST(PointColumns, TimeClampAndStoredValues) {
  // Second 61 shows a fixed time whatever the date; hour 25 shows as stored.
  EXPECT_EQ(Row({.utc = PackDateTime(13, 7, 9, 10, 11, 61)})[4], "2008-01-01 00:00:00");
  EXPECT_EQ(Row({.utc = PackDateTime(13, 7, 9, 25, 11, 10)})[4], "2013-07-09 25:11:10");
  // All 0xFF: second 63, so clamped; the rest as raw values.
  std::vector<uint8_t> ff(32, 0xFF);
  // The largest 32-bit row number would print as -1 if the row were handled as signed. The cells
  // below separate the field types the same way: msec reads 65535, lat reads -1.
  const auto cells = PointColumnTexts(SbpRecord(ff.data()), 4294967295u);
  EXPECT_EQ(cells[0], "4294967295");
  EXPECT_EQ(cells[1], "51.0");
  EXPECT_EQ(cells[3], "65535");
  EXPECT_EQ(cells[4], "2008-01-01 00:00:00");
  EXPECT_EQ(cells[5], "ffffffffh");
  EXPECT_EQ(cells[6], "-1");
  EXPECT_EQ(cells[9], "1273.92");
  EXPECT_EQ(cells[10], "655.35");
  EXPECT_EQ(cells[11], "-1");
  EXPECT_EQ(cells[12], "ffh");
  EXPECT_EQ(cells[13], "255");
}

}  // namespace
}  // namespace kelvo
