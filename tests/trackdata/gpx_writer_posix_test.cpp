// The native GPX and KML files checked by other programs: xmllint validates
// the GPX against the GPX 1.1 and track-point extension v2 schemas, GPSBabel
// reads both files back to the points it reads from its own GPX and KML
// files of the same log, and an XPath reader finds heart rate, speed and
// course. Each check is skipped, saying so, where its tool is missing. The
// tools run from argument lists, as the program runs GPSBabel.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <regex>
#include <sstream>

#include "track_fixtures.h"
#include "trackdata/gpx_writer.h"
#include "trackdata/kml_writer.h"
#include "trackdata/track_writers.h"

namespace kelvo {
namespace {

using test::RecordFields;

const std::string kData = KELVO_TEST_DATA;

// The full path of a program on PATH; empty when it is not there.
std::string FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path ? path : "");
  for (std::string folder; std::getline(folders, folder, ':');) {
    const std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

// Runs a program found on PATH with an argument list (no shell).
test::RunResult RunTool(const std::vector<std::string>& args) {
  const std::string program = FindOnPath(args[0]);
  if (program.empty()) return {};
  return test::RunProgram(program, std::vector<std::string>(args.begin() + 1, args.end()));
}

bool Have(const std::string& program, const std::string& versionFlag) {
  return RunTool({program, versionFlag}).exitCode == 0;
}

// Three logged segments three hours apart, so that GPSBabel's split at gaps
// of two hours and the logged segment starts agree. Positions are multiples
// of 5e-6 degree, which NMEA's minutes and GPSBabel's six decimals carry
// exactly; no elevation is 0 (GPSBabel's KML leaves a 0 out).
std::vector<uint8_t> PeerTrack() {
  std::vector<uint8_t> bytes;
  for (int seg = 0; seg < 3; ++seg) {
    for (int i = 0; i < 12; ++i) {
      const int sign = seg == 1 ? -1 : 1;
      test::AddRecord(bytes, RecordFields{.hdop = static_cast<uint8_t>(3 + i),
                                          .svidCount = static_cast<uint8_t>(4 + i),
                                          .msec = static_cast<uint16_t>((i * 137) % 1000),
                                          .utc = PackDateTime(12, 3, 5, 6 + 3 * seg, 10 + i, (i * 7) % 60),
                                          .lat = sign * 50 * (9000000 - 1234567 * seg + 4321 * i),
                                          .lon = 50 * (-20000000 + 7777777 * seg + 9876 * i),
                                          .alt = -1234 + 5678 * i + 100001 * seg,
                                          .sog = static_cast<uint16_t>(100 * i + 37 + seg),
                                          .cog = static_cast<uint16_t>((i * 3001 + seg * 7) % 36000),
                                          .climbRate = static_cast<int16_t>(i * 10 - 55),
                                          .flags = static_cast<uint8_t>(i == 0 ? 0x08 : 0),
                                          .bpm = static_cast<uint8_t>(60 + i + 20 * seg)});
    }
  }
  return bytes;
}

struct ReadPoint {
  double lat = 0, lon = 0;
  std::optional<double> ele;
  std::string time;
  bool breakBefore = false;  // the first point of a track or a segment
  std::string track;         // the name of its track
};

// The track points of a GPX text as GPSBabel writes it: position,
// elevation, time, and where tracks and segments begin.
std::vector<ReadPoint> ReadGpx(const std::string& gpx) {
  static const std::regex token(
      R"re(<trk>|<trkseg>|<name>([^<]*)</name>|<trkpt lat="([^"]+)" lon="([^"]+)"|<ele>([^<]+)</ele>|<time>([^<]+)</time>)re");
  std::vector<ReadPoint> points;
  std::string track;
  bool inPoint = false, pendingBreak = false;
  for (auto it = std::sregex_iterator(gpx.begin(), gpx.end(), token); it != std::sregex_iterator(); ++it) {
    const std::smatch& m = *it;
    const std::string all = m.str(0);
    if (all == "<trk>") {
      track.clear();
      inPoint = false;
      pendingBreak = true;
    } else if (all == "<trkseg>") {
      inPoint = false;
      pendingBreak = true;
    } else if (m[1].matched) {
      if (!inPoint) track = m.str(1);
    } else if (m[2].matched) {
      points.push_back({std::stod(m.str(2)), std::stod(m.str(3)), std::nullopt, "", pendingBreak, track});
      inPoint = true;
      pendingBreak = false;
    } else if (m[4].matched && inPoint) {
      points.back().ele = std::stod(m.str(4));
    } else if (m[5].matched && inPoint) {
      points.back().time = m.str(5);
    }
  }
  return points;
}

std::vector<ReadPoint> OfTrack(const std::vector<ReadPoint>& points, const std::string& track) {
  std::vector<ReadPoint> chosen;
  for (const ReadPoint& p : points)
    if (p.track == track) chosen.push_back(p);
  return chosen;
}

// The same points: lat/lon within 1e-7 degree, elevation within 0.1 m, equal
// times (when compareTimes) and equal segment breaks.
void ExpectSamePoints(const std::vector<ReadPoint>& ours, const std::vector<ReadPoint>& theirs, bool compareTimes) {
  ASSERT_EQ(ours.size(), theirs.size());
  for (size_t i = 0; i < ours.size(); ++i) {
    SCOPED_TRACE("point " + std::to_string(i));
    EXPECT_NEAR(ours[i].lat, theirs[i].lat, 1e-7);
    EXPECT_NEAR(ours[i].lon, theirs[i].lon, 1e-7);
    ASSERT_TRUE(ours[i].ele && theirs[i].ele);
    EXPECT_NEAR(*ours[i].ele, *theirs[i].ele, 0.1);
    if (compareTimes) {
      EXPECT_FALSE(ours[i].time.empty());
      EXPECT_EQ(ours[i].time, theirs[i].time);
    }
    EXPECT_EQ(ours[i].breakBefore, theirs[i].breakBefore);
  }
}

class PeerCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    bytes = PeerTrack();
    records = SbpRecordView::Over(bytes.data(), bytes.size());
    const TrackFileResult gpx = WriteGpxFile(records, dir / "native.gpx", {"day", true});
    ASSERT_TRUE(gpx.ok) << gpx.error;
    const TrackFileResult kml = WriteKmlFile(records, dir / "native.kml", {"day", true});
    ASSERT_TRUE(kml.ok) << kml.error;
  }
  std::vector<uint8_t> bytes;
  SbpRecordView records;
  test::ScratchDir dir{"kelvo-peer"};
};

