// The native GPX and KML writers on small logs: the text of a point, times
// that cannot be written, points off the globe, segments, names that need
// escaping, and outputs that cannot be written.
#include <gtest/gtest.h>

#include <filesystem>

#include "track_fixtures.h"
#include "trackdata/gpx_writer.h"
#include "trackdata/kml_writer.h"

namespace kelvo {
namespace {

using test::RecordFields;

const RecordFields kWorkedExample{.hdop = 7,
                                  .svidCount = 8,
                                  .msec = 250,
                                  .utc = PackDateTime(12, 3, 5, 12, 34, 56),
                                  .lat = 225000001,
                                  .lon = -1202500000,
                                  .alt = -5,
                                  .sog = 257,
                                  .cog = 9005,
                                  .climbRate = -12,
                                  .flags = 0x08,
                                  .bpm = 72};

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) ++n;
  return n;
}

// The sizes of the runs of `item` between the `separator`s of a text, e.g.
// points per trkseg.
std::vector<size_t> RunSizes(const std::string& text, const std::string& separator, const std::string& item) {
  std::vector<size_t> sizes;
  size_t at = text.find(separator);
  while (at != std::string::npos) {
    const size_t next = text.find(separator, at + separator.size());
    sizes.push_back(Count(text.substr(at, next == std::string::npos ? std::string::npos : next - at), item));
    at = next;
  }
  return sizes;
}

class NativeWriters : public ::testing::Test {
 protected:
  // Writes the records with the writer and returns the file's text.
  template <typename Writer>
  std::string Write(Writer writer, const std::vector<uint8_t>& bytes, TrackFileOptions options = {"day1", false},
                    TrackFileResult* result = nullptr) {
    const TrackFileResult r = writer(SbpRecordView::Over(bytes.data(), bytes.size()), dir / "out.xml", options);
    EXPECT_TRUE(r.ok) << r.error;
    if (result) *result = r;
    return test::ReadFileBytes(dir / "out.xml");
  }
  test::ScratchDir dir{"kelvo-native"};
};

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

// A file that cannot be written fails naming it, and leaves nothing under
// its name or beside it; a file of an earlier run is replaced only by a
// complete one.
TEST_F(NativeWriters, UnwritableOutputsFailNamingTheFile) {
  const std::vector<uint8_t> bytes = test::Records({kWorkedExample});
  const SbpRecordView records = SbpRecordView::Over(bytes.data(), bytes.size());
  for (auto writer : {WriteGpxFile, WriteKmlFile}) {
    // No such folder: the temporary file cannot be made.
    TrackFileResult r = writer(records, dir / "missing/day1.gpx", {"day1", false});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error.rfind("cannot write " + (dir / "missing/day1.gpx") + ": ", 0), 0u) << r.error;

    // A folder under the name: written, but it cannot take the name.
    std::filesystem::create_directories(dir / "day1.kml/inner");
    r = writer(records, dir / "day1.kml", {"day1", false});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error.rfind("cannot write " + (dir / "day1.kml") + ": ", 0), 0u) << r.error;
    EXPECT_TRUE(std::filesystem::is_directory(dir / "day1.kml/inner"));
    EXPECT_FALSE(test::Exists(dir / "day1.kml.part"));
    std::filesystem::remove_all(dir / "day1.kml");

    // An earlier file is replaced.
    test::WriteText(dir / "old.gpx", "old text");
    r = writer(records, dir / "old.gpx", {"day1", false});
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_NE(test::ReadFileBytes(dir / "old.gpx").find("22.5000001"), std::string::npos);
    EXPECT_FALSE(test::Exists(dir / "old.gpx.part"));
  }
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
