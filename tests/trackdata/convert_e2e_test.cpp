// The golden fixture, and `kelvo convert`, `show` and `trk-to-rmc` run as
// programs with the real GPSBabel.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <regex>
#include <sstream>

#include "fake_platform.h"
#include "feedback/memory_form.h"
#include "track_fixtures.h"
#include "trackdata/conversion.h"

namespace kelvo {
namespace {

using test::RecordFields;

const std::string kData = KELVO_TEST_DATA;

// Stands in for GPSBabel so that the test needs no installed program: each call reports a normal
// exit with code 0 and empty output text.
class NoPrograms : public ProgramRunner {
 public:
  ProgramOutcome Run(const std::string&, const std::vector<std::string>& args, int, MessagePump&) override {
    // The last argument is taken as the output path. An empty file is left there, so code that
    // looks for the program's output finds one.
    test::WriteText(args.back(), "");
    return {ProgramOutcome::Status::Exited, 0, {}};
  }
};

// Refuses every request to open a page or a file, so a test run cannot start anything on the
// desktop.
class NoDesktop : public DesktopOpener {
 public:
  bool OpenUrl(const std::string&) override { return false; }
  bool OpenFile(const std::string&) override { return false; }
};

// The fixture holds a lead block, the worked example, southern and western
// points, msec 1250, second 61, day 0, 29 February 2013 and minutes that
// round to 60. Its NMEA and PLT texts were formed independently
// (tests/data/make_sbp_fixture.py).
TEST(GoldenFixture, NmeaAndPltByteForByte) {
  test::ScratchDir dir;
  MemoryForm form;
  NoPrograms programs;
  NoDesktop desktop;
  test::CountingPump pump;
  TrackConverter converter(form, programs, desktop, pump);
  // Runs the converter inside the test process, with the second argument as the base name of the
  // outputs. They are read back below by relative name, so they must land in the current folder.
  ASSERT_EQ(converter.ConvertSbpFile(kData + "/fixture.sbp", "fixture"), 0);
  EXPECT_EQ(converter.totals.total, 8u);
  EXPECT_EQ(test::ReadFileBytes("fixture.NMEA"), test::ReadFileBytes(kData + "/fixture.NMEA"));
  EXPECT_EQ(test::ReadFileBytes("fixture.plt"), test::ReadFileBytes(kData + "/fixture.plt"));
}

// The shell returns a non-zero status both when the program is missing and when it fails, so 0
// means that it is present and runs.
bool HaveGpsbabel() { return std::system("gpsbabel -V >/dev/null 2>&1") == 0; }

// The time stays as text so that the test can compare its seconds and its fraction separately.
struct GpxPoint {
  double lat, lon, ele;
  std::string time;
};

std::vector<GpxPoint> ReadGpxPoints(const std::string& gpx) {
  // A point matches only if its elevation and then its time directly follow the opening tag. One
  // that lacks either is passed over, so callers that compare the number of points also check that
  // every point has both.
  static const std::regex point(
      R"re(<trkpt lat="([-0-9.]+)" lon="([-0-9.]+)">\s*<ele>([-0-9.]+)</ele>\s*<time>([^<]+)</time>)re");
  std::vector<GpxPoint> points;
  for (auto it = std::sregex_iterator(gpx.begin(), gpx.end(), point); it != std::sregex_iterator(); ++it) {
    points.push_back({std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), (*it)[4]});
  }
  return points;
}

// Counts matches that do not overlap, because the search resumes after the whole match: "aa" is
// found twice in "aaaa". The text searched for must not be empty, or the position would never
// advance.
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) ++n;
  return n;
}

// GoogleTest builds a new fixture for each test, so no test sees another's files. Inputs and
// outputs live in separate folders, which lets the tests list the output folder and expect exactly
// the files that the program made.
class KelvoConvert : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running. The destructor still runs and removes
    // the input folder.
    if (!HaveGpsbabel()) GTEST_SKIP() << "gpsbabel is not installed";
  }
  test::ScratchDir out{"kelvo-e2e-out"};
  std::string in = test::MakeTempDir("kelvo-e2e-in");
  ~KelvoConvert() override { std::filesystem::remove_all(in); }
};

// One logged point in stored units: latitude and longitude in 1e-7 degree, altitude in
// centimetres. South, west and below zero are negative.
struct Point {
  int32_t lat, lon, alt;
  uint32_t utc;
  uint16_t msec;
};