TEST_F(PeerCheck, GpxValidatesAgainstGpx11AndTrackPointExtensionV2) {
  if (!Have("xmllint", "--version")) GTEST_SKIP() << "xmllint is not installed (apt install libxml2-utils)";
  const std::string schema = kData + "/xsd/kelvo-gpx.xsd";
  auto validate = [&](const std::string& file) {
    const test::RunResult r = RunTool({"xmllint", "--noout", "--schema", schema, file});
    return std::pair{r.exitCode == 0, r.out + r.err};
  };
  // The peer track, and the fixture with its impossible dates, a name that
  // needs escaping and the edges of every value.
  const auto [ok, out] = validate(dir / "native.gpx");
  EXPECT_TRUE(ok) << out;
  const std::vector<uint8_t> edges = test::Records({
      {.hdop = 255, .svidCount = 255, .msec = 65535, .utc = PackDateTime(13, 2, 29, 8, 0, 0), .lat = 900000000,
       .lon = 1800000000, .alt = INT32_MIN, .sog = 65535, .cog = 65535, .climbRate = -32768, .bpm = 255},
      {.utc = 0, .lat = -900000000, .lon = -1800000000, .alt = INT32_MAX, .cog = 35999, .climbRate = 32767},
      {.lat = 900000001, .lon = 5},
  });
  const std::string fixtureText = test::ReadFileBytes(kData + "/fixture.sbp");
  const std::vector<uint8_t> fixture(fixtureText.begin(), fixtureText.end());
  for (const auto& [name, data] : {std::pair{std::string("edges & <\"x\">\x01\xFF"), edges},
                                   std::pair{std::string("fixture"), fixture}}) {
    SCOPED_TRACE(name);
    const TrackFileResult r =
        WriteGpxFile(SbpFileRecords(data.data(), data.size()), dir / "check.gpx", {name, true});
    ASSERT_TRUE(r.ok) << r.error;
    const auto [valid, text] = validate(dir / "check.gpx");
    EXPECT_TRUE(valid) << text << test::ReadFileBytes(dir / "check.gpx");
    // The KML of the same records is well-formed XML (no KML schema here).
    ASSERT_TRUE(WriteKmlFile(SbpFileRecords(data.data(), data.size()), dir / "check.kml", {name, true}).ok);
    const test::RunResult kml = RunTool({"xmllint", "--noout", dir / "check.kml"});
    EXPECT_EQ(kml.exitCode, 0) << kml.err;
  }
  // The schemas do reject what they should: a course of 360, no heart rate
  // as 0, a latitude beyond the pole, elements out of order.
  const std::string good = test::ReadFileBytes(dir / "native.gpx");
  for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
           {"<gpxtpx:hr>60</gpxtpx:hr>", "<gpxtpx:hr>0</gpxtpx:hr>"},
           {"<gpxtpx:course>", "<gpxtpx:course>360"},
           {"lat=\"45.0000000\"", "lat=\"90.0000001\""},
           {"<sat>4</sat><hdop>0.6</hdop>", "<hdop>0.6</hdop><sat>4</sat>"}}) {
    SCOPED_TRACE(to);
    std::string broken = good;
    const size_t at = broken.find(from);
    ASSERT_NE(at, std::string::npos);
    broken.replace(at, from.size(), to);
    test::WriteText(dir / "broken.gpx", broken);
    EXPECT_FALSE(validate(dir / "broken.gpx").first);
  }
}

