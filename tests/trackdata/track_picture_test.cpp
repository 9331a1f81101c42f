/*
 * Checks the track picture by laying out small made-up logs and asking the result where things
 * ended up. Most tests build a Drawn, which computes statistics and marks from the records and
 * hands both to TrackPicture::Layout; the tests then look at the shapes by role, at the track and
 * profile areas, and at the pixel found for a given record. Record indexes count left-out records
 * too, so a point keeps the index it has in the log. One test takes the other way in, reading a
 * log file in batches, and compares its picture with the one from memory. Pixel y grows downwards
 * throughout.
 */
#include "trackdata/track_picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "track_fixtures.h"
#include "track_picture_fixture.h"
#include "trackdata/sbp_reader.h"
#include "trackdata/track_stats_text.h"

namespace kelvo {
namespace {

using test::RecordFields;

// Raw units in one degree. Whole degrees up to 180 still fit: 180 * kDeg is 1,800,000,000, below
// the int32_t limit of 2,147,483,647.
constexpr int32_t kDeg = 10000000;

float Distance(PixelPoint a, PixelPoint b) { return std::hypot(a.x - b.x, a.y - b.y); }

TEST(TrackPicture, ASquareOnTheGroundIsASquareOnTheScreenAtAnyLatitude) {
  // 1 km by 1 km at 60 N: 0.008993 degree north, 0.017986 degree east.
  const int32_t north = 89932, east = 179864;
  // At 60 degrees a degree of longitude is half as long as one of latitude, which is why east is
  // twice north. The fixes go round the square and back to the start.
  Drawn d(test::Records({Fix(0, 60 * kDeg, 10 * kDeg, 0, 500), Fix(100, 60 * kDeg, 10 * kDeg + east, 0, 500),
                         Fix(200, 60 * kDeg + north, 10 * kDeg + east, 0, 500),
                         Fix(300, 60 * kDeg + north, 10 * kDeg, 0, 500), Fix(400, 60 * kDeg, 10 * kDeg, 0, 500)}),
          600, 500);
  const PixelPoint a = *d.picture.TrackPointOf(0), b = *d.picture.TrackPointOf(1),
                   c = *d.picture.TrackPointOf(2);
  // The side a-b runs east and b-c runs north, so a picture that did not shrink longitudes by the
  // latitude would give a ratio near 2.
  EXPECT_NEAR(Distance(a, b) / Distance(b, c), 1.0, 0.01);
  EXPECT_NEAR(a.y, b.y, 0.01);  // east is along x
  EXPECT_LT(c.y, b.y);          // north is up
  // The scale bar: a round number of km, as long as the ground says.
  // The side as the picture's plane measures it, at the mean latitude 60.0036.
  const double pixelsPerKm = Distance(a, b) / 0.9999;
  EXPECT_NEAR(d.picture.ScalePixels(), d.picture.ScaleKm() * pixelsPerKm, 0.5);
  // Strips the power of ten, so a bar of 0.2 km leaves 2. The comparisons allow for the rounding
  // of pow and of the division.
  const double mantissa = d.picture.ScaleKm() / std::pow(10.0, std::floor(std::log10(d.picture.ScaleKm())));
  EXPECT_TRUE(std::fabs(mantissa - 1) < 1e-9 || std::fabs(mantissa - 2) < 1e-9 || std::fabs(mantissa - 5) < 1e-9)
      << d.picture.ScaleKm();
  // Neighbouring steps of 1, 2, 5 differ by a factor of 2.5 at most. The longest step that fits in
  // a quarter of the width is therefore longer than a tenth of it, which gives the lower limit
  // below.
  EXPECT_LE(d.picture.ScalePixels(), d.picture.TrackArea().width / 4 + 0.5);
  EXPECT_GT(d.picture.ScalePixels(), d.picture.TrackArea().width / 10);
}

TEST(TrackPicture, SegmentsAreSeparateLinesMarkedAtStartAndEnd) {
  Drawn d(test::Records({
              Fix(0, 0, 100000), Fix(60, 0, 200000), Fix(120, 0, 300000),
              Fix(150, 0, 0),  // no fix, left out
              Fix(180, 10000, 400000, 0, 0, 0, kFlagNewSegment), Fix(240, 20000, 500000),
          }),
          500, 300);
  const auto lines = d.WithRole(Shape::Role::Track);
  // The left-out record at 150 s does not split the first line; only the segment flag at 180 s
  // starts a second one.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]->points.size(), 3u);
  EXPECT_EQ(lines[1]->points.size(), 2u);
  // No line joins the end of one segment to the start of the next.
  EXPECT_NEAR(lines[0]->points.back().x, d.picture.TrackPointOf(2)->x, 0.01);
  // The second segment begins with record 4, not 3, because the left-out record still takes up an
  // index.
  EXPECT_NEAR(lines[1]->points.front().x, d.picture.TrackPointOf(4)->x, 0.01);
  // There is one mark of each kind for the whole track, at its first and last used record, and
  // none where the segments meet.
  const auto start = d.WithRole(Shape::Role::StartMark), end = d.WithRole(Shape::Role::EndMark);
  ASSERT_EQ(start.size(), 1u);
  ASSERT_EQ(end.size(), 1u);
  EXPECT_LT(Distance(start[0]->at, *d.picture.TrackPointOf(0)), 0.01);
  EXPECT_LT(Distance(end[0]->at, *d.picture.TrackPointOf(5)), 0.01);
  EXPECT_FALSE(d.picture.TrackPointOf(3).has_value());
  // Everything drawn lies inside the track area.
  for (const Shape* line : lines)
    for (PixelPoint p : line->points) EXPECT_TRUE(d.picture.TrackArea().Contains(p));
}

TEST(TrackPicture, TheDateLineDoesNotTearTheTrackApart) {
  // 179.985 E, 179.995 E, 179.995 W, 179.985 W: 0.01 degree apart.
  Drawn d(test::Records({Fix(0, 0, 1799850000), Fix(60, 0, 1799950000), Fix(120, 0, -1799950000),
                         Fix(180, 0, -1799850000)}),
          400, 300);
  // Pixel positions inside the picture are not negative, so the first record passes the comparison
  // too.
  float previous = -1;
  for (size_t i = 0; i < 4; ++i) {
    const float x = d.picture.TrackPointOf(i)->x;
    EXPECT_GT(x, previous) << "record " << i;
    previous = x;
  }
  // The step between records 1 and 2 crosses the date line and must be as wide as the one before
  // it. With longitudes taken as they stand it would span nearly 360 degrees.
  EXPECT_NEAR(d.picture.TrackPointOf(1)->x - d.picture.TrackPointOf(0)->x,
              d.picture.TrackPointOf(2)->x - d.picture.TrackPointOf(1)->x, 0.5);
}

TEST(TrackPicture, AProfileIsDrawnOnlyForWhatTheLogHas) {
  struct Case {
    const char* name;
    int32_t alt;
    uint16_t sog;
    uint8_t bpm;
    std::vector<TrackPicture::Profile> expected;
  };
  using P = TrackPicture::Profile;
  // A value of 0 throughout counts as not recorded, and that profile is left out. The expected
  // order is also the order from top to bottom, so the vector comparison checks both.
  const Case cases[] = {
      {"all three", 12000, 300, 120, {P::Altitude, P::Speed, P::HeartRate}},
      {"no heart rate", 12000, 300, 0, {P::Altitude, P::Speed}},
      {"altitude always 0", 0, 300, 120, {P::Speed, P::HeartRate}},
      {"position only", 0, 0, 0, {}},
  };
  for (const Case& c : cases) {
    Drawn d(test::Records({Fix(0, 0, 100000, c.alt, c.sog, c.bpm), Fix(60, 0, 110000, c.alt, c.sog, c.bpm)}),
            500, 400);
    std::vector<P> shown;
    for (const auto& [kind, rect] : d.picture.Profiles()) {
      shown.push_back(kind);
      EXPECT_TRUE(d.HasText(ProfileTitle(kind))) << c.name;
      // Profiles lie below the track area and end within the picture's 400 pixels.
      EXPECT_GE(rect.y, d.picture.TrackArea().y + d.picture.TrackArea().height) << c.name;
      EXPECT_LE(rect.y + rect.height, 400) << c.name;
    }
    EXPECT_EQ(shown, c.expected) << c.name;
    // The log is one segment, so each profile is a single line.
    EXPECT_EQ(d.WithRole(Shape::Role::Profile).size(), c.expected.size()) << c.name;
  }
}

TEST(TrackPicture, AShortPictureKeepsRoomForTheTrackAndLeavesOutTheLastProfiles) {
  const std::vector<uint8_t> bytes =
      test::Records({Fix(0, 0, 100000, 12000, 300, 120), Fix(60, 0, 110000, 12500, 300, 130)});
  struct Case {
    int height;
    size_t profiles;
  };
  // The log has all three kinds, so the height alone decides how many are shown. Whatever the
  // height, the track area keeps at least 120 pixels.
  for (const Case c : {Case{200, 0}, Case{250, 1}, Case{290, 2}, Case{400, 3}}) {
    Drawn d(bytes, 500, c.height);
    EXPECT_EQ(d.picture.Profiles().size(), c.profiles) << c.height;
    EXPECT_GE(d.picture.TrackArea().height, 120) << c.height;
    if (c.profiles > 0) {
      // Profiles are given up from the end of the list, so altitude is the last to go.
      EXPECT_EQ(d.picture.Profiles().front().first, TrackPicture::Profile::Altitude);
      const PixelRect last = d.picture.Profiles().back().second;
      EXPECT_LE(last.y + last.height, c.height) << c.height;
    }
  }
}

TEST(TrackPicture, ALongLogIsReducedToThePixelsButKeepsItsPeaks) {
  // 20,000 fixes a second apart wandering over a few km, the altitude flat
  // but for one fix 300 m higher and one 200 m lower.
  std::vector<uint8_t> bytes;
  const int n = 20000;
  for (int i = 0; i < n; ++i) {
    // In centimetres: 100 m with a ripple of up to 60 cm. The two odd fixes below are single
    // records among 20,000, which thinning by taking every nth record would most likely lose.
    int32_t alt = 10000 + (i % 7) * 10;
    if (i == 12345) alt = 40000;
    if (i == 6789) alt = -10000;
    test::AddRecord(bytes, Fix(static_cast<unsigned>(i), static_cast<int32_t>(450000000 + 300 * std::sin(i / 500.0) * 1000),
                               70000000 + i * 25, alt, 500));
  }
  Drawn d(std::move(bytes), 400, 400);
  // All fixes count as used, the two extreme ones included; otherwise the peaks could not be
  // expected in the drawing.
  ASSERT_EQ(d.stats.used, static_cast<uint32_t>(n));
  size_t trackPoints = 0;
  for (const Shape* s : d.WithRole(Shape::Role::Track)) trackPoints += s->points.size();
  EXPECT_LT(trackPoints, 4000u);  // far fewer than the fixes, about a point per pixel of length
  EXPECT_GT(trackPoints, 100u);

  const PixelRect altitude = d.picture.Profiles().at(0).second;
  ASSERT_EQ(d.picture.Profiles().at(0).first, TrackPicture::Profile::Altitude);
  // Starting values beyond any pixel, so the first point inside the plot replaces both.
  float top = 1e9, bottom = -1e9;
  size_t profilePoints = 0;
  for (const Shape* s : d.WithRole(Shape::Role::Profile)) {
    for (PixelPoint p : s->points) {
      // The speed profile has the same role, so its points are told apart by where they lie.
      if (!altitude.Contains(p)) continue;
      ++profilePoints;
      top = std::min(top, p.y);
      bottom = std::max(bottom, p.y);
    }
  }
  // At most four points for each pixel column, whatever the number of records; the extra column is
  // for the right edge.
  EXPECT_LE(profilePoints, static_cast<size_t>(4 * (altitude.width + 1)));
  // The plot is scaled to the extremes, so the highest fix touches its upper edge, the smaller y,
  // and the lowest its bottom edge.
  EXPECT_NEAR(top, altitude.y, 0.01);                        // the 400 m fix
  EXPECT_NEAR(bottom, altitude.y + altitude.height, 0.01);  // the -100 m fix
  EXPECT_TRUE(d.HasText("400"));
  EXPECT_TRUE(d.HasText("-100"));
}

// A log file read in pieces, twice (for its figures, then into the lines),
// gives the picture and the figures that the same records in memory give,
// batches cutting through segments and left-out records alike.
TEST(TrackPicture, ALogReadInPiecesIsDrawnAsTheSameRecordsInMemory) {
  std::vector<uint8_t> bytes;
  for (int i = 0; i < 3000; ++i) {
    // The conditions use different, mostly prime steps, so left-out records, segment starts and
    // missing heart rates fall at varying places within the batches of 7.
    RecordFields f = Fix(static_cast<unsigned>(i), static_cast<int32_t>(450000000 + 3e5 * std::sin(i / 300.0)),
                         70000000 + i * 40, 10000 + (i % 13) * 50, static_cast<uint16_t>(300 + i % 200),
                         static_cast<uint8_t>(i % 5 == 0 ? 0 : 100 + i % 40), i % 997 == 500 ? kFlagNewSegment : 0);
    if (i % 101 == 7) f.svidCount = 0;          // no fix
    if (i % 211 == 3) f.lon += 5 * kDeg;        // a jump
    if (i % 307 == 11) f.utc = PackDateTime(0, 0, 1, 0, 0, 0);  // no date
    test::AddRecord(bytes, f);
  }
  // The second log has no usable fix at all, so the picture without a position is compared as
  // well.
  RecordFields indoor = Fix(0, 22 * kDeg, 120 * kDeg);
  indoor.svidCount = 0;
  test::ScratchDir dir{"kelvo-picture"};
  for (const std::vector<uint8_t>& log : {bytes, test::Records({indoor, indoor})}) {
    const Drawn inMemory(log, 640, 520, "day.sbp");
    test::WriteBytes(dir / "day.sbp", log);
    SbpFileReader reader(dir / "day.sbp");
    SbpRecordSource records(reader, 7);
    // The source is read to its end here and again by Layout. No marks are passed on this path, so
    // Layout must reach the same choice of records without them.
    const TrackStats stats = ComputeTrackStats(records);
    const TrackPicture picture = TrackPicture::Layout(records, stats, 640, 520, "day.sbp");
    // Comes before the comparisons because a failed read would leave figures for part of the log,
    // and the differences would then mislead.
    ASSERT_FALSE(records.failed());
    EXPECT_EQ(stats.points, inMemory.stats.points);
    EXPECT_EQ(stats.used, inMemory.stats.used);
    EXPECT_EQ(stats.jumps, inMemory.stats.jumps);
    EXPECT_EQ(stats.badDate, inMemory.stats.badDate);
    EXPECT_EQ(stats.segments, inMemory.stats.segments);
    // Compared for exact equality, so both paths have to add up the same distances in the same
    // order.
    EXPECT_EQ(stats.distanceM, inMemory.stats.distanceM);
    EXPECT_EQ(stats.box.west, inMemory.stats.box.west);
    EXPECT_EQ(stats.box.east, inMemory.stats.box.east);
    // Comparing the SVG text covers the drawing as a whole, without going through the shapes one
    // by one.
    EXPECT_EQ(TrackPictureSvg(picture), TrackPictureSvg(inMemory.picture));
  }
  // The first log really has all of it: left-out records, segments, profiles.
  const Drawn d(bytes, 640, 520);
  EXPECT_GT(d.stats.noFix, 0u);
  EXPECT_GT(d.stats.jumps, 0u);
  EXPECT_GT(d.stats.badDate, 0u);
  EXPECT_GT(d.stats.segments, 1u);
  EXPECT_EQ(d.picture.Profiles().size(), 3u);
}

TEST(TrackPicture, ALogWithoutAFixSaysSoInsteadOfAnEmptyFrame) {
  // The record has a plausible place, altitude, speed and heart rate; only the satellite count of
  // 0 rules it out, and then no profile is drawn either.
  RecordFields noFix = Fix(0, 22 * kDeg, 120 * kDeg, 5000, 100, 90);
  noFix.svidCount = 0;
  Drawn d(test::Records({noFix, noFix}), 300, 200, "indoor.sbp");
  EXPECT_FALSE(d.picture.HasPosition());
  EXPECT_TRUE(d.HasText(kNoPositionText));
  EXPECT_TRUE(d.HasText("indoor.sbp   2 of 2 points left out"));
  EXPECT_TRUE(d.WithRole(Shape::Role::Track).empty());
  EXPECT_TRUE(d.picture.Profiles().empty());
  EXPECT_FALSE(d.picture.TrackPointOf(0).has_value());
  // The radius of 1000 pixels covers the whole picture, so an empty answer means that there is no
  // record to find.
  EXPECT_FALSE(d.picture.NearestRecord({150, 100}, 1000).has_value());
}

TEST(TrackPicture, AClickFindsTheNearestUsedRecordAndTheProfilesShareItsTime) {
  Drawn d(test::Records({Fix(0, 0, 100000, 100, 200), Fix(60, 0, 200000, 100, 200),
                         Fix(90, 0, 260000, 100000000, 200),  // 1,000 km high: left out
                         Fix(120, 0, 300000, 100, 200), Fix(240, 0, 400000, 100, 200)}),
          500, 400);
  // Record 2 is skipped because it has no point. The click lies 2 pixels off in x and y, about 2.8
  // in all and within the radius of 8.
  for (size_t i : {0u, 1u, 3u, 4u}) {
    const PixelPoint p = *d.picture.TrackPointOf(i);
    EXPECT_EQ(d.picture.NearestRecord({p.x + 2, p.y - 2}, 8), i);
  }
  // A click on the left-out record finds the used one nearest to it.
  const PixelPoint left = d.picture.Project(0, 260000);
  // At longitude 260000 record 3 is 40000 away and record 1 is 60000 away, so the later one is
  // nearer.
  EXPECT_EQ(d.picture.NearestRecord(left, 1000), 3u);
  EXPECT_FALSE(d.picture.NearestRecord({left.x, left.y + 50}, 8).has_value());
  // Along the profiles' time axis: 0, 60, 120 and 240 s of 240.
  ASSERT_EQ(d.picture.Profiles().size(), 2u);  // altitude and speed
  for (const auto& [kind, plot] : d.picture.Profiles()) {
    EXPECT_NEAR(*d.picture.ProfileXOf(0), plot.x, 0.01);
    // Record 1 comes 60 s into 240, a quarter of the width. ProfileXOf takes no profile, and its
    // answer holds for both plots because they share their left edge and width.
    EXPECT_NEAR(*d.picture.ProfileXOf(1), plot.x + plot.width / 4, 0.01);
    EXPECT_NEAR(*d.picture.ProfileXOf(4), plot.x + plot.width, 0.01);
  }
  EXPECT_FALSE(d.picture.ProfileXOf(2).has_value());
}

}  // namespace
}  // namespace kelvo
