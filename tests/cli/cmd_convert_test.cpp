// kelvo convert and show without a device: inputs that would write the same
// outputs, the files written and the inputs refused, and show's degrees,
// ISO times and milliseconds.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/command.h"
#include "trackdata/sbp_record.h"
#include "cli_capture.h"
#include "json_reader.h"

namespace kelvo::cli {
namespace {

using kelvo::test::Captured;

// `kelvo ARGS` with KELVO_PORT as given (null: unset).
Captured Kelvo(const std::vector<std::string>& args, const char* envPort = nullptr) {
  return kelvo::test::RunCaptured(args, envPort);
}

// Two logs of the same base name in different folders would write the same
// outputs, the second over the first: refused before anything is written.
TEST(CliUsage, ConvertRefusesInputsThatWouldWriteTheSameOutputs) {
  const std::string dir = testing::TempDir() + "kelvo-cli-clash-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed());
  for (const char* sub : {"/a", "/b", "/out"}) std::filesystem::create_directories(dir + sub);
  for (const char* name : {"/a/track.sbp", "/b/track.sbp", "/b/Track.SBP"}) {
    FILE* f = std::fopen((dir + name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
  }
  for (const char* second : {"/b/track.sbp", "/b/Track.SBP"}) {
    const Captured r = Kelvo({"convert", dir + "/a/track.sbp", dir + second, "-o", dir + "/out"});
    EXPECT_EQ(r.code, kExitUsage) << r.err;
    EXPECT_NE(r.err.find("would both write"), std::string::npos) << r.err;
    EXPECT_TRUE(std::filesystem::is_empty(dir + "/out"));
  }
  std::filesystem::remove_all(dir);
}

// What convert says of each input: the files it wrote, by name; a missing
// input and one without a single record, by name and cause.
TEST(CliWords, ConvertNamesTheFilesWrittenAndTheInputsItCannotUse) {
  const std::string dir = testing::TempDir() + "kelvo-cli-convert-words-" +
                          std::to_string(::testing::UnitTest::GetInstance()->random_seed());
  std::filesystem::create_directories(dir + "/out");
  std::filesystem::copy_file(std::string(KELVO_TEST_DATA) + "/fixture.sbp", dir + "/log.sbp");
  for (const auto& [name, size] : {std::pair<const char*, size_t>{"/empty.sbp", 0}, {"/short.sbp", 31}}) {
    FILE* f = std::fopen((dir + name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    for (size_t i = 0; i < size; ++i) std::fputc(1, f);
    std::fclose(f);
  }
  const std::string out = dir + "/out";
  const Captured r = Kelvo({"convert", "--writer", "native", "--formats", "gpx,plt", "-o", out, dir + "/log.sbp"});
  EXPECT_EQ(r.code, 0) << r.err;
  // The folder as given, the file name joined as the platform joins it.
  const auto written = [&](const char* name) { return (std::filesystem::path(out) / name).string(); };
  EXPECT_NE(r.out.find("wrote " + written("log.plt") + "\nwrote " + written("log.gpx") + "\n"), std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("log.kml\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("log.NMEA\n"), std::string::npos) << r.out;

  const struct {
    std::string input;
    std::string said;
  } refused[] = {
      {dir + "/none.sbp", "kelvo convert: " + dir + "/none.sbp does not exist\n"},
      {dir + "/empty.sbp", "kelvo convert: " + dir + "/empty.sbp holds no records (0 bytes): nothing to convert\n"},
      {dir + "/short.sbp", "kelvo convert: " + dir + "/short.sbp holds no records (31 bytes): nothing to convert\n"},
  };
  for (const auto& c : refused) {
    const Captured bad = Kelvo({"convert", "-o", out, c.input});
    EXPECT_EQ(bad.code, kExitFailed) << c.input;
    EXPECT_NE(bad.err.find(c.said), std::string::npos) << bad.err;
    EXPECT_EQ(bad.out.find("wrote "), std::string::npos) << bad.out;
  }
  std::filesystem::remove_all(dir);
}

std::vector<std::string> Split(const std::string& text, char by) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t at; (at = text.find(by, start)) != std::string::npos; start = at + 1)
    parts.push_back(text.substr(start, at - start));
  parts.push_back(text.substr(start));
  return parts;
}

// show --degrees: the time as ISO 8601 UTC, the position in decimal degrees,
// altitude, speed and climb rate in m, km/h and m/s, each header with its
// unit, the other columns as the grid has them; CSV cells without padding;
// aligned rows of one width with no trailing blanks. A date that cannot be
// is counted.
TEST(CliShow, DegreesAndIsoTimes) {
  struct Point {
    int32_t lat, lon;
    PackedDateTime utc;
    const char* time;
    const char* latText;
    const char* lonText;
  };
  const Point points[] = {
      {-337654321, 1512345678, PackDateTime(24, 5, 29, 10, 11, 12), "2024-05-29T10:11:12Z",
       "-33.7654321", "151.2345678"},
      {5, -1800000000, PackDateTime(9, 12, 31, 23, 59, 59), "2009-12-31T23:59:59Z", "0.0000005",
       "-180.0000000"},
      // A time that cannot be is given as none: not the grid's stand-in for
      // a second of 60 or more, nor the December 2255 a month field of 0
      // reads as.
      {900000000, 0, PackDateTime(24, 1, 2, 3, 4, 60), "", "90.0000000", "0.0000000"},
      {-900000000, 1, PackDateTime(0, 0, 1, 3, 4, 5), "", "-90.0000000", "0.0000001"},
  };
  std::string bytes;
  for (const Point& p : points) {
    uint8_t r[32] = {};
    auto put32 = [&](int at, uint32_t v) {
      for (int k = 0; k < 4; ++k) r[at + k] = static_cast<uint8_t>(v >> (8 * k));
    };
    put32(4, p.utc);
    put32(12, static_cast<uint32_t>(p.lat));
    put32(16, static_cast<uint32_t>(p.lon));
    put32(20, static_cast<uint32_t>(-4079));  // cm
    put32(24, 748);                           // speed cm/s (the course 0)
    put32(28, static_cast<uint16_t>(-10) | 100u << 24);  // climb cm/s, bpm
    bytes.append(reinterpret_cast<const char*>(r), sizeof r);
  }
  const std::string path = testing::TempDir() + "kelvo-cli-show.sbp";
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);

  const Captured csv = Kelvo({"show", "--csv", "--degrees", path});
  ASSERT_EQ(csv.code, kExitOk) << csv.err;
  EXPECT_EQ(csv.err, "kelvo show: 2 of 4 records have an impossible date or time (their UTC left empty)\n");
  const std::vector<std::string> rows = Split(csv.out, '\n');
  ASSERT_EQ(rows.size(), 6u) << csv.out;  // header, four points, the empty rest
  EXPECT_EQ(rows[0],
            "VUD-U2,HDOP,SVID#,Msec,UTC,SVID List,Lat (deg),Lon (deg),Alt (m),SOG (km/h),COG (deg),"
            "Climb Rate (m/s),Flags,BPM (bpm)");
  const Captured raw = Kelvo({"show", "--csv", path});
  EXPECT_EQ(raw.err, "kelvo show: 2 of 4 records have an impossible date or time (shown as the grid shows them)\n");
  // The grid's own column shows the fields as they decode.
  EXPECT_EQ(Split(Split(raw.out, '\n')[3], ',')[4], "2008-01-01 00:00:00");
  EXPECT_EQ(Split(Split(raw.out, '\n')[4], ',')[4], "2255-12-01 03:04:05");
  for (size_t i = 0; i < 4; ++i) {
    const std::vector<std::string> cells = Split(rows[i + 1], ',');
    ASSERT_EQ(cells.size(), 14u) << rows[i + 1];
    EXPECT_EQ(cells[4], points[i].time);
    EXPECT_EQ(cells[6], points[i].latText);
    EXPECT_EQ(cells[7], points[i].lonText);
    EXPECT_EQ(cells[8], "-40.79");
    EXPECT_EQ(cells[9], "26.93");
    EXPECT_EQ(cells[11], "-0.10");
    EXPECT_EQ(cells[13], "100");
    // The rest as without --degrees, and no cell padded.
    const std::vector<std::string> rawCells = Split(Split(raw.out, '\n')[i + 1], ',');
    for (size_t c : {0u, 1u, 2u, 3u, 5u, 10u, 12u, 13u}) EXPECT_EQ(cells[c], rawCells[c]);
    for (size_t c = 0; c < cells.size(); ++c) {
      if (c == 4 && !*points[i].time) continue;
      ASSERT_FALSE(cells[c].empty()) << rows[i + 1];
      EXPECT_NE(cells[c].front(), ' ') << rows[i + 1];
    }
  }
  // JSON: the same empty cell.
  const auto json = test::ParseJson(Kelvo({"--json", "show", "--degrees", path}).out);
  ASSERT_TRUE(json.has_value());
  EXPECT_EQ((*json)["rows"].items[2].items[4].text, "");
  EXPECT_EQ((*json)["rows"].items[0].items[4].text, "2024-05-29T10:11:12Z");

  const Captured table = Kelvo({"show", "--degrees", path});
  ASSERT_EQ(table.code, kExitOk);
  EXPECT_NE(table.out.find("  Alt (m)  SOG (km/h)  COG (deg)  Climb Rate (m/s)"), std::string::npos) << table.out;
  const std::vector<std::string> lines = Split(table.out, '\n');
  ASSERT_EQ(lines.size(), 6u);
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(lines[i].size(), lines[0].size()) << lines[i];
    EXPECT_NE(lines[i].back(), ' ') << lines[i];
  }

  // A part of a record at the end: warned of and ignored, the whole records listed.
  f = std::fopen(path.c_str(), "ab");
  ASSERT_NE(f, nullptr);
  std::fwrite("xyz", 1, 3, f);
  std::fclose(f);
  const Captured cut = Kelvo({"show", "--csv", path});
  EXPECT_EQ(cut.code, kExitOk);
  EXPECT_EQ(cut.out, raw.out);
  EXPECT_EQ(cut.err, "Warning: " + path + " ends in 3 bytes that make no whole record; they were ignored\n" + raw.err);
  std::remove(path.c_str());
}

// The Msec column: as stored without --degrees, as the grid has it; with
// it, a field of 1000 or more is no millisecond and is left empty. Either
// way a line on standard error counts those records.
TEST(CliShow, MillisecondsOfAThousandOrMore) {
  std::string bytes;
  for (const uint16_t ms : {250, 999, 1000, 65535}) {
    uint8_t r[32] = {};
    r[1] = 8;
    r[2] = static_cast<uint8_t>(ms);
    r[3] = static_cast<uint8_t>(ms >> 8);
    const PackedDateTime utc = PackDateTime(24, 5, 29, 10, 11, 12);
    for (int k = 0; k < 4; ++k) r[4 + k] = static_cast<uint8_t>(utc >> (8 * k));
    bytes.append(reinterpret_cast<const char*>(r), sizeof r);
  }
  const std::string path = testing::TempDir() + "kelvo-cli-show-ms.sbp";
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> msec;
    std::string note;
  };
  const Case cases[] = {
      {{"show", "--csv", path}, {"250", "999", "1000", "65535"}, "(shown as stored)"},
      {{"show", "--csv", "--degrees", path}, {"250", "999", "", ""}, "(left empty)"},
  };
  for (const Case& c : cases) {
    const Captured r = Kelvo(c.args);
    ASSERT_EQ(r.code, kExitOk) << r.err;
    const std::vector<std::string> rows = Split(r.out, '\n');
    ASSERT_EQ(rows.size(), 6u) << r.out;
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(Split(rows[i + 1], ',')[3], c.msec[i]) << rows[i + 1];
    EXPECT_EQ(r.err, "kelvo show: 2 of 4 records have a millisecond field of 1000 or more " + c.note + "\n");
  }
  std::remove(path.c_str());
}

}  // namespace
}  // namespace kelvo::cli
