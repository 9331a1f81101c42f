// kelvo stats: the track summary of SBP files as text and as JSON.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "track_fixtures.h"
#include "cli/cli.h"
#include "cli/command.h"
#include "cli/interrupt.h"
#include "json_reader.h"
#include "sim_harness.h"
#include "cli_capture.h"

namespace kelvo::cli {
namespace {

using kelvo::test::RecordFields;

using kelvo::test::Captured;
Captured Kelvo(const std::vector<std::string>& args) { return kelvo::test::RunCaptured(args); }

RecordFields Fix(unsigned second, int32_t lon, int32_t altCm, uint16_t sog, uint8_t bpm) {
  RecordFields f;
  f.utc = PackDateTime(24, 5, 29, 10, 0, second);
  f.lat = 450000000;  // 45 N
  f.lon = lon;
  f.alt = altCm;
  f.sog = sog;
  f.bpm = bpm;
  return f;
}

class StatsCommand : public testing::Test {
 protected:
  void SetUp() override {
    // Three fixes 10 s apart, 100 m each at 45 N (0.00127 degree of
    // longitude is 99.86 m there), and a jump of a degree in between.
    kelvo::test::WriteBytes(scratch_ / "ride.sbp",
                            kelvo::test::Records({Fix(0, 70000000, 20000, 1000, 0),
                                                  Fix(10, 70012700, 21000, 1000, 130),
                                                  Fix(11, 80000000, 21000, 1000, 130),
                                                  Fix(20, 70025400, 20500, 1000, 150)}));
    RecordFields noFix = Fix(0, 70000000, 0, 0, 0);
    noFix.svidCount = 0;
    kelvo::test::WriteBytes(scratch_ / "indoor.sbp", kelvo::test::Records({noFix, noFix}));
  }
  kelvo::test::ScratchDir scratch_{"kelvo-stats"};
};

TEST_F(StatsCommand, TextNamesEachFigureAndSaysWhenThereIsNoPosition) {
  const Captured c = Kelvo({"stats", "ride.sbp", "indoor.sbp"});
  ASSERT_EQ(c.code, kExitOk) << c.err;
  const std::string expected =
      "ride.sbp\n"
      "  Points       4 (3 used)\n"
      "  Left out     1: 1 jump over 1000 km/h\n"
      "  Start        2024-05-29 10:00:00 UTC\n"
      "  End          2024-05-29 10:00:20 UTC\n"
      "  Duration     0:00:20\n"
      "  Moving time  0:00:20\n"
      "  Distance     0.20 km, 1 segment\n"
      "  Speed        max 36.0 km/h over ground, 35.9 km/h from positions; average 35.9 km/h from positions\n"
      "  Altitude     200 to 210 m, climb 10 m\n"
      "  Heart rate   130 to 150 bpm, average 140\n"
      "  Area         45.00000 N to 45.00000 N, 7.00000 E to 7.00254 E\n"
      "\n"
      "indoor.sbp\n"
      "  Points    2 (0 used)\n"
      "  Left out  2: 2 without fix\n"
      "  Track     no position in this log\n";
  EXPECT_EQ(c.out, expected);
}

TEST_F(StatsCommand, JsonHasOneObjectPerFileAndAnUnreadableFileFailsTheRun) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"stats", "--json", "ride.sbp", "missing.sbp", "indoor.sbp"},
        std::vector<std::string>{"--json", "stats", "ride.sbp", "missing.sbp", "indoor.sbp"}}) {
    const Captured c = Kelvo(args);
    EXPECT_EQ(c.code, kExitFailed);
    EXPECT_EQ(c.err, "kelvo stats: missing.sbp cannot be read (no such file)\n");
    const auto json = test::ParseJson(c.out);
    ASSERT_TRUE(json.has_value()) << c.out;
    ASSERT_EQ(json->items.size(), 3u);
    // The file that cannot be read keeps its place, with why.
    const test::JsonValue& missing = json->items[1];
    EXPECT_EQ(missing["file"].text, "missing.sbp");
    EXPECT_EQ(missing["read"].type, test::JsonValue::Type::Bool);
    EXPECT_FALSE(missing["read"].boolean);
    EXPECT_EQ(missing["error"].text, "no such file");
    EXPECT_FALSE(missing.Has("points"));
    const test::JsonValue& ride = json->items[0];
    EXPECT_EQ(ride["file"].text, "ride.sbp");
    EXPECT_EQ(ride["points"].number, 4);
    EXPECT_EQ(ride["leftOut"]["jumps"].number, 1);
    EXPECT_TRUE(ride["position"].boolean);
    EXPECT_EQ(ride["firstUtc"].text, "2024-05-29T10:00:00Z");
    EXPECT_EQ(ride["durationS"].number, 20);
    // Both maxima, each under its own name; the average is the positions'.
    EXPECT_EQ(ride["maxSpeedKmh"].number, 36);
    EXPECT_NEAR(ride["maxPositionSpeedKmh"].number, 35.95, 0.01);
    EXPECT_NEAR(ride["avgSpeedKmh"].number, 35.95, 0.01);
    EXPECT_NEAR(ride["distanceM"].number, 199.7, 0.1);
    EXPECT_EQ(ride["altitude"]["climbM"].number, 10);
    EXPECT_EQ(ride["heartRate"]["avg"].number, 140);
    EXPECT_EQ(ride["box"]["east"].number, 7.00254);
    const test::JsonValue& indoor = json->items[2];
    EXPECT_FALSE(indoor["position"].boolean);
    EXPECT_EQ(indoor["leftOut"]["noFix"].number, 2);
    EXPECT_FALSE(indoor.Has("distanceM"));
  }
  // Each cause in its words; the file named as it was given.
  kelvo::test::WriteBytes(scratch_ / "empty.sbp", {});
  std::filesystem::create_directory(scratch_ / "folder.sbp");
  const Captured causes = Kelvo({"--json", "stats", "empty.sbp", "folder.sbp"});
  EXPECT_EQ(causes.code, kExitFailed);
  const auto both = test::ParseJson(causes.out);
  ASSERT_TRUE(both.has_value()) << causes.out;
  ASSERT_EQ(both->items.size(), 2u);
  EXPECT_EQ(both->items[0]["error"].text, "empty file");
  EXPECT_EQ(both->items[1]["error"].text, "a folder, not a regular file");
  EXPECT_EQ(causes.err, "kelvo stats: empty.sbp cannot be read (empty file)\n"
                        "kelvo stats: folder.sbp cannot be read (a folder, not a regular file)\n");
  EXPECT_EQ(Kelvo({"stats"}).code, kExitUsage);
  EXPECT_EQ(Kelvo({"stats", "--csv", "ride.sbp"}).code, kExitUsage);
}

