// `kelvo convert`, `show` and `trk-to-rmc` run as programs with the real
// GPSBabel.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <thread>

#include "fake_platform.h"
#include "files/file_kind.h"
#include "recorded_feedback.h"
#include "track_fixtures.h"
#include "trackdata/conversion.h"

namespace kelvo {
namespace {

using test::RecordFields;

const std::string kData = KELVO_TEST_DATA;

bool HaveGpsbabel() { return std::system("gpsbabel -V >/dev/null 2>&1") == 0; }

struct GpxPoint {
  double lat, lon, ele;
  std::string time;
};

std::vector<GpxPoint> ReadGpxPoints(const std::string& gpx) {
  static const std::regex point(
      R"re(<trkpt lat="([-0-9.]+)" lon="([-0-9.]+)">\s*<ele>([-0-9.]+)</ele>\s*<time>([^<]+)</time>)re");
  std::vector<GpxPoint> points;
  for (auto it = std::sregex_iterator(gpx.begin(), gpx.end(), point); it != std::sregex_iterator(); ++it) {
    points.push_back({std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), (*it)[4]});
  }
  return points;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) ++n;
  return n;
}

class KelvoConvert : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveGpsbabel()) GTEST_SKIP() << "gpsbabel is not installed";
  }
  test::ScratchDir out{"kelvo-e2e-out"};
  std::string in = test::MakeTempDir("kelvo-e2e-in");
  ~KelvoConvert() override { std::filesystem::remove_all(in); }
};

struct Point {
  int32_t lat, lon, alt;
  uint32_t utc;
  uint16_t msec;
};

const Point kTrack[] = {
    {225000000, 1202500000, 12345, PackDateTime(12, 3, 5, 12, 34, 56), 250},
    {-335000000, -702500000, -150, PackDateTime(12, 3, 5, 12, 34, 57), 0},
    {-5000000, 1000000, 0, PackDateTime(12, 3, 5, 12, 35, 10), 500},
    {481234500, -1234500, 88800, PackDateTime(12, 3, 6, 0, 0, 1), 0},
};

std::vector<uint8_t> TrackBytes() {
  std::vector<uint8_t> bytes;
  for (const Point& p : kTrack)
    test::AddRecord(bytes, RecordFields{.msec = p.msec, .utc = p.utc, .lat = p.lat, .lon = p.lon, .alt = p.alt});
  return bytes;
}

TEST_F(KelvoConvert, GpxCarriesEveryRecordInOrderAndKmlHasOneLine) {
  const std::string path = in + "/day1.sbp";
  test::WriteBytes(path, TrackBytes());
  const test::RunResult r = test::RunKelvo({"convert", path}, out.path());
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  // The files written are the result; the conversion's own lines go to standard error.
  EXPECT_EQ(r.out, "wrote day1.NMEA\nwrote day1.plt\nwrote day1.gpx\nwrote day1.kml\n");
  EXPECT_EQ(r.err,
            "converting...\nGPX and KML: GPSBabel\nday1.kml(plt,nmea,gpx) files generated\n[Total:4,No Fix:0,Bad:0]\n");

  const std::vector<GpxPoint> points = ReadGpxPoints(test::ReadFileBytes(out / "day1.gpx"));
  ASSERT_EQ(points.size(), std::size(kTrack));
  for (size_t i = 0; i < points.size(); ++i) {
    SCOPED_TRACE(i);
    const Point& p = kTrack[i];
    EXPECT_NEAR(points[i].lat, p.lat * 1e-7, 2e-6);
    EXPECT_NEAR(points[i].lon, p.lon * 1e-7, 2e-6);
    EXPECT_NEAR(points[i].ele, p.alt / 100.0, 0.006);
    const PointTime t = DecodePackedDateTime(p.utc).time;
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d:%02d:%02d", 2000 + t.yearOffset, t.month, t.day, t.hour,
                  t.minute, t.second);
    EXPECT_EQ(points[i].time.substr(0, 19), stamp);
    const std::string rest = points[i].time.substr(19);
    const double fraction = rest.size() > 1 && rest[0] == '.' ? std::stod(rest.substr(0, rest.size() - 1)) : 0.0;
    EXPECT_NEAR(fraction, p.msec / 1000.0, 1e-9) << points[i].time;
  }
  EXPECT_EQ(Count(test::ReadFileBytes(out / "day1.gpx"), "<trk>"), 1u);

  const std::string kml = test::ReadFileBytes(out / "day1.kml");
  EXPECT_EQ(Count(kml, "<LineString>"), 1u);
  EXPECT_NE(kml.find("<width>5</width>"), std::string::npos);
  EXPECT_NE(kml.find("A00000A0"), std::string::npos);
  EXPECT_NE(kml.find("-70.250000,-33.500000"), std::string::npos);
  // The NMEA and PLT files as the writers give them.
  EXPECT_TRUE(test::Exists(out / "day1.NMEA"));
  EXPECT_TRUE(test::Exists(out / "day1.plt"));
}