// The first point is 22.5 N, 120.25 E at 123.45 m. The four cover both signs of latitude and
// longitude, a negative and a zero altitude, and fractions of a second. Between the last two lie
// more than eleven hours and a midnight, which must not split the track unless that is asked for.
const Point kTrack[] = {
    {225000000, 1202500000, 12345, PackDateTime(12, 3, 5, 12, 34, 56), 250},
    {-335000000, -702500000, -150, PackDateTime(12, 3, 5, 12, 34, 57), 0},
    {-5000000, 1000000, 0, PackDateTime(12, 3, 5, 12, 35, 10), 500},
    {481234500, -1234500, 88800, PackDateTime(12, 3, 6, 0, 0, 1), 0},
};

// Fields not named here keep the defaults of RecordFields.
std::vector<uint8_t> TrackBytes() {
  std::vector<uint8_t> bytes;
  for (const Point& p : kTrack)
    test::AddRecord(bytes, RecordFields{.msec = p.msec, .utc = p.utc, .lat = p.lat, .lon = p.lon, .alt = p.alt});
  return bytes;
}

TEST_F(KelvoConvert, GpxCarriesEveryRecordInOrderAndKmlHasOneLine) {
  const std::string path = in + "/day1.sbp";
  test::WriteBytes(path, TrackBytes());
  // The program runs with the output folder as its current folder, which is why it reports bare
  // file names.
  const test::RunResult r = test::RunKelvo({"convert", path}, out.path());
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  // The files written are the result; the conversion's own lines go to standard error.
  EXPECT_EQ(r.out, "wrote day1.NMEA\nwrote day1.plt\nwrote day1.gpx\nwrote day1.kml\n");
  EXPECT_EQ(r.err,
            "converting...\nGPX and KML: GPSBabel\nday1.kml(plt,nmea,gpx) files generated\n[Total:4,No Fix:0,Bad:0]\n");

  const std::vector<GpxPoint> points = ReadGpxPoints(test::ReadFileBytes(out / "day1.gpx"));
  // Must stop the test on a mismatch, since the loop indexes kTrack by the same number.
  ASSERT_EQ(points.size(), std::size(kTrack));
  for (size_t i = 0; i < points.size(); ++i) {
    SCOPED_TRACE(i);
    const Point& p = kTrack[i];
    // The position has passed through NMEA's minutes and GPSBabel's decimals, so it comes back
    // rounded; the tolerance is about 0.2 m of latitude.
    EXPECT_NEAR(points[i].lat, p.lat * 1e-7, 2e-6);
    EXPECT_NEAR(points[i].lon, p.lon * 1e-7, 2e-6);
    // Stored centimetres become metres. The tolerance is less than one stored unit of 0.01 m, so
    // an altitude wrong by a single unit fails.
    EXPECT_NEAR(points[i].ele, p.alt / 100.0, 0.006);
    // The decoded year counts from 2000, so 12 is printed as 2012 below.
    const PointTime t = DecodePackedDateTime(p.utc).time;
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d:%02d:%02d", 2000 + t.yearOffset, t.month, t.day, t.hour,
                  t.minute, t.second);
    EXPECT_EQ(points[i].time.substr(0, 19), stamp);
    const std::string rest = points[i].time.substr(19);
    // What follows the 19 characters of date and time is either "Z" or a fraction such as ".250Z".
    // Dropping the last character leaves ".250", which reads as 0.25 and matches msec 250; a bare
    // "Z" counts as 0.
    const double fraction = rest.size() > 1 && rest[0] == '.' ? std::stod(rest.substr(0, rest.size() - 1)) : 0.0;
    EXPECT_NEAR(fraction, p.msec / 1000.0, 1e-9) << points[i].time;
  }
  EXPECT_EQ(Count(test::ReadFileBytes(out / "day1.gpx"), "<trk>"), 1u);

  const std::string kml = test::ReadFileBytes(out / "day1.kml");
  EXPECT_EQ(Count(kml, "<LineString>"), 1u);
  EXPECT_NE(kml.find("<width>5</width>"), std::string::npos);
  EXPECT_NE(kml.find("A00000A0"), std::string::npos);
  // KML puts longitude before latitude; this is the second point of kTrack.
  EXPECT_NE(kml.find("-70.250000,-33.500000"), std::string::npos);
  // The NMEA and PLT files as the writers give them.
  EXPECT_TRUE(test::Exists(out / "day1.NMEA"));
  EXPECT_TRUE(test::Exists(out / "day1.plt"));
}

