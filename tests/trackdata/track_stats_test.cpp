#include "trackdata/track_stats.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "track_fixtures.h"

namespace kelvo {
namespace {

using test::RecordFields;

constexpr int32_t kDeg = 10000000;  // raw units per degree

// 2012-03-05 12:00:00 plus the given seconds (within the day).
uint32_t At(unsigned seconds) {
  return PackDateTime(12, 3, 5, 12 + seconds / 3600, seconds / 60 % 60, seconds % 60);
}

RecordFields Fix(unsigned seconds, int32_t lat, int32_t lon, int32_t altCm = 0, uint16_t sog = 0,
                 uint8_t bpm = 0, uint8_t flags = 0) {
  RecordFields f;
  f.utc = At(seconds);
  f.lat = lat;
  f.lon = lon;
  f.alt = altCm;
  f.sog = sog;
  f.bpm = bpm;
  f.flags = flags;
  return f;
}

TrackStats StatsOf(const std::vector<uint8_t>& bytes, std::vector<PointMark>* marks = nullptr) {
  return ComputeTrackStats(SbpRecordView::Over(bytes.data(), bytes.size()), kDefaultMovingSogCmS, marks);
}

// A ride along the equator in two segments, with one record of every kind
// that must be left out among its fixes. Each step is 0.01 degree of
// longitude: 1111.95 m.
std::vector<uint8_t> RideWithBreak() {
  RecordFields noSatellites = Fix(90, 0, 250000);
  noSatellites.svidCount = 0;
  RecordFields secondSixty = Fix(95, 0, 250000);
  secondSixty.utc = PackDateTime(12, 3, 5, 12, 1, 60);
  RecordFields thirtiethFebruary = Fix(96, 0, 250000);
  thirtiethFebruary.utc = PackDateTime(12, 2, 30, 12, 1, 36);
  return test::Records({
      Fix(0, 0, 100000, 10000, 0, 0),
      Fix(60, 0, 200000, 11000, 1852, 100),
      noSatellites,
      Fix(61, 0, 10200000, 11000, 1852, 100),  // one degree in a second: a jump
      secondSixty,
      thirtiethFebruary,
      Fix(100, 0, 250000, 1000100, 1852, 100),  // 10,001 m high
      Fix(101, 0, 250000, -50001, 1852, 100),   // 500.01 m below sea level
      Fix(120, 0, 300000, 10500, 2000, 120),
      Fix(3700, 0, 0, 10500, 0, 0, kFlagNewSegment),  // 0,0: no fix, but its break counts
      Fix(3720, 0, 500000, 13000, 1000, 0),
      Fix(3780, 0, 600000, 14000, 40, 140),  // below the moving threshold
  });
}

TEST(TrackStats, EveryFigureOfARideWithASegmentBreak) {
  std::vector<PointMark> marks;
  const TrackStats s = StatsOf(RideWithBreak(), &marks);
  const double step = 1111.9508;
  struct Figure {
    const char* name;
    double actual, expected, tolerance;
  };
  const Figure figures[] = {
      {"points", double(s.points), 12, 0},
      {"used", double(s.used), 5, 0},
      {"left out", double(s.LeftOut()), 7, 0},
      {"no fix", double(s.noFix), 2, 0},
      {"impossible date", double(s.badDate), 2, 0},
      {"altitude out of range", double(s.badAltitude), 2, 0},
      {"jumps", double(s.jumps), 1, 0},
      {"implausible", double(s.Implausible()), 3, 0},
      {"segments", double(s.segments), 2, 0},
      {"duration s", s.DurationMs() / 1000.0, 3780, 0},
      // 0-60 and 60-120 above 1.8 km/h; 3720-3780 ends below it.
      {"moving s", s.movingMs / 1000.0, 120, 0},
      // Two steps in the first segment, one in the second; none across.
      {"distance m", s.distanceM, 3 * step, 0.01},
      {"max speed km/h", s.maxSpeedKmh, 72.0, 1e-9},
      {"average speed km/h", s.avgSpeedKmh, 2 * step / 120 * 3.6, 1e-3},
      {"altitude min m", s.altMinM, 100, 0},
      {"altitude max m", s.altMaxM, 140, 0},
      // +10 and -5 in the first segment, +10 in the second; not the +25 across.
      {"climb m", s.climbM, 20, 1e-9},
      {"hr readings", double(s.hrCount), 3, 0},
      {"hr min", double(s.hrMin), 100, 0},
      {"hr avg", s.hrAvg, 120, 1e-9},
      {"hr max", double(s.hrMax), 140, 0},
      {"south", s.box.south, 0, 0},
      {"north", s.box.north, 0, 0},
      {"west", s.box.west, 0.01, 1e-12},
      {"east", s.box.east, 0.06, 1e-12},
  };
  for (const Figure& f : figures) EXPECT_NEAR(f.actual, f.expected, f.tolerance) << f.name;
  EXPECT_EQ(UtcText(s.firstUtcMs), "2012-03-05 12:00:00");
  EXPECT_EQ(UtcText(s.lastUtcMs), "2012-03-05 13:03:00");
  EXPECT_EQ(DurationText(s.DurationMs()), "1:03:00");
  EXPECT_TRUE(s.hasSpeed);
  EXPECT_TRUE(s.hasAltitude);

  const std::vector<PointVerdict> verdicts = {
      PointVerdict::Used,        PointVerdict::Used,        PointVerdict::NoFix,
      PointVerdict::Jump,        PointVerdict::BadDate,     PointVerdict::BadDate,
      PointVerdict::BadAltitude, PointVerdict::BadAltitude, PointVerdict::Used,
      PointVerdict::NoFix,       PointVerdict::Used,        PointVerdict::Used};
  ASSERT_EQ(marks.size(), verdicts.size());
  for (size_t i = 0; i < marks.size(); ++i) {
    EXPECT_EQ(marks[i].verdict, verdicts[i]) << "record " << i;
    EXPECT_EQ(marks[i].startsSegment, i == 0 || i == 10) << "record " << i;
  }
}

TEST(TrackStats, ATrackOverTheAntimeridianIsShortAndItsBoxSpansTheDateLine) {
  const int32_t lat = 10 * kDeg;
  const TrackStats s = StatsOf(test::Records({
      Fix(0, lat, 1799900000, 0, 3000),
      Fix(60, lat, -1799900000, 0, 3000),
      Fix(120, lat, 1799900000, 0, 3000),
  }));
  EXPECT_EQ(s.used, 3u);
  EXPECT_EQ(s.jumps, 0u);
  // 0.02 degree of longitude at 10 degrees north, twice; not 359.98.
  EXPECT_NEAR(s.distanceM, 2 * 2190.1155, 0.01);
  EXPECT_TRUE(s.box.CrossesAntimeridian());
  EXPECT_DOUBLE_EQ(s.box.west, 179.99);
  EXPECT_DOUBLE_EQ(s.box.east, -179.99);
  EXPECT_NEAR(s.box.Width(), 0.02, 1e-9);
  EXPECT_FALSE(s.hasAltitude);
}

TEST(TrackStats, TheBoxLeavesOutTheWidestEmptyRunOfLongitudes) {
  // Longitudes 170, 175 and -170: the box runs east from 170 to -170 (20
  // degrees), not west from -170 to 175 (345 degrees). Hours apart, so no jump.
  const TrackStats s = StatsOf(test::Records({
      Fix(0, 0, 170 * kDeg, 0),
      Fix(20000, 0, 175 * kDeg, 0),
      Fix(40000, 0, -170 * kDeg, 0),
  }));
  ASSERT_EQ(s.used, 3u);
  EXPECT_DOUBLE_EQ(s.box.west, 170.0);
  EXPECT_DOUBLE_EQ(s.box.east, -170.0);
  EXPECT_NEAR(s.box.Width(), 20.0, 1e-9);

  const TrackStats plain = StatsOf(test::Records({Fix(0, 0, -10 * kDeg), Fix(40000, 0, 20 * kDeg)}));
  EXPECT_FALSE(plain.box.CrossesAntimeridian());
  EXPECT_DOUBLE_EQ(plain.box.west, -10.0);
  EXPECT_DOUBLE_EQ(plain.box.east, 20.0);
}

TEST(TrackStats, ALogWithoutAValidFixHasNoPositionAndCountsWhy) {
  RecordFields noSatellites = Fix(0, 22 * kDeg, 120 * kDeg);
  noSatellites.svidCount = 0;
  RecordFields zeroDate = Fix(1, 22 * kDeg, 120 * kDeg);
  zeroDate.utc = 0;
  const TrackStats s = StatsOf(test::Records({noSatellites, Fix(2, 0, 0, 0, 0, 90), zeroDate}));
  EXPECT_FALSE(s.HasPosition());
  EXPECT_EQ(s.points, 3u);
  EXPECT_EQ(s.used, 0u);
  EXPECT_EQ(s.noFix, 2u);
  EXPECT_EQ(s.badDate, 1u);
  EXPECT_EQ(s.segments, 0u);
  EXPECT_EQ(s.distanceM, 0.0);
  EXPECT_EQ(s.hrCount, 0u);  // a heart rate on a left-out record does not count

  const TrackStats empty = StatsOf({});
  EXPECT_FALSE(empty.HasPosition());
  EXPECT_EQ(empty.points, 0u);
}

// One fix at 2012-03-05 12:00:00 on the equator at 0.01 E, then the record
// under test: its verdict.
TEST(TrackStats, EachRecordIsJudgedOnceByTheFirstReasonThatFits) {
  struct Case {
    const char* name;
    std::function<void(RecordFields&)> change;
    PointVerdict expected;
  };
  const int32_t step278m = 25000;  // 0.0025 degree: 277.99 m, just over 1000 km/h in 1 s
  const int32_t step267m = 24000;  // 0.0024 degree: 266.87 m
  const Case cases[] = {
      {"ordinary fix", [](RecordFields&) {}, PointVerdict::Used},
      {"no satellites", [](RecordFields& f) { f.svidCount = 0; }, PointVerdict::NoFix},
      {"exactly 0,0", [](RecordFields& f) { f.lat = 0; f.lon = 0; }, PointVerdict::NoFix},
      {"no satellites and no date",
       [](RecordFields& f) { f.svidCount = 0; f.utc = 0; }, PointVerdict::NoFix},
      {"second 60", [](RecordFields& f) { f.utc = PackDateTime(12, 3, 5, 12, 0, 60); },
       PointVerdict::BadDate},
      {"hour 24", [](RecordFields& f) { f.utc = PackDateTime(12, 3, 6, 24, 0, 0); },
       PointVerdict::BadDate},
      {"29 February 2013", [](RecordFields& f) { f.utc = PackDateTime(13, 2, 29, 12, 0, 0); },
       PointVerdict::BadDate},
      {"month field 0", [](RecordFields& f) { f.utc = PackDateTime(0, 0, 5, 12, 1, 0); },
       PointVerdict::BadDate},
      {"latitude beyond 90", [](RecordFields& f) { f.lat = 90 * kDeg + 1; },
       PointVerdict::BadPosition},
      {"longitude beyond 180", [](RecordFields& f) { f.lon = -180 * kDeg - 1; },
       PointVerdict::BadPosition},
      {"altitude -500 m", [](RecordFields& f) { f.alt = -50000; }, PointVerdict::Used},
      {"altitude -500.01 m", [](RecordFields& f) { f.alt = -50001; }, PointVerdict::BadAltitude},
      {"altitude 10000 m", [](RecordFields& f) { f.alt = 1000000; }, PointVerdict::Used},
      {"altitude 10000.01 m", [](RecordFields& f) { f.alt = 1000001; }, PointVerdict::BadAltitude},
      {"1001 km/h in one second",
       [&](RecordFields& f) { f.lon = 100000 + step278m; f.utc = At(1); }, PointVerdict::Jump},
      {"961 km/h in one second",
       [&](RecordFields& f) { f.lon = 100000 + step267m; f.utc = At(1); }, PointVerdict::Used},
      {"267 m in 0.5 s: 1921 km/h",
       [&](RecordFields& f) { f.lon = 100000 + step267m; f.utc = At(0); f.msec = 500; },
       PointVerdict::Jump},
      {"same time, 278 m: taken as a second",
       [&](RecordFields& f) { f.lon = 100000 + step278m; f.utc = At(0); }, PointVerdict::Jump},
      {"same time, 267 m: taken as a second",
       [&](RecordFields& f) { f.lon = 100000 + step267m; f.utc = At(0); }, PointVerdict::Used},
      {"an hour earlier counts as a second too",
       [&](RecordFields& f) { f.lon = 100000 + step278m; f.utc = PackDateTime(12, 3, 5, 11, 0, 0); },
       PointVerdict::Jump},
  };
  for (const Case& c : cases) {
    RecordFields candidate = Fix(60, 0, 100000);
    c.change(candidate);
    std::vector<PointMark> marks;
    const TrackStats s = StatsOf(test::Records({Fix(0, 0, 100000), candidate}), &marks);
    EXPECT_EQ(marks[1].verdict, c.expected) << c.name;
    EXPECT_EQ(s.used + s.noFix + s.badDate + s.badPosition + s.badAltitude + s.jumps, 2u) << c.name;
  }
}

TEST(TrackStats, AJumpIsMeasuredFromTheLastUsedFixNotFromTheOneLeftOut) {
  // A glitch far away, then the track goes on where it was: only the glitch goes.
  const TrackStats s = StatsOf(test::Records({
      Fix(0, 0, 100000, 0, 1000),
      Fix(1, 0, 5 * kDeg, 0, 1000),
      Fix(2, 0, 100100, 0, 1000),
      Fix(3, 0, 100200, 0, 1000),
  }));
  EXPECT_EQ(s.jumps, 1u);
  EXPECT_EQ(s.used, 3u);
  EXPECT_NEAR(s.distanceM, 2 * 1.1119508, 1e-4);
}

TEST(TrackStats, AStalePositionAtTheStartIsTheJumpNotTheTrackAfterIt) {
  // The first fixes lie 5 degrees away (a position from before power-on),
  // then the track: only those go, and the track starts after them.
  std::vector<PointMark> marks;
  const TrackStats s = StatsOf(test::Records({
                                   Fix(0, 0, 5 * kDeg, 0, 1000),
                                   Fix(1, 0, 5 * kDeg + 100, 0, 1000, 0, kFlagNewSegment),
                                   Fix(2, 0, 100000, 0, 1000),
                                   Fix(3, 0, 100100, 0, 1000),
                                   Fix(4, 0, 100200, 0, 1000),
                               }),
                               &marks);
  // The first two agree with each other, but most of the fixes after them
  // do not: the track starts at the third, which the fixes after it agree with.
  EXPECT_EQ(s.jumps, 2u);
  EXPECT_EQ(s.used, 3u);
  EXPECT_EQ(s.segments, 1u);
  EXPECT_EQ(UtcText(s.firstUtcMs), "2012-03-05 12:00:02");
  EXPECT_NEAR(s.distanceM, 2 * 1.1119508, 1e-4);
  EXPECT_TRUE(marks[2].startsSegment);
  // Two fixes that never agree: the first starts the track, the second jumps.
  const TrackStats two = StatsOf(test::Records({Fix(0, 0, 100000), Fix(1, 0, 5 * kDeg)}));
  EXPECT_EQ(two.used, 1u);
  EXPECT_EQ(two.jumps, 1u);
}

TEST(TrackStats, StepsOfEverySizeMeasureAsTheGreatCircle) {
  // The statistics take short series for small steps and the full formula
  // for long ones; both must agree with the great circle.
  struct Step {
    const char* name;
    int32_t lat1, lon1, lat2, lon2;
  };
  const Step steps[] = {
      {"1 m north", 450000000, 70000000, 450000090, 70000000},
      {"100 m north-east", 450000000, 70000000, 450006360, 70009000},
      {"60 km east at 60 N", 600000000, 100000000, 600000000, 110800000},
      {"70 km north", 100000000, 0, 106300000, 1},
      {"500 km south-west", -300000000, -600000000, -330000000, -640000000},
      {"across the date line", 100000000, 1799990000, 100100000, -1799990000},
      {"near the pole", 899000000, 0, 899000000, 1800000000},
      {"across the equator", -10000, 200000000, 10000, 200001000},
  };
  for (const Step& st : steps) {
    // Hours apart, so that no step is a jump.
    const TrackStats s = StatsOf(test::Records({Fix(0, st.lat1, st.lon1), Fix(20000, st.lat2, st.lon2)}));
    ASSERT_EQ(s.used, 2u) << st.name;
    const double expected =
        GreatCircleMetres(st.lat1 * 1e-7, st.lon1 * 1e-7, st.lat2 * 1e-7, st.lon2 * 1e-7);
    EXPECT_NEAR(s.distanceM, expected, expected * 1e-9 + 1e-9) << st.name;
  }
  // The great circle itself: a degree of the equator, and a quarter meridian.
  EXPECT_NEAR(GreatCircleMetres(0, 0, 0, 1), 111195.08, 0.01);
  EXPECT_NEAR(GreatCircleMetres(0, 10, 90, 10), 10007557.2, 0.1);
}

// The speed over ground the logger writes and the speed its positions make
// can differ: each has its maximum, and the average, which comes from the
// positions, never exceeds theirs.
TEST(TrackStats, MaximumSpeedsOverGroundAndFromPositions) {
  const double minuteStep = GreatCircleMetres(0, 0.01, 0, 0.02);    // 0.01 degree in 60 s
  const double fastStep = GreatCircleMetres(0, 0.03, 0, 0.036);     // 0.006 degree in 30 s
  const double fastest = fastStep / 30 * 3.6;
  const double average = (2 * minuteStep + fastStep) / 150 * 3.6;
  struct Case {
    const char* name;
    uint16_t sog;  // cm/s, on every fix
    double maxOverGround;
    bool hasSpeed;
  };
  // 18 km/h over ground while the positions make 66 to 80 km/h; and a
  // logger that writes no speed at all.
  const Case cases[] = {{"speed logged", 500, 18.0, true}, {"no speed logged", 0, 0.0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TrackStats s = StatsOf(test::Records({Fix(0, 0, 100000, 0, c.sog), Fix(60, 0, 200000, 0, c.sog),
                                                Fix(120, 0, 300000, 0, c.sog), Fix(150, 0, 360000, 0, c.sog)}));
    ASSERT_EQ(s.used, 4u);
    EXPECT_EQ(s.hasSpeed, c.hasSpeed);
    EXPECT_NEAR(s.maxSpeedKmh, c.maxOverGround, 1e-9);
    EXPECT_NEAR(s.maxPositionSpeedKmh, fastest, 1e-6);
    EXPECT_NEAR(s.avgSpeedKmh, average, 1e-6);
    EXPECT_LE(s.avgSpeedKmh, s.maxPositionSpeedKmh);
  }
  // Only the steps the average is made of count: not a pause of an hour
  // (no moving time), nor a step across a segment start.
  const TrackStats paused = StatsOf(test::Records({
      Fix(0, 0, 100000, 0, 1000), Fix(60, 0, 200000, 0, 1000),
      Fix(61, 0, 210000, 0, 0),                                    // stopped: 0.001 degree in 1 s
      Fix(3700, 0, 500000, 0, 1000, 0, kFlagNewSegment),           // a new segment far off
      Fix(3760, 0, 600000, 0, 1000)}));
  EXPECT_NEAR(paused.maxPositionSpeedKmh, minuteStep / 60 * 3.6, 1e-6);
  EXPECT_LE(paused.avgSpeedKmh, paused.maxPositionSpeedKmh);
}

TEST(TrackStats, TimesReadAsUtcWithTheirMilliseconds) {
  RecordFields f = Fix(0, 0, 100000);
  f.utc = PackDateTime(24, 12, 31, 23, 59, 59);
  f.msec = 250;
  const std::optional<int64_t> ms = RecordUtcMs(SbpRecord(test::Records({f}).data()));
  ASSERT_TRUE(ms.has_value());
  EXPECT_EQ(*ms, 1735689599250LL);  // date -u -d '2024-12-31 23:59:59' +%s, then .250
  // A millisecond field of 1000 or more is none: the whole second.
  for (const uint16_t odd : {1000, 1250, 65535}) {
    f.msec = odd;
    EXPECT_EQ(RecordUtcMs(SbpRecord(test::Records({f}).data())), 1735689599000LL) << odd;
  }
  EXPECT_EQ(UtcText(*ms), "2024-12-31 23:59:59");
  EXPECT_EQ(UtcText(*ms + 750), "2025-01-01 00:00:00");
  EXPECT_EQ(DurationText(100 * 3600 * 1000LL + 61 * 1000), "100:01:01");
}

}  // namespace
}  // namespace kelvo
