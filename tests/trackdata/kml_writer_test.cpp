// The native KML writer on small logs: the line style, the coordinates, the
// replay's times and its heart rates.
#include <gtest/gtest.h>

#include "native_writers_fixture.h"

namespace kelvo {
namespace {

TEST_F(NativeWriters, KmlLineStyleCoordinatesAndReplay) {
  const std::string kml = Write(WriteKmlFile, test::Records({kWorkedExample, {.lat = -5, .lon = 7, .alt = 100, .bpm = 0}}));
  EXPECT_NE(kml.find("<Style id=\"lineStyle\"><LineStyle><color>A00000A0</color><width>5</width></LineStyle></Style>"),
            std::string::npos);
  EXPECT_NE(kml.find("<coordinates>\n-120.2500000,22.5000001,-0.05\n0.0000007,-0.0000005,1.00\n</coordinates>"),
            std::string::npos)
      << kml;
  EXPECT_NE(kml.find("<gx:Track>\n<when>2012-03-05T12:34:56.250Z</when>\n<when>2012-03-05T12:34:56Z</when>\n"
                     "<gx:coord>-120.2500000 22.5000001 -0.05</gx:coord>\n<gx:coord>0.0000007 -0.0000005 1.00</gx:coord>\n"),
            std::string::npos)
      << kml;
  // 0 bpm is no reading: its value is empty, one value per time all the same.
  EXPECT_NE(kml.find("<gx:SimpleArrayData name=\"heartRate\">\n<gx:value>72</gx:value>\n<gx:value/>\n"
                     "</gx:SimpleArrayData>"),
            std::string::npos)
      << kml;
  EXPECT_EQ(kml.find("<gx:value>0</gx:value>"), std::string::npos);
  // The replay's times take milliseconds as GPX does: 1000 or more are none.
  for (const uint16_t ms : {1000, 1999, 65535}) {
    const std::string odd = Write(WriteKmlFile, test::Records({{.msec = ms, .lat = 1}}));
    EXPECT_NE(odd.find("<when>2012-03-05T12:34:56Z</when>"), std::string::npos) << ms << odd;
  }
  EXPECT_EQ(kml.find("altitudeMode"), std::string::npos);  // on the ground, as GPSBabel's floating=0
  EXPECT_TRUE(kml.ends_with("</Folder>\n</Document>\n</kml>\n"));
}

// Each replayed segment has as many heart-rate values as times, or, with no
// reading at all, no heart-rate array.
TEST_F(NativeWriters, KmlHeartRatesKeepOneValuePerTimeAndLeaveNoReadingOut) {
  const std::vector<uint8_t> bytes = test::Records({
      {.lat = 1, .flags = 0x08, .bpm = 0},
      {.lat = 2, .bpm = 90},
      {.lat = 3, .bpm = 0},
      {.lat = 4, .flags = 0x08, .bpm = 0},  // a segment without readings
      {.lat = 5, .bpm = 0},
  });
  const std::string kml = Write(WriteKmlFile, bytes, {"day1", true});
  EXPECT_EQ(RunSizes(kml, "<gx:Track>", "<when>"), (std::vector<size_t>{3, 2}));
  EXPECT_EQ(Count(kml, "<gx:SimpleArrayData"), 1u);
  EXPECT_NE(kml.find("<gx:SimpleArrayData name=\"heartRate\">\n<gx:value/>\n<gx:value>90</gx:value>\n<gx:value/>\n"
                     "</gx:SimpleArrayData></SchemaData></ExtendedData></gx:Track>"),
            std::string::npos)
      << kml;
  EXPECT_EQ(kml.find("<gx:value>0</gx:value>"), std::string::npos);
}

}  // namespace
}  // namespace kelvo