// A log of `count` records, one a second from 2024-05-29 00:00:00 UTC,
// creeping east along 45 N.
std::vector<uint8_t> LongLog(uint32_t count) {
  std::vector<uint8_t> bytes;
  bytes.reserve(static_cast<size_t>(count) * 32);
  for (uint32_t i = 0; i < count; ++i) {
    unsigned day = 29 + i / 86400, month = 5;
    if (day > 31) {
      day -= 31;
      month = 6;
    }
    const unsigned second = i % 86400;
    RecordFields f = Fix(0, static_cast<int32_t>(70000000 + i * 10), 20000, 100, 0);
    f.utc = PackDateTime(24, month, day, second / 3600, second / 60 % 60, second % 60);
    kelvo::test::AddRecord(bytes, f);
  }
  return bytes;
}

// A log longer than 8 MB is read whole, in pieces: every record counts, and
// the end is the last record's.
TEST_F(StatsCommand, ALogOverEightMegabytesIsReadToItsEnd) {
  const uint32_t count = 300000;  // 9.6 MB
  kelvo::test::WriteBytes("long.sbp", LongLog(count));
  const Captured text = Kelvo({"stats", "long.sbp"});
  ASSERT_EQ(text.code, kExitOk) << text.err;
  EXPECT_NE(text.out.find("  Points       300000 (300000 used)\n"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("  End          2024-06-01 11:19:59 UTC\n"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("  Duration     83:19:59\n"), std::string::npos) << text.out;
  const auto json = test::ParseJson(Kelvo({"--json", "stats", "long.sbp"}).out);
  ASSERT_TRUE(json.has_value());
  EXPECT_EQ(json->items[0]["points"].number, count);
  EXPECT_EQ(json->items[0]["lastUtc"].text, "2024-06-01T11:19:59Z");

  const Captured plot = Kelvo({"plot", "long.sbp", "-o", "long.svg"});
  ASSERT_EQ(plot.code, kExitOk) << plot.err;
  EXPECT_EQ(plot.out, "long.svg: 1000x800, 300000 of 300000 points drawn\n");
  // The end of the time axis is the last record's.
  EXPECT_NE(kelvo::test::ReadFileBytes("long.svg").find(">11:19:59</text>"), std::string::npos);
}

// A file that ends in part of a record: every command that reads logs
// warns in the same words, ignores the part and goes on as for a whole file.
TEST_F(StatsCommand, APartRecordAtTheEndIsIgnoredWithTheSameWarningEverywhere) {
  std::vector<uint8_t> cut =
      kelvo::test::Records({Fix(0, 70000000, 20000, 1000, 0), Fix(10, 70012700, 21000, 1000, 0)});
  cut.insert(cut.end(), {1, 2, 3, 4, 5});
  kelvo::test::WriteBytes("cut.sbp", cut);
  // The file as the command names it (convert names it in full).
  const std::regex warning(
      "(^|\n)Warning: (.*/)?cut\\.sbp ends in 5 bytes that make no whole record; they were ignored\n");
  struct Case {
    std::vector<std::string> args;
    std::string shown;  // on standard output
  };
  const Case cases[] = {
      {{"show", "cut.sbp"}, "     2"},
      {{"show", "--degrees", "cut.sbp"}, "2024-05-29T10:00:10Z"},
      {{"stats", "cut.sbp"}, "  Points       2 (2 used)\n"},
      {{"plot", "cut.sbp", "-o", "cut.svg"}, "cut.svg: 1000x800, 2 of 2 points drawn\n"},
      {{"convert", "--formats", "nmea", "cut.sbp"}, "wrote cut.NMEA\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    const Captured r = Kelvo(c.args);
    EXPECT_EQ(r.code, kExitOk) << r.err;
    EXPECT_NE(r.out.find(c.shown), std::string::npos) << r.out;
    EXPECT_TRUE(std::regex_search(r.err, warning)) << r.err;
  }
  // Nothing but the part of a record: no record, and still no refusal.
  kelvo::test::WriteBytes("short.sbp", std::vector<uint8_t>(31, 0x11));
  const Captured shortShow = Kelvo({"show", "short.sbp"});
  EXPECT_EQ(shortShow.code, kExitOk) << shortShow.err;
  EXPECT_EQ(shortShow.out.find('\n'), shortShow.out.size() - 1) << shortShow.out;  // the header alone
  EXPECT_NE(shortShow.err.find("Warning: short.sbp ends in 31 bytes that make no whole record"), std::string::npos);
}

// Width and height from a PNG file's header chunk.
std::pair<uint32_t, uint32_t> PngSize(const std::string& bytes) {
  auto be32 = [&bytes](size_t at) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<uint8_t>(bytes[at + i]);
    return v;
  };
  if (bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0 || bytes.compare(12, 4, "IHDR") != 0) return {0, 0};
  return {be32(16), be32(20)};
}

TEST_F(StatsCommand, PlotWritesSvgOrPngOfTheAskedSize) {
  const Captured svg = Kelvo({"plot", "ride.sbp", "-o", "ride.svg"});
  ASSERT_EQ(svg.code, kExitOk) << svg.err;
  EXPECT_EQ(svg.out, "ride.svg: 1000x800, 3 of 4 points drawn\n");
  const std::string text = kelvo::test::ReadFileBytes("ride.svg");
  EXPECT_NE(text.find("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1000\" height=\"800\""),
            std::string::npos);
  EXPECT_NE(text.find("<polyline "), std::string::npos);
  EXPECT_NE(text.find(">Altitude (m)</text>"), std::string::npos);

  const Captured indoor = Kelvo({"plot", "indoor.sbp", "--output=indoor.svg", "--size", "300x200"});
  ASSERT_EQ(indoor.code, kExitOk) << indoor.err;
  EXPECT_EQ(indoor.out, "indoor.svg: 300x200, 0 of 2 points drawn (no position in this log)\n");
  EXPECT_NE(kelvo::test::ReadFileBytes("indoor.svg").find(">no position in this log</text>"), std::string::npos);

  // The program itself, which runs every other command in Qt's core
  // application, paints the PNG.
  const kelvo::test::RunResult png =
      kelvo::test::RunKelvo({"plot", scratch_ / "ride.sbp", "-o", scratch_ / "ride.png", "--size", "640x480"});
  ASSERT_EQ(png.exitCode, 0) << png.err;
  EXPECT_EQ(PngSize(kelvo::test::ReadFileBytes(scratch_ / "ride.png")), std::make_pair(640u, 480u));
  // In process too, where plot makes its own application for the painting.
  const Captured inProcess = Kelvo({"plot", "ride.sbp", "-o", "small.PNG", "--size", "200x200"});
  ASSERT_EQ(inProcess.code, kExitOk) << inProcess.err;
  EXPECT_EQ(PngSize(kelvo::test::ReadFileBytes("small.PNG")), std::make_pair(200u, 200u));
}

TEST_F(StatsCommand, PlotRefusesWhatItCannotDrawBeforeReadingTheLog) {
  struct Case {
    std::vector<std::string> args;
    std::string why;
  };
  const Case cases[] = {
      {{"plot", "ride.sbp"}, "give the picture's file with -o"},
      {{"plot", "-o", "x.svg"}, "give one SBP file"},
      {{"plot", "ride.sbp", "indoor.sbp", "-o", "x.svg"}, "give one SBP file"},
      {{"plot", "ride.sbp", "-o", "x.jpg"}, "the picture must be .svg or .png"},
      {{"plot", "ride.sbp", "-o", "x.svg", "--size", "100x100"}, "bad size '100x100': give WxH, each 200 to 8000"},
      {{"plot", "ride.sbp", "-o", "x.svg", "--size", "800"}, "bad size '800': give WxH, each 200 to 8000"},
      {{"plot", "ride.sbp", "-o", "x.svg", "--size", "800x9000"}, "bad size '800x9000': give WxH, each 200 to 8000"},
  };
  for (const Case& c : cases) {
    const Captured r = Kelvo(c.args);
    EXPECT_EQ(r.code, kExitUsage) << c.why;
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), "kelvo plot: " + c.why);
    EXPECT_FALSE(kelvo::test::Exists("x.svg"));
  }
  const Captured missing = Kelvo({"plot", "missing.sbp", "-o", "x.svg"});
  EXPECT_EQ(missing.code, kExitFailed);
  EXPECT_EQ(missing.err, "kelvo plot: missing.sbp cannot be opened\n");
  EXPECT_FALSE(kelvo::test::Exists("x.svg"));
  const Captured unwritable = Kelvo({"plot", "ride.sbp", "-o", "no-such-folder/x.svg"});
  EXPECT_EQ(unwritable.code, kExitFailed);
  EXPECT_EQ(unwritable.err, "kelvo plot: no-such-folder/x.svg cannot be written: the folder does not exist\n");
}

