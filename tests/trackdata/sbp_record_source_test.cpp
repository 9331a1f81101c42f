// The GPX and KML writers fed from the log file, read again batch by batch,
// against the same writers fed from the records in memory.
#include <gtest/gtest.h>

#include <filesystem>

#include "track_fixtures.h"
#include "trackdata/gpx_writer.h"
#include "trackdata/kml_writer.h"
#include "trackdata/sbp_reader.h"
#include "trackdata/sbp_record_source.h"

namespace kelvo {
namespace {

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) ++n;
  return n;
}

// A log with a lead block; segments of one to five placed records whose
// starts fall anywhere in a batch of three, starts on records left out, and
// times no map can use.
std::vector<uint8_t> MixedLog() {
  std::vector<uint8_t> bytes(kSbpLeadBlockSize, 0);
  bytes[2] = 0xA0;
  bytes[3] = 0xA2;
  const uint32_t t = PackDateTime(12, 3, 5, 12, 34, 0);
  const std::vector<uint8_t> records = test::Records({
      {.lat = 900000001, .flags = 0x08},  // north of the pole, a segment start
      {.utc = t + 1, .lat = 1, .flags = 0x08, .bpm = 60},
      {.utc = PackDateTime(12, 3, 5, 12, 34, 61), .lat = 2},  // second 61
      {.utc = 0, .lat = 3, .bpm = 61},
      {.utc = t + 4, .lat = 4, .flags = 0x08},
      {.lon = -1800000001, .flags = 0x08},  // west of -180, a segment start
      {.utc = t + 6, .lat = 6, .bpm = 62},
      {.utc = PackDateTime(12, 3, 5, 24, 0, 0), .lat = 7, .flags = 0x08},  // hour 24
      {.utc = t + 8, .lat = 8},
      {.utc = t + 9, .lat = 9, .bpm = 63},
      {.utc = t + 10, .lat = 10},
      {.utc = t + 11, .lat = 11},
      {.lat = INT32_MIN, .lon = INT32_MAX},
      {.utc = t + 13, .lat = 13, .flags = 0x08, .bpm = 64},
      {.utc = t + 14, .lat = 14, .flags = 0x08},
  });
  bytes.insert(bytes.end(), records.begin(), records.end());
  return bytes;
}

// Every batch size gives the bytes of the records in memory: segments that
// cross batches, walks that go back to a segment's start in an earlier batch,
// and one source serving both writers in turn, as a conversion uses it.
TEST(RecordSource, FileBatchesWriteTheSameGpxAndKmlAsMemory) {
  test::ScratchDir dir("kelvo-source");
  const std::vector<uint8_t> log = MixedLog();
  test::WriteBytes(dir / "day.sbp", log);
  const SbpRecordView memory = SbpFileRecords(log.data(), log.size());
  ASSERT_EQ(memory.size(), 15u);

  for (const bool split : {true, false}) {
    const TrackFileOptions options{"day", split};
    ASSERT_TRUE(WriteGpxFile(memory, dir / "memory.gpx", options).ok);
    ASSERT_TRUE(WriteKmlFile(memory, dir / "memory.kml", options).ok);
    const std::string gpx = test::ReadFileBytes(dir / "memory.gpx");
    const std::string kml = test::ReadFileBytes(dir / "memory.kml");
    // The comparison is only worth something on a file with all the parts.
    EXPECT_EQ(Count(gpx, "<trkpt "), 12u);
    EXPECT_EQ(Count(kml, "<LineString>"), split ? 5u : 1u);
    EXPECT_EQ(Count(kml, "<when>"), 9u);

    for (const size_t batch : {size_t{1}, size_t{2}, size_t{3}, size_t{4096}}) {
      SCOPED_TRACE("batch " + std::to_string(batch) + (split ? ", split" : ""));
      SbpFileReader reader(dir / "day.sbp");
      SbpRecordSource source(reader, batch);
      ASSERT_EQ(source.size(), memory.size());
      const TrackFileResult g = WriteGpxFrom(source, dir / "file.gpx", options);
      const TrackFileResult k = WriteKmlFrom(source, dir / "file.kml", options);
      ASSERT_TRUE(g.ok) << g.error;
      ASSERT_TRUE(k.ok) << k.error;
      EXPECT_EQ(test::ReadFileBytes(dir / "file.gpx"), gpx);
      EXPECT_EQ(test::ReadFileBytes(dir / "file.kml"), kml);
      EXPECT_EQ(g.points, 12u);
      EXPECT_EQ(g.leftOut, 3u);
      EXPECT_EQ(k.points, 12u);
      EXPECT_EQ(k.leftOut, 3u);
    }
  }
}

// A log cut to half after it was opened cannot be read again: no file is
// written from part of it, and the error says why. (The log is longer than
// a file stream's buffer, which could otherwise hold all of it.)
TEST(RecordSource, LogThatCannotBeReadAgainWritesNoFile) {
  test::ScratchDir dir("kelvo-source");
  std::vector<uint8_t> log = MixedLog();
  for (int i = 0; i < 2000; ++i) test::AddRecord(log, {.lat = i, .flags = uint8_t(i % 7 == 0 ? 0x08 : 0)});
  for (const bool gpx : {true, false}) {
    test::WriteBytes(dir / "day.sbp", log);
    SbpFileReader reader(dir / "day.sbp");
    SbpRecordSource source(reader, 4);
    std::filesystem::resize_file(dir / "day.sbp", log.size() / 2);
    const std::string out = dir / (gpx ? "day.gpx" : "day.kml");
    const TrackFileResult r =
        gpx ? WriteGpxFrom(source, out, {"day", true}) : WriteKmlFrom(source, out, {"day", true});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "cannot write " + out + ": the log could not be read");
    EXPECT_FALSE(test::Exists(out));
    EXPECT_FALSE(test::Exists(out + ".part"));
  }
  // A log gone or emptied before the writers read it again: no file either.
  for (const bool gone : {true, false}) {
    SCOPED_TRACE(gone ? "gone" : "emptied");
    test::WriteBytes(dir / "day.sbp", {});
    if (gone) std::filesystem::remove(dir / "day.sbp");
    SbpFileReader reader(dir / "day.sbp");
    SbpRecordSource source(reader, 4);
    const std::string out = dir / "day.gpx";
    const TrackFileResult r = WriteGpxFrom(source, out, {"day", true});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "cannot write " + out + ": the log could not be read");
    EXPECT_FALSE(test::Exists(out));
  }
}

}  // namespace
}  // namespace kelvo
