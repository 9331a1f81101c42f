// The point grid model: reset and add, the byte sum, cells on demand, the
// selection and the map link; and a block with no records.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "track_fixtures.h"
#include "trackdata/point_grid.h"
#include "trackdata/sbp_record.h"

namespace kelvo {
namespace {

using Record = std::array<uint8_t, 32>;

// Builds one 32-byte record with multi-byte fields written low byte first. Altitude and climb rate
// are fixed at -250 and -3 and heart rate at 72, so the tests can expect those texts without
// passing them in.
Record MakeRecord(uint8_t hdop, uint8_t svids, uint16_t msec, uint32_t utc, uint32_t svidList,
                  int32_t lat, int32_t lon, uint16_t sog, uint16_t cog, uint8_t flags) {
  Record r{};
  // Writes the low n bytes of v from offset at. Negative values are cast to unsigned first, so the
  // shifts move plain two's complement bits: -250 becomes 06 FF FF FF.
  auto put = [&](size_t at, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) r[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  r[0] = hdop;
  r[1] = svids;
  put(2, msec, 2);
  put(4, utc, 4);
  put(8, svidList, 4);
  put(12, static_cast<uint32_t>(lat), 4);
  put(16, static_cast<uint32_t>(lon), 4);
  put(20, static_cast<uint32_t>(-250), 4);
  put(24, sog, 2);
  put(26, cog, 2);
  put(28, static_cast<uint16_t>(-3), 2);
  r[30] = flags;
  r[31] = 72;
  return r;
}

// Lays the records end to end with no padding, so record i starts at byte 32 * i, the layout
// FillPointGrid is handed together with a record count.
std::vector<uint8_t> Join(std::initializer_list<Record> records) {
  std::vector<uint8_t> out;
  for (const Record& r : records) out.insert(out.end(), r.begin(), r.end());
  return out;
}

// Stands in for the desktop: it keeps the addresses it was asked to open, so a test can tell which
// link a double click sent and how often.
class RecordingOpener : public DesktopOpener {
 public:
  bool OpenUrl(const std::string& url) override {
    urls.push_back(url);
    return true;
  }
  bool OpenFile(const std::string&) override { return false; }
  std::vector<std::string> urls;
};

TEST(PointGridTest, ResetPreparesHeadersAndAddsFillRowsInOrder) {
  PointGrid grid;
  std::vector<PointGridChange> changes;
  grid.SetObserver([&](const PointGridChange& c) { changes.push_back(c); });
  // A nonzero sum beforehand shows that the reset clears it; on a new grid a zero would prove
  // nothing.
  grid.cum = 77;
  // A null block means reset, and the count then says how many points to prepare for. Three points
  // give four rows, because row 0 holds the headers.
  EXPECT_EQ(grid.FillPointGrid(nullptr, 3), 0u);
  EXPECT_EQ(grid.ColCount(), 15);
  EXPECT_EQ(grid.RowCount(), 4u);
  EXPECT_EQ(grid.cum, 0u);
  const char* headers[] = {"VUD-U2", "HDOP", "SVID#",      "Msec",  "UTC", "SVID List", "Lat",
                           "Lon",    "Alt",  "SOG", "COG", "Climb Rate", "Flags", "BPM"};
  for (int c = 0; c < 14; ++c) EXPECT_EQ(grid.Cell(c, 0), headers[c]);
  // There are 15 columns but 14 headers; the last column stays blank in the header and, further
  // down, in a filled row.
  EXPECT_EQ(grid.Cell(14, 0), "");
  EXPECT_EQ(grid.Cell(6, 1), "");

  // Record a carries a different value in nearly every field, so a swapped column shows. Record b
  // has a negative latitude and is used twice, as row 2 and again as row 3.
  const Record a = MakeRecord(7, 9, 200, PackDateTime(24, 5, 29, 10, 15, 30), 0x1F, 1, 2, 100, 12345, 0x08);
  const Record b = MakeRecord(10, 4, 0, PackDateTime(24, 5, 29, 10, 15, 31), 0, -5, 25, 0, 0, 0);
  const auto two = Join({a, b});
  EXPECT_EQ(grid.FillPointGrid(two.data(), 2), 2u);
  const auto one = Join({b});
  // The return value is the running number of points since the reset, not the size of this block:
  // two rows were there, one is added, so 3.
  EXPECT_EQ(grid.FillPointGrid(one.data(), 1), 3u);
  EXPECT_EQ(grid.PointRowCounter, 3u);
  for (uint32_t row = 1; row <= 3; ++row) EXPECT_EQ(grid.Cell(0, row), std::to_string(row));

  // Latitude, longitude and altitude appear as the raw integers, while other columns are
  // converted: HDOP 7 is 7 / 5 = 1.4, speed 100 cm/s is 1.94 knots, course 12345 is 123.45
  // degrees. The satellite list and flags are hexadecimal with an h behind.
  const std::vector<std::string> rowOne = {"1",     " 1.4",  "9",          "200", "2024-05-29 10:15:30",
                                           "0000001fh", "1",  "2",          "-250", "1.94",
                                           "123.45", "-3", "08h", "72"};
  for (int c = 0; c < 14; ++c) EXPECT_EQ(grid.Cell(c, 1), rowOne[static_cast<size_t>(c)]) << c;
  EXPECT_EQ(grid.Cell(14, 1), "");
  EXPECT_EQ(grid.Cell(6, 3), "-5");
  EXPECT_EQ(grid.Cell(7, 3), "25");
  EXPECT_EQ(grid.Cell(0, 4), "");  // outside the grid

  // The expected sum runs over both blocks, so cum has to carry on from one fill to the next and
  // start again only at a reset.
  uint32_t sum = 0;
  for (uint8_t x : two) sum += x;
  for (uint8_t x : one) sum += x;
  EXPECT_EQ(grid.cum, sum);

  // One change per call: the reset, then one for each block. The last names row 3 and a count of
  // 1, so an observer can redraw just the new rows.
  ASSERT_EQ(changes.size(), 3u);
  EXPECT_EQ(changes[0].kind, PointGridChange::Kind::Reset);
  EXPECT_EQ(changes[0].rowCount, 4u);
  EXPECT_EQ(changes[2].kind, PointGridChange::Kind::RowsFilled);
  EXPECT_EQ(changes[2].firstRow, 3u);
  EXPECT_EQ(changes[2].rowCount, 1u);
}

TEST(PointGridTest, AllOnesRecordAndClampedTimes) {
  PointGrid grid;
  grid.FillPointGrid(nullptr, 3);
  Record ones;
  ones.fill(0xFF);
  // The seconds field holds 61, which is no time of day; the row then shows the start of 2008
  // instead. Hour 25 in the next record is not replaced but printed as it stands.
  const Record late = MakeRecord(0, 0, 0, PackDateTime(30, 12, 31, 23, 59, 61), 0, 0, 0, 0, 0, 0);
  const Record hour25 = MakeRecord(0, 0, 0, PackDateTime(24, 1, 2, 25, 0, 10), 0, 0, 0, 0, 0, 0);
  const auto bytes = Join({ones});
  grid.FillPointGrid(bytes.data(), 1);
  // Checked before the second block is added, while the sum holds the one record alone: 32 bytes
  // of 255 make 8160.
  EXPECT_EQ(grid.cum, 8160u);
  const auto rest = Join({late, hour25});
  grid.FillPointGrid(rest.data(), 2);
  EXPECT_EQ(grid.Cell(4, 1), "2008-01-01 00:00:00");
  EXPECT_EQ(grid.Cell(4, 2), "2008-01-01 00:00:00");
  EXPECT_EQ(grid.Cell(4, 3), "2024-01-02 25:00:10");
}

TEST(PointGridTest, ResetKeepsEarlierRowsUntilOverwrittenAndGrowsForExtraRecords) {
  PointGrid grid;
  grid.FillPointGrid(nullptr, 3);
  const auto three = Join({MakeRecord(0, 0, 0, 0, 0, 10, 11, 0, 0, 0), MakeRecord(0, 0, 0, 0, 0, 20, 21, 0, 0, 0),
                           MakeRecord(0, 0, 0, 0, 0, 30, 31, 0, 0, 0)});
  grid.FillPointGrid(three.data(), 3);
  // The larger reset makes six rows but leaves the stored points alone, so rows 1 to 3 still show
  // the first block and row 4, never filled, is blank.
  grid.FillPointGrid(nullptr, 5);
  EXPECT_EQ(grid.RowCount(), 6u);
  EXPECT_EQ(grid.Cell(6, 2), "20");  // an earlier download's point until replaced
  EXPECT_EQ(grid.Cell(6, 4), "");
  const auto one = Join({MakeRecord(0, 0, 0, 0, 0, 99, 98, 0, 0, 0)});
  // After a reset, filling starts again at row 1. This single record replaces 10 with 99 there and
  // leaves row 2 as it was.
  grid.FillPointGrid(one.data(), 1);
  EXPECT_EQ(grid.Cell(6, 1), "99");
  EXPECT_EQ(grid.Cell(6, 2), "20");

  // More records than prepared for still become rows.
  grid.FillPointGrid(nullptr, 1);
  // The grid was prepared for one point, two rows in all; three records make it grow to four rows
  // rather than drop two of them.
  grid.FillPointGrid(three.data(), 3);
  EXPECT_EQ(grid.RowCount(), 4u);
  EXPECT_EQ(grid.Cell(6, 3), "30");
}

TEST(PointGridTest, MapLinkFromLatLonCells) {
  struct Case {
    int32_t lat, lon;
    const char* q;
  };
  // Raw values count ten-millionths of a degree, so 515012345 is 51.5012345. The first case needs
  // its minus sign kept although the whole degrees are 0, and the last reaches the ends of both
  // ranges.
  const Case cases[] = {{-5, 25, "-0.0000005,0.0000025"},
                        {0, 0, "0.0000000,0.0000000"},
                        {515012345, -1234567, "51.5012345,-0.1234567"},
                        {-900000000, 1800000000, "-90.0000000,180.0000000"}};
  for (const Case& c : cases) {
    EXPECT_EQ(MapLinkFor(kDefaultMapServiceBase, c.lat, c.lon),
              std::string("https://maps.google.com/maps?q=") + c.q + "&spn=0.05636,0.011996&t=k  ");
  }
}

TEST(PointGridTest, SelectionAndDoubleClick) {
  PointGrid grid;
  RecordingOpener opener;
  bool canSelect = true;
  grid.StringGrid1DblClick(opener);  // nothing selected yet
  EXPECT_TRUE(opener.urls.empty());

  grid.FillPointGrid(nullptr, 3);
  const auto recs = Join({MakeRecord(0, 0, 0, 0, 0, -5, 25, 0, 0, 0)});
  grid.FillPointGrid(recs.data(), 1);
  // The arguments are column, then row. Row 2 was prepared but holds no point, so the selection
  // moves there while the link stays empty and a double click opens nothing.
  grid.StringGrid1SelectCell(2, 2, canSelect);  // an empty row first: no link
  EXPECT_EQ(grid.SelectedPointRow, 2u);
  EXPECT_TRUE(grid.MapLinkUrl.empty());
  grid.StringGrid1DblClick(opener);
  EXPECT_TRUE(opener.urls.empty());

  grid.StringGrid1SelectCell(3, 1, canSelect);
  const std::string link = "https://maps.google.com/maps?q=-0.0000005,0.0000025&spn=0.05636,0.011996&t=k  ";
  EXPECT_EQ(grid.MapLinkUrl, link);
  grid.StringGrid1SelectCell(0, 3, canSelect);  // still empty: the link stays
  EXPECT_EQ(grid.SelectedPointRow, 3u);
  // The click opens the stored link, which is still that of row 1, although row 3 is now selected.
  grid.StringGrid1DblClick(opener);
  EXPECT_EQ(opener.urls, std::vector<std::string>{link});

  // With the header row selected a double click opens nothing, even though a link is stored: the
  // count of opened addresses stays at 1.
  grid.StringGrid1SelectCell(0, 0, canSelect);  // the header row
  grid.StringGrid1DblClick(opener);
  EXPECT_EQ(opener.urls.size(), 1u);
  EXPECT_TRUE(canSelect);

  // A reset keeps the selection and the link.
  grid.FillPointGrid(nullptr, 10);
  EXPECT_EQ(grid.MapLinkUrl, link);
}

TEST(PointGridTest, MapServiceBaseTakesOnlyWebAddresses) {
  PointGrid grid;
  EXPECT_EQ(grid.MapServiceBase(), "https://maps.google.com");
  // Refused are other schemes, a missing scheme, a blank inside, a query part and the empty
  // string. A refusal returns false and keeps the base that was set before.
  for (const char* bad : {"file:///etc", "javascript:alert(1)", "maps.example.org", "https://a b",
                          "https://x.org/?q=", ""}) {
    EXPECT_FALSE(grid.SetMapServiceBase(bad)) << bad;
    EXPECT_EQ(grid.MapServiceBase(), "https://maps.google.com");
  }
  EXPECT_TRUE(grid.SetMapServiceBase("http://maps.example.org/"));
  // The base was given with a slash at its end, yet the link has just one before "maps". The rfind
  // from position 0 is a test for the beginning of the text.
  EXPECT_EQ(MapLinkFor(grid.MapServiceBase(), 1, 2).rfind("http://maps.example.org/maps?q=0.0000001,", 0), 0u);
  // The link never exceeds 255 characters.
  EXPECT_TRUE(grid.SetMapServiceBase("https://" + std::string(300, 'a') + ".org"));
  // This base has 8 + 300 + 4 = 312 characters, more than the limit by itself, so the link is cut
  // to exactly kMapLinkMax.
  EXPECT_EQ(MapLinkFor(grid.MapServiceBase(), 1, 2).size(), kMapLinkMax);
}

// The whole text must be one integer. A lone sign, a fraction, blanks on either side, trailing
// letters and a number too large for the type are all refused, where strtol alone would take " 1"
// and the 12 of "12a".
TEST(PointGridTest, GridIntegerParsing) {
  long v = 0;
  EXPECT_TRUE(ParseGridInteger("-2147483648", v));
  EXPECT_EQ(v, -2147483648L);
  for (const char* bad : {"", "-", "1.5", " 1", "1 ", "12a", "99999999999999999999999"})
    EXPECT_FALSE(ParseGridInteger(bad, v)) << bad;
}

using test::RecordFields;

// An empty block adds nothing: no row, no byte to cum, no change reported;
// on a grid that has never held a record it touches no storage either (a
// sanitizer build catches a copy into the grid's empty storage).
TEST(PointGridIntake, EmptyBlockAddsNothing) {
  const std::vector<uint8_t> two = test::Records({RecordFields{.lat = 1}, RecordFields{.lat = 2}});
  PointGrid grid;
  int changes = 0;
  grid.SetObserver([&](const PointGridChange&) { ++changes; });

  // The pointer is valid and only the count is 0. That is an empty block, not a reset, which is
  // asked for with a null pointer.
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
  // The reset and the fill above were reported, so the counter starts afresh to see the empty
  // block alone.
  changes = 0;
  // Still returns 2, the points so far, since the return value is the running count.
  EXPECT_EQ(grid.FillPointGrid(two.data() + 32, 0), 2u);
  EXPECT_EQ(grid.cum, cum);
  EXPECT_EQ(grid.PointRowCounter, 2u);
  EXPECT_EQ(grid.RowCount(), 3u);
  EXPECT_EQ(changes, 0);
}

}  // namespace
}  // namespace kelvo