// Only a regular file takes the picture (a FIFO would block for ever), and
// only once it is whole: an earlier picture stays until then.
TEST_F(StatsCommand, PlotWritesARegularFileAndOnlyAWholePicture) {
  ASSERT_EQ(mkfifo("pipe.svg", 0644), 0);
  std::filesystem::create_directory("folder.png");
  std::filesystem::create_symlink("/dev/null", "null.svg");
  const struct {
    const char* target;
    const char* kind;
  } refused[] = {{"pipe.svg", "a FIFO"}, {"null.svg", "a character device"}, {"folder.png", "a folder"}};
  for (const auto& c : refused) {
    const Captured r = Kelvo({"plot", "ride.sbp", "-o", c.target});
    EXPECT_EQ(r.code, kExitUsage) << c.target;
    EXPECT_EQ(r.err, std::string("kelvo plot: ") + c.target + " is " + c.kind + ", not a regular file\n");
  }
  for (const char* name : {"ride.svg", "ride.png"}) {
    SCOPED_TRACE(name);
    kelvo::test::WriteText(name, "earlier");
    const Captured r = Kelvo({"plot", "ride.sbp", "-o", name});
    ASSERT_EQ(r.code, kExitOk) << r.err;
    EXPECT_NE(kelvo::test::ReadFileBytes(name), "earlier");
    EXPECT_FALSE(kelvo::test::Exists(std::string(name) + ".part"));
  }
  EXPECT_TRUE(kelvo::test::ReadFileBytes("ride.svg").ends_with("</svg>\n"));
}

