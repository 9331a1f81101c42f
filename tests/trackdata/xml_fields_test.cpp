// The fields both native writers write alike: times that cannot be written,
// points off the globe, and names that need escaping or are not UTF-8.
#include <gtest/gtest.h>

#include "native_writers_fixture.h"

namespace kelvo {
namespace {

// Every record is a point, as in the NMEA file; a time that names no real
// moment is left out of its point (and of the KML replay), the position
// stays. Records off the globe are left out of both files and counted.
TEST_F(NativeWriters, ImpossibleTimesAndPointsOffTheGlobe) {
  const std::vector<uint8_t> bytes = test::Records({
      {.utc = PackDateTime(12, 2, 29, 8, 0, 0), .lat = 10},   // 29 February 2012: real
      {.utc = PackDateTime(13, 2, 29, 8, 0, 0), .lat = 20},   // 29 February 2013
      {.utc = PackDateTime(12, 3, 5, 12, 35, 61), .lat = 30},  // second 61
      {.utc = PackDateTime(12, 3, 0, 12, 36, 0), .lat = 40},   // day 0
      {.utc = PackDateTime(12, 4, 31, 1, 0, 0), .lat = 50},    // 31 April
      {.utc = PackDateTime(12, 3, 5, 24, 0, 0), .lat = 60},    // hour 24
      {.utc = 0, .lat = 70},                                   // nothing set
      {.utc = PackDateTime(0, 0, 1, 8, 0, 0), .lat = 75},     // month field 0
      {.lat = 900000001},                                      // north of the pole
      {.lon = -1800000001},                                    // west of -180
      {.lat = INT32_MIN, .lon = INT32_MAX},
      {.utc = PackDateTime(12, 3, 5, 23, 59, 59), .lat = 80},
  });
  TrackFileResult result;
  const std::string gpx = Write(WriteGpxFile, bytes, {"day1", false}, &result);
  EXPECT_EQ(result.points, 9u);
  EXPECT_EQ(result.leftOut, 3u);
  EXPECT_EQ(Count(gpx, "<trkpt "), 9u);
  EXPECT_EQ(Count(gpx, "<time>"), 2u);
  EXPECT_NE(gpx.find("lat=\"0.0000010\" lon=\"0.0000000\"><ele>0.00</ele><time>2012-02-29T08:00:00Z</time>"),
            std::string::npos);
  EXPECT_NE(gpx.find("lat=\"0.0000020\" lon=\"0.0000000\"><ele>0.00</ele><sat>"), std::string::npos);
  EXPECT_NE(gpx.find("<time>2012-03-05T23:59:59Z</time>"), std::string::npos);
  EXPECT_NE(gpx.find("lat=\"0.0000075\" lon=\"0.0000000\"><ele>0.00</ele><sat>"), std::string::npos);
  EXPECT_EQ(gpx.find("2255-"), std::string::npos);
  EXPECT_EQ(gpx.find("90.0000001"), std::string::npos);
  EXPECT_EQ(gpx.find("180.0000001"), std::string::npos);

  const std::string kml = Write(WriteKmlFile, bytes, {"day1", false}, &result);
  EXPECT_EQ(result.points, 9u);
  EXPECT_EQ(result.leftOut, 3u);
  EXPECT_EQ(Count(kml, "<LineString>"), 1u);
  EXPECT_EQ(RunSizes(kml, "<LineString>", ",0.00\n"), std::vector<size_t>{9});
  EXPECT_EQ(Count(kml, "<when>"), 2u);
  EXPECT_EQ(Count(kml, "<gx:coord>"), 2u);
  EXPECT_EQ(Count(kml, "<gx:SimpleArrayData"), 0u);  // no heart rate was read
}

TEST_F(NativeWriters, NamesAreEscapedAndMadeValidUtf8) {
  const std::string name = std::string("a&b<c>\"d'e \x01\x7f tab\t caf\xC3\xA9 bad\xFF\xC3 end\xED\xA0\x80");
  const std::string escaped = "a&amp;b&lt;c&gt;&quot;d&apos;e \x7f tab\t caf\xC3\xA9 bad\xEF\xBF\xBD\xEF\xBF\xBD end"
                              "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD";
  const std::vector<uint8_t> bytes = test::Records({kWorkedExample});
  const std::string gpx = Write(WriteGpxFile, bytes, {name, false});
  EXPECT_NE(gpx.find("<metadata><name>" + escaped + "</name></metadata>"), std::string::npos) << gpx;
  EXPECT_NE(gpx.find("<trk><name>" + escaped + "</name>"), std::string::npos);
  EXPECT_NE(Write(WriteKmlFile, bytes, {name, false}).find("<Document><name>" + escaped + "</name>"), std::string::npos);
}

}  // namespace
}  // namespace kelvo
