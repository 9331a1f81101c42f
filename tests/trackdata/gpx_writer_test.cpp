// The native GPX writer on small logs: the text of a point, its values at
// the edges, segments (in the KML writer too) and an empty log.
#include <gtest/gtest.h>

#include "native_writers_fixture.h"
#include "trackdata/gpx_writer.h"
#include "trackdata/kml_writer.h"

namespace kelvo {
namespace {

using test::RecordFields;

TEST_F(NativeWriters, GpxPointCarriesEveryField) {
  const std::string gpx = Write(WriteGpxFile, test::Records({kWorkedExample}));
  EXPECT_NE(gpx.find("<trkpt lat=\"22.5000001\" lon=\"-120.2500000\"><ele>-0.05</ele>"
                     "<time>2012-03-05T12:34:56.250Z</time><sat>8</sat><hdop>1.4</hdop>"
                     "<extensions><gpxtpx:TrackPointExtension><gpxtpx:hr>72</gpxtpx:hr>"
                     "<gpxtpx:speed>2.57</gpxtpx:speed><gpxtpx:course>90.05</gpxtpx:course>"
                     "</gpxtpx:TrackPointExtension><kelvo:climbRate>-12</kelvo:climbRate></extensions></trkpt>\n"),
            std::string::npos)
      << gpx;
  EXPECT_EQ(gpx.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gpx version=\"1.1\" creator=\"Kelvo Updater\"", 0), 0u);
  EXPECT_NE(gpx.find("xmlns:gpxtpx=\"http://www.garmin.com/xmlschemas/TrackPointExtension/v2\""), std::string::npos);
  EXPECT_NE(gpx.find("<trk><name>day1</name>\n<trkseg>\n<trkpt"), std::string::npos);
  EXPECT_TRUE(gpx.ends_with("</trkpt>\n</trkseg>\n</trk>\n</gpx>\n")) << gpx;
}

// Values at the edges of what the schemas admit: no heart rate reading, a
// course of 360 degrees or more, longitude 180, whole seconds.
TEST_F(NativeWriters, GpxValuesAtTheEdges) {
  struct Case {
    const char* what;
    RecordFields fields;
    const char* present;
    const char* absent;
  };
  const Case cases[] = {
      {"bpm 0 is no reading", {.bpm = 0}, "<gpxtpx:TrackPointExtension><gpxtpx:speed>", "<gpxtpx:hr>"},
      {"bpm 255", {.bpm = 255}, "<gpxtpx:hr>255</gpxtpx:hr>", nullptr},
      {"course 359.99", {.cog = 35999}, "<gpxtpx:course>359.99</gpxtpx:course>", nullptr},
      {"course 360.00 is none", {.cog = 36000}, "<gpxtpx:speed>0.00</gpxtpx:speed></gpxtpx:TrackPointExtension>",
       "<gpxtpx:course>"},
      {"longitude 180 is -180", {.lon = 1800000000}, "lon=\"-180.0000000\"", "lon=\"180"},
      {"longitude -180", {.lon = -1800000000}, "lon=\"-180.0000000\"", nullptr},
      {"latitude -90", {.lat = -900000000}, "lat=\"-90.0000000\"", nullptr},
      {"msec 0: whole seconds", {.msec = 0}, "<time>2012-03-05T12:34:56Z</time>", nullptr},
      {"msec 999", {.msec = 999}, "<time>2012-03-05T12:34:56.999Z</time>", nullptr},
      // A millisecond field of 1000 or more is none: no fraction made of it.
      {"msec 1000 is none", {.msec = 1000}, "<time>2012-03-05T12:34:56Z</time>", nullptr},
      {"msec 1250 is none", {.msec = 1250}, "<time>2012-03-05T12:34:56Z</time>", ".250Z"},
      {"msec 65535 is none", {.msec = 65535}, "<time>2012-03-05T12:34:56Z</time>", ".535Z"},
      {"speed 655.35 m/s", {.sog = 65535}, "<gpxtpx:speed>655.35</gpxtpx:speed>", nullptr},
      {"hdop 0.2", {.hdop = 1}, "<hdop>0.2</hdop>", nullptr},
      {"alt -21474836.48 m", {.alt = INT32_MIN}, "<ele>-21474836.48</ele>", nullptr},
      {"climb 32767", {.climbRate = 32767}, "<kelvo:climbRate>32767</kelvo:climbRate>", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string gpx = Write(WriteGpxFile, test::Records({c.fields}));
    EXPECT_NE(gpx.find(c.present), std::string::npos) << gpx;
    if (c.absent) {
      EXPECT_EQ(gpx.find(c.absent), std::string::npos) << gpx;
    }
  }
}

// With the split option each logged segment start after the first point
// begins a new segment; a start on the first point (or on a point left out)
// makes no empty one. Without it the log is one segment.
TEST_F(NativeWriters, SegmentsFollowTheLoggedStarts) {
  const std::vector<uint8_t> bytes = test::Records({
      {.lat = 900000001, .flags = 0x08},  // off the globe: left out
      {.lat = 1, .flags = 0x08},
      {.lat = 2},
      {.lat = 3, .flags = 0x08},
      {.lat = 4, .flags = 0xF7},  // every bit but the segment bit
      {.lat = -900000001, .flags = 0x08},
      {.lat = 5},
      {.lat = 6, .flags = 0x08},
  });
  const std::string gpx = Write(WriteGpxFile, bytes, {"day1", true});
  EXPECT_EQ(RunSizes(gpx, "<trkseg>", "<trkpt "), (std::vector<size_t>{2, 3, 1}));
  EXPECT_EQ(Count(gpx, "<trk>"), 1u);
  EXPECT_EQ(RunSizes(Write(WriteGpxFile, bytes, {"day1", false}), "<trkseg>", "<trkpt "), std::vector<size_t>{6});

  const std::string kml = Write(WriteKmlFile, bytes, {"day1", true});
  EXPECT_EQ(RunSizes(kml, "<LineString>", ",0.00\n"), (std::vector<size_t>{2, 3, 1}));
  EXPECT_EQ(RunSizes(kml, "<gx:Track>", "<gx:coord>"), (std::vector<size_t>{2, 3, 1}));
  EXPECT_EQ(RunSizes(Write(WriteKmlFile, bytes, {"day1", false}), "<LineString>", ",0.00\n"),
            std::vector<size_t>{6});
}

TEST_F(NativeWriters, EmptyLogMakesAnEmptyTrack) {
  TrackFileResult result;
  const std::string gpx = Write(WriteGpxFile, {}, {"day1", true}, &result);
  EXPECT_EQ(result.points, 0u);
  EXPECT_TRUE(gpx.ends_with("<trk><name>day1</name>\n<trkseg>\n</trkseg>\n</trk>\n</gpx>\n")) << gpx;
  const std::string kml = Write(WriteKmlFile, {}, {"day1", true});
  EXPECT_EQ(Count(kml, "<Placemark>"), 0u);
  EXPECT_TRUE(kml.ends_with("<Folder><name>Tracks</name>\n</Folder>\n<Folder><name>Replay</name>\n</Folder>\n</Document>\n</kml>\n"));
}

}  // namespace
}  // namespace kelvo