// Ctrl-C or SIGTERM: plot writes no picture (an earlier one stays) and show
// ends after the batch under way, each with its status and one JSON
// document that says it was interrupted.
TEST_F(StatsCommand, InterruptedPlotAndShowEndWithTheirStatusAndOneDocument) {
  std::vector<uint8_t> many;
  for (int i = 0; i < 10000; ++i) kelvo::test::AddRecord(many, Fix(i % 60, 70000000 + i, 20000, 1000, 100));
  kelvo::test::WriteBytes("many.sbp", many);
  kelvo::test::WriteText("kept.svg", "earlier");
  kelvo::test::WriteText("kept.png", "earlier");
  struct Case {
    std::vector<std::string> args;
    int signal;
  };
  const Case cases[] = {
      {{"--json", "plot", "ride.sbp", "-o", "kept.svg"}, SIGTERM},
      {{"--json", "plot", "ride.sbp", "-o", "kept.png"}, SIGINT},
      {{"--json", "show", "many.sbp"}, SIGINT},
      {{"show", "--csv", "many.sbp"}, SIGTERM},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    // The signal has come (and been caught) by the time the command checks.
    ClearInterrupt();
    InstallInterruptHandlers();
    raise(c.signal);
    const Captured r = Kelvo(c.args);
    ClearInterrupt();
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    EXPECT_EQ(r.code, 128 + c.signal) << r.err;
    EXPECT_NE(r.err.find("interrupted"), std::string::npos) << r.err;
    if (c.args[0] == "--json") {
      const auto doc = test::ParseJson(r.out);
      ASSERT_TRUE(doc) << r.out;
      EXPECT_EQ((*doc)["outcome"].text, "interrupted");
      EXPECT_EQ((*doc)["exit"].number, 128 + c.signal);
      if (c.args[1] == "show") {
        EXPECT_LT((*doc)["rows"].items.size(), 10000u);  // not every row
        EXPECT_EQ((*doc)["records"].number, static_cast<double>((*doc)["rows"].items.size()));
      }
    } else {
      // Whole rows, fewer than the log has.
      EXPECT_EQ(r.out.back(), '\n');
      EXPECT_LT(std::count(r.out.begin(), r.out.end(), '\n'), 10001);
    }
  }
  EXPECT_EQ(kelvo::test::ReadFileBytes("kept.svg"), "earlier");
  EXPECT_EQ(kelvo::test::ReadFileBytes("kept.png"), "earlier");
  EXPECT_FALSE(kelvo::test::Exists("kept.svg.part"));
  EXPECT_FALSE(kelvo::test::Exists("kept.png.part"));
}

}  // namespace
}  // namespace kelvo::cli