TEST_F(PeerCheck, GpsbabelReadsOurFilesBackToThePointsOfItsOwn) {
  if (!Have("gpsbabel", "-V")) GTEST_SKIP() << "gpsbabel is not installed (apt install gpsbabel)";
  // GPSBabel's own files, from our NMEA file, with its split at two hours.
  std::vector<char> text(kWriterBufferBytes);
  test::WriteText(dir / "day.NMEA", std::string(text.data(), WriteNmeaBatch(records, text.data(), text.size())));
  for (const auto& [format, out] : {std::pair{"gpx", "babel.gpx"},
                                    std::pair{"kml,lines=1,points=0,line_width=5,line_color=A00000A0,floating=0",
                                              "babel.kml"}}) {
    const test::RunResult r = RunTool({"gpsbabel", "-t", "-i", "nmea", "-f", dir / "day.NMEA", "-x",
                                       "track,split=2h", "-o", format, "-F", dir / out});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  }
  auto readBack = [&](const char* format, const std::string& file) {
    return ReadGpx(RunTool({"gpsbabel", "-t", "-i", format, "-f", file, "-o", "gpx", "-F", "-"}).out);
  };
  const std::vector<ReadPoint> theirGpx = readBack("gpx", dir / "babel.gpx");
  ASSERT_EQ(theirGpx.size(), records.size());
  {
    SCOPED_TRACE("GPX");
    ExpectSamePoints(readBack("gpx", dir / "native.gpx"), theirGpx, true);
  }
  const std::vector<ReadPoint> ourKml = readBack("kml", dir / "native.kml");
  {
    SCOPED_TRACE("KML lines");
    ExpectSamePoints(OfTrack(ourKml, "Path"), readBack("kml", dir / "babel.kml"), false);
  }
  {
    SCOPED_TRACE("KML replay");
    ExpectSamePoints(OfTrack(ourKml, "Replay"), theirGpx, true);
  }
  // Heart rate as GPSBabel reads it from the track-point extension.
  const std::string csv =
      RunTool({"gpsbabel", "-t", "-i", "gpx", "-f", dir / "native.gpx", "-o", "unicsv", "-F", "-"}).out;
  std::vector<int> rates;
  std::istringstream lines(csv);
  std::string header, line;
  std::getline(lines, header);
  const std::vector<std::string> columns = [&] {
    std::vector<std::string> c;
    std::istringstream h(header);
    for (std::string f; std::getline(h, f, ',');) c.push_back(f);
    return c;
  }();
  const size_t hrColumn = std::find(columns.begin(), columns.end(), "Heartrate") - columns.begin();
  ASSERT_LT(hrColumn, columns.size()) << header;
  while (std::getline(lines, line)) {
    std::istringstream l(line);
    std::string f;
    for (size_t c = 0; c <= hrColumn; ++c) std::getline(l, f, ',');
    rates.push_back(std::stoi(f));
  }
  ASSERT_EQ(rates.size(), records.size());
  for (size_t i = 0; i < records.size(); ++i) EXPECT_EQ(rates[i], records[i].bpm()) << i;
}

// Heart rate, speed and course read with XPath by the namespace of the
// extension, one TrackPointExtension per point, in order.
TEST_F(PeerCheck, XpathFindsHeartRateSpeedAndCourse) {
  if (!Have("xmllint", "--version")) GTEST_SKIP() << "xmllint is not installed (apt install libxml2-utils)";
  const std::string found = RunTool(
      {"xmllint", "--xpath",
       "//*[local-name()='trkpt']/*[local-name()='extensions']/*[local-name()='TrackPointExtension' and "
       "namespace-uri()='http://www.garmin.com/xmlschemas/TrackPointExtension/v2']",
       dir / "native.gpx"}).out;
  static const std::regex extension(
      R"re(<gpxtpx:hr>(\d+)</gpxtpx:hr><gpxtpx:speed>([0-9.]+)</gpxtpx:speed><gpxtpx:course>([0-9.]+)</gpxtpx:course>)re");
  std::vector<std::smatch> matches;
  for (auto it = std::sregex_iterator(found.begin(), found.end(), extension); it != std::sregex_iterator(); ++it)
    matches.push_back(*it);
  ASSERT_EQ(matches.size(), records.size()) << found;
  for (size_t i = 0; i < records.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(std::stoi(matches[i].str(1)), records[i].bpm());
    EXPECT_NEAR(std::stod(matches[i].str(2)), records[i].sog() / 100.0, 1e-9);
    EXPECT_NEAR(std::stod(matches[i].str(3)), records[i].cog() / 100.0, 1e-9);
  }
}

}  // namespace
}  // namespace kelvo