TEST_F(KelvoConvert, SplitMakesTwoTracksAtAThreeHourGap) {
  std::vector<uint8_t> bytes;
  // Two groups of three points. The first ends at 08:00:02 and the second starts at 11:00:00, so
  // the actual gap is 2 h 59 min 58 s, two seconds short of three hours.
  for (int i = 0; i < 3; ++i)
    test::AddRecord(bytes, RecordFields{.utc = PackDateTime(12, 3, 5, 8, 0, i), .lat = 100000 * i, .alt = 100});
  for (int i = 0; i < 3; ++i)
    test::AddRecord(bytes, RecordFields{.utc = PackDateTime(12, 3, 5, 11, 0, i), .lat = 500000 + 100000 * i});
  test::WriteBytes(in + "/gap.sbp", bytes);

  test::RunResult r = test::RunKelvo({"convert", in + "/gap.sbp"}, out.path());
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(Count(test::ReadFileBytes(out / "gap.gpx"), "<trk>"), 1u);

  // The same input in the same folder: this run replaces the gap.gpx of the run before, so the
  // counts below belong to the split alone.
  r = test::RunKelvo({"convert", "--split", in + "/gap.sbp"}, out.path());
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  const std::string gpx = test::ReadFileBytes(out / "gap.gpx");
  EXPECT_EQ(Count(gpx, "<trk>"), 2u);
  // Splitting must not lose or repeat a point at the border: three and three remain six.
  EXPECT_EQ(ReadGpxPoints(gpx).size(), 6u);
  EXPECT_EQ(Count(test::ReadFileBytes(out / "gap.kml"), "<LineString>"), 2u);
  EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
}

TEST_F(KelvoConvert, GoldenFixtureThroughTheProgram) {
  const test::RunResult r = test::RunKelvo({"convert", kData + "/fixture.sbp"}, out.path());
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(test::ReadFileBytes(out / "fixture.NMEA"), test::ReadFileBytes(kData + "/fixture.NMEA"));
  EXPECT_EQ(test::ReadFileBytes(out / "fixture.plt"), test::ReadFileBytes(kData + "/fixture.plt"));
  // Bad records are reported but do not fail the run: the exit code is still 0 and both files
  // match in full.
  EXPECT_NE(r.err.find("[Total:8,No Fix:0,Bad:3]"), std::string::npos) << r.err;
}

TEST_F(KelvoConvert, FileNamesAreDataNotCommands) {
  // Holds a space, a semicolon, both kinds of quote and a command substitution. If a shell ever
  // read this name, it could break the command apart or leave a file called "pwned" in the output
  // folder.
  const std::string name = "a b;'$(touch pwned)\"";
  test::WriteBytes(in + "/" + name + ".sbp", TrackBytes());
  const test::RunResult r = test::RunKelvo({"convert", in + "/" + name + ".sbp"}, out.path());
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_NE(r.err.find(name + ".kml(plt,nmea,gpx) files generated"), std::string::npos) << r.err;
  std::vector<std::string> made;
  for (const auto& e : std::filesystem::directory_iterator(out.path())) made.push_back(e.path().filename());
  // Directory order is unspecified, so the names are sorted. Upper case sorts before lower case,
  // which puts .NMEA first. The exact list also shows that no extra file was made.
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
  // Copied into a string because the pointer from getenv may no longer be valid after setenv.
  const std::string savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  // Child processes inherit this environment, so both runs below search a folder that holds only
  // the input file.
  setenv("PATH", in.c_str(), 1);  // a folder without gpsbabel
  const test::RunResult fallback = test::RunKelvo({"convert", in + "/day1.sbp"}, out.path());
  const test::RunResult asked = test::RunKelvo({"convert", "--writer", "gpsbabel", in + "/day1.sbp"}, out.path());
  // Put back before the checks, because the native run further down expects GPSBabel to be
  // reachable again.
  setenv("PATH", savedPath.c_str(), 1);

  EXPECT_EQ(fallback.exitCode, 0) << fallback.err;
  EXPECT_EQ(fallback.err,
            "converting...\n"
            "GPX and KML: native writer (GPSBabel not found)\n"
            "day1.kml(plt,nmea,gpx) files generated\n"
            "[Total:4,No Fix:0,Bad:0]\n");
  EXPECT_EQ(fallback.out, "wrote day1.NMEA\nwrote day1.plt\nwrote day1.gpx\nwrote day1.kml\n");

  EXPECT_EQ(asked.exitCode, 1);
  EXPECT_EQ(asked.err,
            "converting...\n"
            "gpsbabel (GPX): program not found; GPX and KML files need GPSBabel, install it (apt install gpsbabel), "
            "or choose the native writer\n"
            " Failed to generate KML file!\n"
            "[Total:4,No Fix:0,Bad:0]\n");
  // A failed run announces no files, even though the NMEA file stays on disk.
  EXPECT_EQ(asked.out, "");
  EXPECT_TRUE(test::Exists(out / "day1.NMEA"));  // the files written here are kept
  // The fallback run had written a day1.gpx in this same folder, so its absence shows that the
  // failed run does not leave an older result behind as if it were new.
  EXPECT_FALSE(test::Exists(out / "day1.gpx"));

  // With GPSBabel there, native is still there for the asking.
  const test::RunResult native = test::RunKelvo({"convert", "--writer=native", in + "/day1.sbp"}, out.path());
  EXPECT_EQ(native.exitCode, 0) << native.err;
  // The line must end right after "native writer": the remark that GPSBabel was not found belongs
  // to the fallback alone.
  EXPECT_NE(native.err.find("\nGPX and KML: native writer\n"), std::string::npos) << native.err;
  const std::string gpx = test::ReadFileBytes(out / "day1.gpx");
  EXPECT_NE(gpx.find("<gpxtpx:hr>123</gpxtpx:hr>"), std::string::npos);
  EXPECT_EQ(ReadGpxPoints(gpx).size(), std::size(kTrack));
  EXPECT_NE(test::ReadFileBytes(out / "day1.kml").find("<gx:Track>"), std::string::npos);
}

