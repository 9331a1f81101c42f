// kelvo stats: the track summary of SBP files as text and as JSON; a log over
// 8 MB, and a part record at a log's end warned of alike by every command.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "track_fixtures.h"
#include "cli/cli.h"
#include "cli/command.h"
#include "json_reader.h"
#include "sim_harness.h"
#include "cli_capture.h"
#include "stats_command_fixture.h"

namespace kelvo::cli {
namespace {

using kelvo::test::RecordFields;

using kelvo::test::Captured;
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

}  // namespace
}  // namespace kelvo::cli