TEST_F(KelvoConvert, SplitMakesTwoTracksAtAThreeHourGap) {
  std::vector<uint8_t> bytes;
  for (int i = 0; i < 3; ++i)
    test::AddRecord(bytes, RecordFields{.utc = PackDateTime(12, 3, 5, 8, 0, i), .lat = 100000 * i, .alt = 100});
  for (int i = 0; i < 3; ++i)
    test::AddRecord(bytes, RecordFields{.utc = PackDateTime(12, 3, 5, 11, 0, i), .lat = 500000 + 100000 * i});
  test::WriteBytes(in + "/gap.sbp", bytes);

  test::RunResult r = test::RunKelvo({"convert", in + "/gap.sbp"}, out.path());
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(Count(test::ReadFileBytes(out / "gap.gpx"), "<trk>"), 1u);

  r = test::RunKelvo({"convert", "--split", in + "/gap.sbp"}, out.path());
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  const std::string gpx = test::ReadFileBytes(out / "gap.gpx");
  EXPECT_EQ(Count(gpx, "<trk>"), 2u);
  EXPECT_EQ(ReadGpxPoints(gpx).size(), 6u);
  EXPECT_EQ(Count(test::ReadFileBytes(out / "gap.kml"), "<LineString>"), 2u);
  EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
}

TEST_F(KelvoConvert, GoldenFixtureThroughTheProgram) {
  const test::RunResult r = test::RunKelvo({"convert", kData + "/fixture.sbp"}, out.path());
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(test::ReadFileBytes(out / "fixture.NMEA"), test::ReadFileBytes(kData + "/fixture.NMEA"));
  EXPECT_EQ(test::ReadFileBytes(out / "fixture.plt"), test::ReadFileBytes(kData + "/fixture.plt"));
  EXPECT_NE(r.err.find("[Total:8,No Fix:1,Bad:3]"), std::string::npos) << r.err;  // one record at 0,0
}

TEST_F(KelvoConvert, FileNamesAreDataNotCommands) {
  const std::string name = "a b;'$(touch pwned)\"";
  test::WriteBytes(in + "/" + name + ".sbp", TrackBytes());
  const test::RunResult r = test::RunKelvo({"convert", in + "/" + name + ".sbp"}, out.path());
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_NE(r.err.find(name + ".kml(plt,nmea,gpx) files generated"), std::string::npos) << r.err;
  std::vector<std::string> made;
  for (const auto& e : std::filesystem::directory_iterator(out.path())) made.push_back(e.path().filename());
  std::sort(made.begin(), made.end());
  EXPECT_EQ(made, (std::vector<std::string>{name + ".NMEA", name + ".gpx", name + ".kml", name + ".plt"}));
  EXPECT_EQ(ReadGpxPoints(test::ReadFileBytes(out / (name + ".gpx"))).size(), std::size(kTrack));
}