TEST_F(KelvoConvert, GpsbabelErrorTextReachesTheMemo) {
  // A GPX output that is a folder: gpsbabel cannot write it and says so.
  test::WriteBytes(in + "/day1.sbp", TrackBytes());
  // The inner folder keeps day1.gpx from being empty, so a plain remove or a rename cannot clear
  // it out of the way.
  std::filesystem::create_directories(out / "day1.gpx" + "/inner");
  const test::RunResult r = test::RunKelvo({"convert", in + "/day1.sbp"}, out.path());
  EXPECT_EQ(r.exitCode, 1);
  // Only the prefix is checked, since the wording after it is GPSBabel's own.
  EXPECT_NE(r.err.find("gpsbabel (GPX): "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("\n Failed to generate KML file!\n"), std::string::npos) << r.err;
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
  // The folder has to exist beforehand; naming one that does not is among the usage errors below.
  std::filesystem::create_directory(out / "dest");

  const test::RunResult r = test::RunKelvo(
      {"convert", in + "/day1.sbp", in + "/day2.sbp", "-o", "dest", "--formats", "gpx,plt"}, out.path());
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(Count(r.err, "[Total:4,No Fix:0,Bad:0]\n"), 2u) << r.err;
  // Two inputs in two formats make four files.
  EXPECT_EQ(Count(r.out, "wrote "), 4u) << r.out;
  EXPECT_EQ(FilesIn(out / "dest"), (std::vector<std::string>{"day1.gpx", "day1.plt", "day2.gpx", "day2.plt"}));
  EXPECT_EQ(FilesIn(out.path()), std::vector<std::string>{"dest"});
  EXPECT_EQ(ReadGpxPoints(test::ReadFileBytes(out / "dest/day2.gpx")).size(), std::size(kTrack));

  // NMEA alone: GPSBabel is not asked for anything (none is on PATH here);
  // day1's files of the first run no longer match and are gone, day2's stay.
  const std::string savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", in.c_str(), 1);
  // No working folder is passed this time, so the output folder is given by its full path.
  const test::RunResult nmea =
      test::RunKelvo({"convert", "--formats=nmea", "--output-dir", out / "dest", in + "/day1.sbp"});
  setenv("PATH", savedPath.c_str(), 1);
  ASSERT_EQ(nmea.exitCode, 0) << nmea.out << nmea.err;
  EXPECT_EQ(FilesIn(out / "dest"),
            (std::vector<std::string>{"day1.NMEA", "day2.gpx", "day2.plt"}));

  // In order: an unknown format, a repeated one, an empty list, a folder that does not exist,
  // --open while KML is not chosen, an unknown writer, and a writer option without its value. The
  // first entry spells out its type because the element type of the list is deduced from it.
  for (const std::vector<std::string>& bad :
       {std::vector<std::string>{"--formats", "gpx,xml"}, {"--formats", "gpx,gpx"}, {"--formats", ""},
        {"-o", "nowhere"}, {"--formats", "gpx", "--open"}, {"--writer", "babel"}, {"--writer"}}) {
    std::vector<std::string> args = {"convert", in + "/day1.sbp"};
    args.insert(args.end(), bad.begin(), bad.end());
    const test::RunResult u = test::RunKelvo(args, out.path());
    // Exit code 2 stands for a usage error, as against 1 for a run that failed.
    EXPECT_EQ(u.exitCode, 2) << testing::PrintToString(bad) << u.err;
    EXPECT_EQ(u.out, "");
  }
  EXPECT_EQ(FilesIn(out.path()), std::vector<std::string>{"dest"});
}

TEST_F(KelvoConvert, InputErrors) {
  struct Case {
    std::string file;
    int exitCode;
    std::string err;
  };
  test::WriteBytes(in + "/empty.sbp", {});
  // The content is valid, so the refusal rests on the file's extension.
  test::WriteBytes(in + "/notes.TXT", TrackBytes());
  const Case cases[] = {
      {in + "/missing.sbp", 1, "File not exist!\nkelvo convert: " + in + "/missing.sbp does not exist\n"},
      {in + "/empty.sbp", 1, "kelvo convert: " + in + "/empty.sbp holds no records (0 bytes): nothing to convert\n"},
      {in + "/notes.TXT", 1, "Wrong .SBP file Error\n"},
  };
  // Copied into a vector because the next case is added only when permissions can be tested.
  std::vector<Case> all(std::begin(cases), std::end(cases));
  if (geteuid() != 0) {  // permissions do not stop root
    test::WriteBytes(in + "/locked.sbp", TrackBytes());
    // The fixture can still delete this file, as removal depends on the permissions of the folder
    // and not of the file.
    std::filesystem::permissions(in + "/locked.sbp", std::filesystem::perms::none);
    all.push_back({in + "/locked.sbp", 1, " Failed to generate KML file!\n"});
  }
  for (const Case& c : all) {
    const test::RunResult r = test::RunKelvo({"convert", c.file}, out.path());
    EXPECT_EQ(r.exitCode, c.exitCode) << c.file;
    EXPECT_EQ(r.err, c.err) << c.file;
  }
  EXPECT_EQ(test::RunKelvo({"convert"}, out.path()).exitCode, 2);
  // The file a.sbp does not exist either, but the unknown option is reported first: a missing file
  // would give 1.
  EXPECT_EQ(test::RunKelvo({"convert", "a.sbp", "--bogus"}, out.path()).exitCode, 2);
  // Checked once after all the runs, so none of them may leave even a partial output.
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
  // Reads into the same string twice on purpose: the third row is overwritten and the fourth
  // remains.
  std::getline(cs, fourth);
  EXPECT_EQ(header, "VUD-U2,HDOP,SVID#,Msec,UTC,SVID List,Lat,Lon,Alt,SOG,COG,Climb Rate,Flags,BPM");
  // Latitude, longitude and altitude appear as the stored integers, while HDOP, speed and course
  // are scaled. In the second row, msec 1250 is shown as logged and is not carried into the
  // seconds.
  EXPECT_EQ(first, "1,1.0,8,250,2012-03-05 12:34:56,0000001fh,225000000,1202500000,12345,1.94,90.00,0,08h,72");
  EXPECT_EQ(second, "2,1.4,9,1250,2012-03-05 12:34:57,00000000h,-335000000,-702500000,-150,5.00,0.05,-12,00h,0");
  // The prefix stops before the last digit of the seconds.
  EXPECT_EQ(fourth.substr(0, 30), "4,1.0,8,999,2008-01-01 00:00:0");

  EXPECT_EQ(test::RunKelvo({"show", "/nonexistent/x.sbp"}).exitCode, 1);
  EXPECT_EQ(test::RunKelvo({"show"}).exitCode, 2);
}

TEST(KelvoTrkToRmc, DefaultImageAndExplicitPath) {
  test::ScratchDir dir("kelvo-e2e-trk");
  // Every byte starts as 0xFF, and a single record is then written at the start, so the rest of
  // the image holds no points.
  std::vector<uint8_t> image(65536, 0xFF);
  test::PutLe(image, 0, PackDateTime(12, 3, 5, 12, 34, 56), 4);
  test::PutLe(image, 4, 225000000, 4);
  test::PutLe(image, 8, 1202500000, 4);
  test::PutLe(image, 12, 1000, 2);
  test::WriteBytes(dir / "drimo_trk_64kb.bin", image);
  // Without a path the command reads drimo_trk_64kb.bin from its current folder.
  test::RunResult r = test::RunKelvo({"trk-to-rmc"}, dir.path());
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, "TRK To RMC conversion complete!\n");
  // Latitude 22.5 degrees is written as degrees and minutes: 22 degrees and 30.000 minutes give
  // 2230.000.
  EXPECT_EQ(test::ReadFileBytes(dir / "TRK_0_RMC.TXT").substr(0, 22), "$GPGGA,123456,2230.000");
  // A quarter without records still gets its file, which is empty.
  EXPECT_EQ(test::ReadFileBytes(dir / "TRK_1_RMC.TXT"), "");

  // 100 bytes instead of 65536: the size is checked before anything is converted.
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