// Without GPSBabel the native writers make GPX and KML, and say so; asked
// for by name, a missing GPSBabel is an error that says how to get it. The
// native files carry the heart rate either way.
TEST_F(KelvoConvert, WriterChoiceWithAndWithoutGpsbabel) {
  std::vector<uint8_t> bytes = TrackBytes();
  bytes[31] = 123;  // the first point's heart rate
  test::WriteBytes(in + "/day1.sbp", bytes);
  const std::string savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", in.c_str(), 1);  // a folder without gpsbabel
  const test::RunResult fallback = test::RunKelvo({"convert", in + "/day1.sbp"}, out.path());
  const test::RunResult asked = test::RunKelvo({"convert", "--writer", "gpsbabel", in + "/day1.sbp"}, out.path());
  setenv("PATH", savedPath.c_str(), 1);

  EXPECT_EQ(fallback.exitCode, 0) << fallback.err;
  EXPECT_EQ(fallback.err,
            "converting...\n"
            "GPX and KML: native writer (GPSBabel not found)\n"
            "day1.kml(plt,nmea,gpx) files generated\n"
            "[Total:4,No Fix:0,Bad:0]\n");
  EXPECT_EQ(fallback.out, "wrote day1.NMEA\nwrote day1.plt\nwrote day1.gpx\nwrote day1.kml\n");
  const std::string nativeGpx = test::ReadFileBytes(out / "day1.gpx");

  EXPECT_EQ(asked.exitCode, 1);
  EXPECT_EQ(asked.err,
            "converting...\n"
            "gpsbabel (GPX): program not found; GPX and KML files need GPSBabel, install it (apt install gpsbabel), "
            "or choose the native writer\n"
            " Failed to generate KML file!\n"
            "[Total:4,No Fix:0,Bad:0]\n");
  // The files written whole are kept and named; the GPX file of the run
  // before is as it was.
  EXPECT_EQ(asked.out, "wrote day1.NMEA\nwrote day1.plt\n");
  EXPECT_EQ(test::ReadFileBytes(out / "day1.gpx"), nativeGpx);

  // With GPSBabel there, native is still there for the asking.
  const test::RunResult native = test::RunKelvo({"convert", "--writer=native", in + "/day1.sbp"}, out.path());
  EXPECT_EQ(native.exitCode, 0) << native.err;
  EXPECT_NE(native.err.find("\nGPX and KML: native writer\n"), std::string::npos) << native.err;
  const std::string gpx = test::ReadFileBytes(out / "day1.gpx");
  EXPECT_NE(gpx.find("<gpxtpx:hr>123</gpxtpx:hr>"), std::string::npos);
  EXPECT_EQ(ReadGpxPoints(gpx).size(), std::size(kTrack));
  EXPECT_NE(test::ReadFileBytes(out / "day1.kml").find("<gx:Track>"), std::string::npos);
}

// Names of the files in a folder, sorted.
std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Several files into another folder, only the formats asked for: the NMEA
// file GPSBabel reads is not kept when not asked for, nothing lands in the
// current folder, one statistics line per file. Values that do not fit are
// usage errors with nothing written.
TEST_F(KelvoConvert, SeveralFilesIntoAFolderInChosenFormats) {
  test::WriteBytes(in + "/day1.sbp", TrackBytes());
  test::WriteBytes(in + "/day2.sbp", TrackBytes());
  std::filesystem::create_directory(out / "dest");

  const test::RunResult r = test::RunKelvo(
      {"convert", in + "/day1.sbp", in + "/day2.sbp", "-o", "dest", "--formats", "gpx,plt"}, out.path());
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(Count(r.err, "[Total:4,No Fix:0,Bad:0]\n"), 2u) << r.err;
  EXPECT_EQ(Count(r.out, "wrote "), 4u) << r.out;
  EXPECT_EQ(FilesIn(out / "dest"), (std::vector<std::string>{"day1.gpx", "day1.plt", "day2.gpx", "day2.plt"}));
  EXPECT_EQ(FilesIn(out.path()), std::vector<std::string>{"dest"});
  EXPECT_EQ(ReadGpxPoints(test::ReadFileBytes(out / "dest/day2.gpx")).size(), std::size(kTrack));

  // NMEA alone: GPSBabel is not asked for anything (none is on PATH here);
  // the files of the other formats, day1's of the first run too, are left
  // as they were.
  const std::string day1Gpx = test::ReadFileBytes(out / "dest/day1.gpx");
  const std::string savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", in.c_str(), 1);
  const test::RunResult nmea =
      test::RunKelvo({"convert", "--formats=nmea", "--output-dir", out / "dest", in + "/day1.sbp"});
  setenv("PATH", savedPath.c_str(), 1);
  ASSERT_EQ(nmea.exitCode, 0) << nmea.out << nmea.err;
  EXPECT_EQ(nmea.out, "wrote " + (out / "dest/day1.NMEA") + "\n");
  EXPECT_EQ(FilesIn(out / "dest"),
            (std::vector<std::string>{"day1.NMEA", "day1.gpx", "day1.plt", "day2.gpx", "day2.plt"}));
  EXPECT_EQ(test::ReadFileBytes(out / "dest/day1.gpx"), day1Gpx);

  for (const std::vector<std::string>& bad :
       {std::vector<std::string>{"--formats", "gpx,xml"}, {"--formats", "gpx,gpx"}, {"--formats", ""},
        {"-o", "nowhere"}, {"--formats", "gpx", "--open"}, {"--writer", "babel"}, {"--writer"}}) {
    std::vector<std::string> args = {"convert", in + "/day1.sbp"};
    args.insert(args.end(), bad.begin(), bad.end());
    const test::RunResult u = test::RunKelvo(args, out.path());
    EXPECT_EQ(u.exitCode, 2) << testing::PrintToString(bad) << u.err;
    EXPECT_EQ(u.out, "");
  }
  EXPECT_EQ(FilesIn(out.path()), std::vector<std::string>{"dest"});
}

// A stand-in for GPSBabel on PATH: a shell script that finds its output
// (after -F) and does what `body` says with it ($out), with the folder of
// the test's own files at hand ($marks).
class StandInGpsbabel {
 public:
  explicit StandInGpsbabel(const std::string& body) : folder_(test::MakeTempDir("kelvo-standin")) {
    const std::string script = folder_ + "/gpsbabel";
    test::WriteText(script, "#!/bin/sh\nmarks='" + folder_ +
                                "'\nfor a; do [ \"$prev\" = -F ] && out=$a; prev=$a; done\n" + body + "\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    saved_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (folder_ + ":/usr/bin:/bin").c_str(), 1);
  }
  ~StandInGpsbabel() {
    setenv("PATH", saved_.c_str(), 1);
    std::filesystem::remove_all(folder_);
  }
  const std::string& marks() const { return folder_; }

 private:
  std::string folder_;
  std::string saved_;
};

// Only the formats asked for are written: GPX alone leaves the NMEA, PLT and
// KML files of that name as they were (GPSBabel reads an NMEA file of the
// program's own, gone afterwards). A GPSBabel that fails, or an output that
// is a folder, leaves the earlier files as they were, and no part file.
TEST_F(KelvoConvert, FilesNotAskedForOrNotMadeWholeAreLeftAsTheyWere) {
  test::WriteBytes(in + "/day1.sbp", TrackBytes());
  for (const char* e : {".NMEA", ".plt", ".gpx", ".kml"}) test::WriteText(out / (std::string("day1") + e), "mine");
  const test::RunResult gpx = test::RunKelvo({"convert", "--formats", "gpx", in + "/day1.sbp"}, out.path());
  ASSERT_EQ(gpx.exitCode, 0) << gpx.err;
  EXPECT_EQ(gpx.out, "wrote day1.gpx\n");
  for (const char* e : {".NMEA", ".plt", ".kml"})
    EXPECT_EQ(test::ReadFileBytes(out / (std::string("day1") + e)), "mine") << e;
  EXPECT_EQ(ReadGpxPoints(test::ReadFileBytes(out / "day1.gpx")).size(), std::size(kTrack));
  EXPECT_EQ(FilesIn(out.path()), (std::vector<std::string>{"day1.NMEA", "day1.gpx", "day1.kml", "day1.plt"}));

  test::WriteText(out / "day1.gpx", "mine");
  {
    const StandInGpsbabel failing("echo partial > \"$out\"; echo 'stand-in: cannot convert' >&2; exit 1");
    const test::RunResult r = test::RunKelvo({"convert", "--writer", "gpsbabel", in + "/day1.sbp"}, out.path());
    EXPECT_EQ(r.exitCode, 1);
    // The program's own error text reaches the memo.
    EXPECT_NE(r.err.find("gpsbabel (GPX): failed with exit code 1: stand-in: cannot convert\n"), std::string::npos)
        << r.err;
    EXPECT_EQ(r.out, "wrote day1.NMEA\nwrote day1.plt\n");
  }
  EXPECT_EQ(test::ReadFileBytes(out / "day1.gpx"), "mine");
  EXPECT_EQ(test::ReadFileBytes(out / "day1.kml"), "mine");
  EXPECT_EQ(FilesIn(out.path()), (std::vector<std::string>{"day1.NMEA", "day1.gpx", "day1.kml", "day1.plt"}));

  std::filesystem::remove(out / "day1.gpx");
  std::filesystem::create_directories(out / "day1.gpx" + "/inner");
  const test::RunResult folder = test::RunKelvo({"convert", in + "/day1.sbp"}, out.path());
  EXPECT_EQ(folder.exitCode, 1);
  EXPECT_NE(folder.err.find("cannot write day1.gpx: day1.gpx is a folder\n"), std::string::npos) << folder.err;
  EXPECT_TRUE(std::filesystem::is_directory(out / "day1.gpx" + "/inner"));
  EXPECT_EQ(test::ReadFileBytes(out / "day1.kml"), "mine");
}

// GPSBabel's GPX of a log with records off the globe holds only points on
// it, as the GPX schema's ranges ask: GPSBabel is not given the others. The
// NMEA file still has every record.
TEST_F(KelvoConvert, GpsbabelsGpxOfALogWithRecordsOffTheGlobeHoldsPointsOnItOnly) {
  if (std::system("xmllint --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "xmllint is not installed";
  std::vector<uint8_t> bytes = TrackBytes();
  test::AddRecord(bytes, RecordFields{.utc = PackDateTime(12, 3, 6, 0, 0, 2), .lat = INT32_MIN + 1, .lon = 5});
  test::AddRecord(bytes, RecordFields{.utc = PackDateTime(12, 3, 6, 0, 0, 3), .lat = 5, .lon = INT32_MAX});
  test::WriteBytes(in + "/globe.sbp", bytes);
  const test::RunResult r = test::RunKelvo({"convert", "--writer", "gpsbabel", in + "/globe.sbp"}, out.path());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string nmea = test::ReadFileBytes(out / "globe.NMEA");
  EXPECT_EQ(Count(nmea, "\r\n"), 2 * (std::size(kTrack) + 2));
  // GPSBabel writes GPX 1.0, whose schema (not kept here) bounds lat and lon
  // as 1.1's does: checked point by point, the file as well-formed XML.
  const std::string gpx = test::ReadFileBytes(out / "globe.gpx");
  const std::vector<GpxPoint> points = ReadGpxPoints(gpx);
  EXPECT_EQ(points.size(), std::size(kTrack));
  EXPECT_EQ(Count(gpx, "<trkpt "), std::size(kTrack));
  for (const GpxPoint& p : points) {
    EXPECT_LE(std::abs(p.lat), 90.0);
    EXPECT_LE(std::abs(p.lon), 180.0);
  }
  const std::string xmllint = std::filesystem::exists("/usr/bin/xmllint") ? "/usr/bin/xmllint" : "/bin/xmllint";
  const test::RunResult wellFormed = test::RunProgram(xmllint, {"--noout", out / "globe.gpx"});
  EXPECT_EQ(wellFormed.exitCode, 0) << wellFormed.err;
  EXPECT_EQ(FilesIn(out.path()), (std::vector<std::string>{"globe.NMEA", "globe.gpx", "globe.kml", "globe.plt"}));
}

// --open where no program opens KML files: said, with the file; done.
TEST_F(KelvoConvert, OpenWithoutADesktopProgramSaysSo) {
  test::WriteBytes(in + "/day1.sbp", TrackBytes());
  const std::string savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", in.c_str(), 1);  // neither xdg-open nor gpsbabel
  const test::RunResult r = test::RunKelvo({"convert", "--open", in + "/day1.sbp"}, out.path());
  setenv("PATH", savedPath.c_str(), 1);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.err.find("No program here opens KML files: " + (out / "day1.kml") + " was written but not opened\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.out.find("wrote day1.kml\n"), std::string::npos);
}

// Ctrl-C or SIGTERM while GPSBabel runs: it is stopped and waited for (it
// writes nothing later), no part file or GPSBabel input is left, the earlier
// GPX and KML files stay, and kelvo exits 130 or 143 with one JSON document.
TEST_F(KelvoConvert, ASignalStopsGpsbabelAndLeavesNoPartFile) {
  test::WriteBytes(in + "/day1.sbp", TrackBytes());
  const StandInGpsbabel slow("touch \"$marks/started\"; sleep 2; echo late > \"$out\"; echo late > \"$marks/late\"");
  for (const int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(sig);
    std::filesystem::remove_all(out / "dest");
    std::filesystem::create_directory(out / "dest");
    std::filesystem::remove(slow.marks() + "/started");
    for (const char* e : {".gpx", ".kml"}) test::WriteText(out / (std::string("dest/day1") + e), "mine");
    test::BackgroundKelvo run(out.path(), {"--json", "convert", "-o", "dest", "--writer", "gpsbabel", in + "/day1.sbp"},
                              "run");
    ASSERT_TRUE(test::WaitUntil([&] { return test::Exists(slow.marks() + "/started"); }, 10000)) << run.Output();
    run.Signal(sig);
    EXPECT_EQ(run.Wait(10000), 128 + sig);
    EXPECT_FALSE(run.killedBySignal());
    // Long after the stand-in would have written.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    EXPECT_FALSE(test::Exists(slow.marks() + "/late"));
    EXPECT_EQ(FilesIn(out / "dest"), (std::vector<std::string>{"day1.NMEA", "day1.gpx", "day1.kml", "day1.plt"}));
    EXPECT_EQ(test::ReadFileBytes(out / "dest/day1.gpx"), "mine");
    EXPECT_EQ(test::ReadFileBytes(out / "dest/day1.kml"), "mine");
    const std::string doc = run.Out();
    EXPECT_EQ(Count(doc, "\n"), 1u) << doc;
    EXPECT_NE(doc.find("\"outcome\":\"interrupted\""), std::string::npos) << doc;
    EXPECT_NE(doc.find("\"exit\":" + std::to_string(128 + sig)), std::string::npos) << doc;
    EXPECT_NE(doc.find("\"files\":[\"dest/day1.NMEA\",\"dest/day1.plt\"]"), std::string::npos) << doc;
    EXPECT_NE(run.Err().find("kelvo convert: interrupted"), std::string::npos) << run.Err();
  }
}

TEST_F(KelvoConvert, InputErrors) {
  struct Case {
    std::string file;
    int exitCode;
    std::string err;
  };
  test::WriteBytes(in + "/empty.sbp", {});
  test::WriteBytes(in + "/notes.TXT", TrackBytes());
  const Case cases[] = {
      {in + "/missing.sbp", 1, "File not exist!\nkelvo convert: " + in + "/missing.sbp does not exist\n"},
      {in + "/empty.sbp", 1, "kelvo convert: " + in + "/empty.sbp holds no records (0 bytes): nothing to convert\n"},
      {in + "/notes.TXT", 1, "Wrong .SBP file Error\n"},
  };
  std::vector<Case> all(std::begin(cases), std::end(cases));
  if (geteuid() != 0) {  // permissions do not stop root
    test::WriteBytes(in + "/locked.sbp", TrackBytes());
    std::filesystem::permissions(in + "/locked.sbp", std::filesystem::perms::none);
    all.push_back({in + "/locked.sbp", 1, " Failed to generate KML file!\n"});
  }
  for (const Case& c : all) {
    const test::RunResult r = test::RunKelvo({"convert", c.file}, out.path());
    EXPECT_EQ(r.exitCode, c.exitCode) << c.file;
    EXPECT_EQ(r.err, c.err) << c.file;
  }
  EXPECT_EQ(test::RunKelvo({"convert"}, out.path()).exitCode, 2);
  EXPECT_EQ(test::RunKelvo({"convert", "a.sbp", "--bogus"}, out.path()).exitCode, 2);
  EXPECT_TRUE(std::filesystem::is_empty(out.path()));
}

TEST(KelvoShow, GridColumnsAsTextAndCsv) {
  const test::RunResult table = test::RunKelvo({"show", kData + "/fixture.sbp"});
  ASSERT_EQ(table.exitCode, 0) << table.err;
  std::vector<std::string> lines;
  std::stringstream ss(table.out);
  for (std::string l; std::getline(ss, l);) lines.push_back(l);
  ASSERT_EQ(lines.size(), 9u);  // header and eight records after the lead block
  EXPECT_NE(lines[0].find("VUD-U2"), std::string::npos);
  EXPECT_NE(lines[0].find("Climb Rate"), std::string::npos);

  const test::RunResult csv = test::RunKelvo({"show", "--csv", kData + "/fixture.sbp"});
  ASSERT_EQ(csv.exitCode, 0);
  std::stringstream cs(csv.out);
  std::string header, first, second, fourth;
  std::getline(cs, header);
  std::getline(cs, first);
  std::getline(cs, second);
  std::getline(cs, fourth);
  std::getline(cs, fourth);
  EXPECT_EQ(header, "VUD-U2,HDOP,SVID#,Msec,UTC,SVID List,Lat,Lon,Alt,SOG,COG,Climb Rate,Flags,BPM");
  EXPECT_EQ(first, "1,1.0,8,250,2012-03-05 12:34:56,0000001fh,225000000,1202500000,12345,1.94,90.00,0,08h,72");
  EXPECT_EQ(second, "2,1.4,9,1250,2012-03-05 12:34:57,00000000h,-335000000,-702500000,-150,5.00,0.05,-12,00h,0");
  EXPECT_EQ(fourth.substr(0, 30), "4,1.0,8,999,2008-01-01 00:00:0");

  EXPECT_EQ(test::RunKelvo({"show", "/nonexistent/x.sbp"}).exitCode, 1);
  EXPECT_EQ(test::RunKelvo({"show"}).exitCode, 2);
}

// Ctrl-C while show lists a long log into a pipe: it ends after the rows
// under way, with status 130, and what it listed is the start of the whole
// listing, in whole rows.
TEST(KelvoShow, ASignalEndsTheListingAfterWholeRows) {
  test::ScratchDir dir("kelvo-e2e-show");
  std::vector<uint8_t> bytes;
  for (uint32_t i = 0; i < 262144; ++i)
    test::AddRecord(bytes, RecordFields{.utc = PackDateTime(24, 5, 29, 10, i / 60 % 60, i % 60),
                                        .lat = static_cast<int32_t>(i)});
  test::WriteBytes("long.sbp", bytes);
  const test::RunResult whole = test::RunKelvo({"show", "--csv", "long.sbp"}, dir.path());
  ASSERT_EQ(whole.exitCode, 0);
  ASSERT_EQ(mkfifo("run.out", 0600), 0);
  // Opened for reading first, so that the program's open of it goes through.
  const int reader = open("run.out", O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  test::BackgroundKelvo run(dir.path(), {"show", "--csv", "long.sbp"}, "run");
  std::string got;
  auto readSome = [&](size_t atLeast, int timeoutMs) {
    test::WaitUntil([&] {
      char buf[65536];
      for (ssize_t n; (n = read(reader, buf, sizeof buf)) > 0;) got.append(buf, static_cast<size_t>(n));
      return got.size() >= atLeast;
    }, timeoutMs);
  };
  readSome(1, 10000);  // the listing has begun: the signal is caught
  run.Signal(SIGINT);
  readSome(whole.out.size(), 3000);  // the rest, until the program ends
  EXPECT_EQ(run.Wait(10000), 130);
  EXPECT_FALSE(run.killedBySignal());
  readSome(whole.out.size(), 200);
  close(reader);
  ASSERT_FALSE(got.empty());
  EXPECT_LT(got.size(), whole.out.size());
  EXPECT_EQ(whole.out.compare(0, got.size(), got), 0);
  EXPECT_EQ(got.back(), '\n');
  EXPECT_NE(run.Err().find("kelvo show: interrupted after "), std::string::npos) << run.Err();
}

// A listing that cannot be written (a full disk: /dev/full) fails with the
// system's cause instead of ending as done.
TEST(KelvoShow, AListingThatCannotBeWrittenFailsWithItsCause) {
  test::ScratchDir dir("kelvo-e2e-show-full");
  std::filesystem::create_symlink("/dev/full", "run.out");
  test::BackgroundKelvo run(dir.path(), {"show", "--csv", kData + "/fixture.sbp"}, "run");
  EXPECT_EQ(run.Wait(10000), 1);
  EXPECT_NE(run.Err().find("kelvo show: cannot write the listing: " + FileErrorCause(ENOSPC) + "\n"),
            std::string::npos)
      << run.Err();
}

TEST(KelvoTrkToRmc, DefaultImageAndExplicitPath) {
  test::ScratchDir dir("kelvo-e2e-trk");
  std::vector<uint8_t> image(65536, 0xFF);
  test::PutLe(image, 0, PackDateTime(12, 3, 5, 12, 34, 56), 4);
  test::PutLe(image, 4, 225000000, 4);
  test::PutLe(image, 8, 1202500000, 4);
  test::PutLe(image, 12, 1000, 2);
  test::WriteBytes(dir / "drimo_trk_64kb.bin", image);
  test::RunResult r = test::RunKelvo({"trk-to-rmc"}, dir.path());
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, "TRK To RMC conversion complete!\n");
  EXPECT_EQ(test::ReadFileBytes(dir / "TRK_0_RMC.TXT").substr(0, 22), "$GPGGA,123456,2230.000");
  EXPECT_EQ(test::ReadFileBytes(dir / "TRK_1_RMC.TXT"), "");

  test::WriteBytes(dir / "short.bin", std::vector<uint8_t>(100));
  r = test::RunKelvo({"trk-to-rmc", dir / "short.bin"}, dir.path());
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "Import trk file(64K bin) file size error!\n");

  // A quarter file that cannot be created fails the run.
  std::filesystem::remove(dir / "TRK_1_RMC.TXT");
  std::filesystem::create_directory(dir / "TRK_1_RMC.TXT");
  r = test::RunKelvo({"trk-to-rmc"}, dir.path());
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "TRK To RMC conversion failed: cannot write TRK_1_RMC.TXT!\n");
}

}  // namespace
}  // namespace kelvo
