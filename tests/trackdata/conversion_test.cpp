// The conversion run over an in-memory form, with a stand-in for GPSBabel
// that records its argument lists and writes (or fails to write) outputs.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/resource.h>  // the file-size limit of the full-disk test
#endif

#include <cerrno>
#include <csignal>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>

#include "conversion_fixture.h"
#include "fake_platform.h"
#include "files/file_kind.h"
#include "recorded_feedback.h"
#include "platform/platform_texts.h"
#include "track_fixtures.h"
#include "trackdata/conversion.h"
#include "trackdata/track_writers.h"

namespace kelvo {
namespace {

using test::RecordFields;

TEST_F(ConversionRun, WritesOutputsHereAndRunsGpsbabelWithExactArguments) {
  const std::string path = Input("day1.sbp", ThreePoints());
  ASSERT_EQ(Convert(path), 0);

  EXPECT_EQ(form.memo, (std::vector<std::string>{"converting...", "GPX and KML: GPSBabel",
                                                 "day1.kml(plt,nmea,gpx) files generated"}));
  EXPECT_TRUE(form.boxes.empty());
  EXPECT_EQ(Statistic(), "[Total:3,No Fix:0,Bad:0]");
  for (const char* name : {"day1.NMEA", "day1.plt", "day1.gpx", "day1.kml"}) EXPECT_TRUE(test::Exists(name)) << name;
  EXPECT_FALSE(test::Exists(inputDir + "/day1.NMEA"));

  ASSERT_EQ(gpsbabel.calls.size(), 2u);
  EXPECT_EQ(gpsbabel.calls[0].program, "gpsbabel");
  EXPECT_EQ(gpsbabel.calls[0].args,
            (std::vector<std::string>{"-t", "-i", "nmea", "-f", "day1.NMEA", "-o", "gpx", "-F", "day1.gpx.part"}));
  EXPECT_EQ(gpsbabel.calls[1].args,
            (std::vector<std::string>{"-t", "-i", "nmea", "-f", "day1.NMEA", "-o",
                                      "kml,lines=1,points=0,line_width=5,line_color=A00000A0,floating=0", "-F",
                                      "day1.kml.part"}));
  // GPSBabel read the finished NMEA file.
  EXPECT_EQ(gpsbabel.calls[0].nmeaSeen, test::ReadFileBytes("day1.NMEA"));
  const std::vector<uint8_t> three = ThreePoints();
  std::vector<char> buf(kWriterBufferBytes);
  EXPECT_EQ(test::ReadFileBytes("day1.NMEA"),
            std::string(buf.data(), WriteNmeaBatch(SbpRecordView::Over(three.data(), three.size()), buf.data(), buf.size())));
  EXPECT_EQ(test::ReadFileBytes("day1.plt"),
            std::string(buf.data(), WritePltBatch(SbpRecordView::Over(three.data(), three.size()), buf.data(), buf.size(), true)));
  EXPECT_TRUE(opener.opened.empty());
  EXPECT_GE(pump.count, 2);  // each wait pumped messages
}

TEST_F(ConversionRun, SplitOptionAndGoogleEarth) {
  options.splitTracks = true;
  options.openKml = true;
  ASSERT_EQ(Convert(Input("day2.sbp", ThreePoints())), 0);
  ASSERT_EQ(gpsbabel.calls.size(), 2u);
  for (const auto& call : gpsbabel.calls) {
    ASSERT_GE(call.args.size(), 7u);
    EXPECT_EQ(call.args[5], "-x");
    EXPECT_EQ(call.args[6], "track,split=2h");  // no empty option after it
    for (const std::string& a : call.args) EXPECT_FALSE(a.empty());
  }
  EXPECT_EQ(opener.opened, (std::vector<std::string>{std::filesystem::absolute("day2.kml").string()}));
}

// A log cut off inside a record converts its whole records and says how
// many bytes at its end were ignored.
TEST_F(ConversionRun, TrailingBytesOfACutOffRecordAreReported) {
  struct Case {
    std::string name;
    std::vector<uint8_t> bytes;
    uint32_t records;
    std::string said;
  };
  std::vector<uint8_t> cut = ThreePoints();
  cut.resize(cut.size() + 1, 0x55);
  const std::vector<Case> cases = {
      {"cut.sbp", cut, 3, "ends in 1 byte that make no whole record"},
      {"short.sbp", std::vector<uint8_t>(31, 0x11), 0, "ends in 31 bytes that make no whole record"},
      {"whole.sbp", ThreePoints(), 3, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    form.memo.clear();
    const ConversionResult r = form.Present(converter.ConvertLog(Input(c.name, c.bytes), {}));
    EXPECT_EQ(r.totals.total, c.records);
    bool warned = false;
    for (const std::string& line : form.memo) warned = warned || line.find("Warning: ") == 0;
    EXPECT_EQ(warned, !c.said.empty());
    if (c.said.empty()) continue;
    bool named = false;
    for (const std::string& line : form.memo)
      named = named || (line.find(c.said) != std::string::npos && line.find(c.name) != std::string::npos);
    EXPECT_TRUE(named) << testing::PrintToString(form.memo);
  }
}

// A log larger than 8 MB (320,000 records, 10,240,000 bytes) is converted
// whole: none of its records is left out.
TEST_F(ConversionRun, LogsBeyondEightMegabytesAreConvertedWhole) {
  std::vector<uint8_t> bytes;
  const uint32_t count = 320000;
  bytes.reserve(count * 32);
  for (uint32_t i = 0; i + 1 < count; ++i) AddRecord(bytes, RecordFields{.utc = PackDateTime(12, 3, 5, 12, 0, 0)});
  AddRecord(bytes, RecordFields{.utc = PackDateTime(12, 3, 5, 23, 59, 58)});
  ASSERT_EQ(bytes.size(), 10240000u);
  const ConversionResult r = form.Present(converter.ConvertLog(Input("big.sbp", bytes), {}));
  EXPECT_EQ(r.outcome, Outcome::Done);
  EXPECT_EQ(r.totals.total, count);
  EXPECT_EQ(r.summary.rfind("[Total:320000,", 0), 0u) << r.summary;
  // The last record's time is in the last sentence.
  const std::string nmea = test::ReadFileBytes("big.NMEA");
  ASSERT_GT(nmea.size(), 200u);
  EXPECT_NE(nmea.substr(nmea.size() - 200).find("235958"), std::string::npos);
}

#ifndef _WIN32
// The KML file goes to the desktop by its absolute path: a log named like a
// URL must not open a mail program.
TEST_F(ConversionRun, KmlIsOpenedByItsAbsolutePath) {
  ConversionOptions options;
  options.openKml = true;
  ASSERT_EQ(form.Present(converter.ConvertLog(Input("mailto:x@y.sbp", ThreePoints()), options)).code, 0);
  ASSERT_EQ(opener.opened.size(), 1u);
  EXPECT_EQ(opener.opened[0], std::filesystem::absolute("mailto:x@y.kml").string());
  EXPECT_EQ(opener.opened[0].front(), '/');
}
#endif

// The typed conversion takes its options from the call, not from the check
// boxes, and returns the code, the files written and the totals.
TEST_F(ConversionRun, ConvertLogTakesItsOptionsAndReturnsTheFilesWritten) {
  ConversionOptions options;
  options.splitTracks = true;
  options.openKml = true;
  const ConversionResult done = form.Present(converter.ConvertLog(Input("day3.sbp", ThreePoints()), options));
  EXPECT_EQ(done.outcome, Outcome::Done);
  EXPECT_EQ(done.code, 0);
  EXPECT_EQ(done.files, (std::vector<std::string>{"day3.NMEA", "day3.plt", "day3.gpx", "day3.kml"}));
  EXPECT_EQ(done.totals.total, 3u);
  ASSERT_EQ(gpsbabel.calls.size(), 2u);
  EXPECT_EQ(gpsbabel.calls[0].args, converter.GpxArguments("day3.NMEA", "day3.gpx.part", true));
  EXPECT_EQ(opener.opened, (std::vector<std::string>{std::filesystem::absolute("day3.kml").string()}));
  EXPECT_EQ(done.summary, "[Total:3,No Fix:0,Bad:0]");

  const ConversionResult wrong = form.Present(converter.ConvertLog(Input("day3.txt", ThreePoints()), {}));
  EXPECT_EQ(wrong.outcome, Outcome::Failed);
  EXPECT_EQ(wrong.code, 1);
  EXPECT_EQ(wrong.detail, "not an .sbp file");
  EXPECT_TRUE(wrong.files.empty());
  EXPECT_EQ(form.boxes, (std::vector<std::string>{"Wrong .SBP file Error"}));
}

TEST_F(ConversionRun, TenThousandRecordsInThreeBatchesOneHeader) {
  // The writer's lead-block test runs at the start of every batch: records
  // marked like a lead block at 4096 and 8192 (batch starts) lose two
  // records each, the one at 4000 (inside a batch) does not.
  std::vector<uint8_t> bytes;
  for (int i = 0; i < 10000; ++i)
    test::AddRecord(bytes, RecordFields{.utc = PackDateTime(12, 3, 5, 12, 0, 0) + static_cast<uint32_t>(i % 60),
                                        .lat = i * 100});
  for (size_t mark : {4000u, 4096u, 8192u}) {
    bytes[mark * 32 + 2] = 0xA0;
    bytes[mark * 32 + 3] = 0xA2;
    bytes[mark * 32 + 6] = 0xFD;
  }
  ASSERT_EQ(Convert(Input("many.sbp", bytes)), 0);
  EXPECT_EQ(Statistic(), "[Total:10000,No Fix:1,Bad:3]");  // record 0 lies at 0,0

  const SbpRecordView all = SbpRecordView::Over(bytes.data(), bytes.size());
  std::vector<char> buf(kWriterBufferBytes);
  auto nmeaOf = [&](size_t first, size_t count) {
    return std::string(buf.data(), WriteNmeaBatch(all.Slice(first, count), buf.data(), buf.size()));
  };
  const std::string nmea = nmeaOf(0, 4096) + nmeaOf(4096, 4096) + nmeaOf(8192, 1808);
  const std::string written = test::ReadFileBytes("many.NMEA");
  EXPECT_EQ(written, nmea);
  EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 2 * (10000 - 4));
  EXPECT_NE(written.find(",0002.4000,N,"), std::string::npos);  // record 4000
  EXPECT_EQ(written.find(",0002.4576,N,"), std::string::npos);  // record 4096
  EXPECT_EQ(written.find(",0002.4582,N,"), std::string::npos);  // record 4097
  EXPECT_NE(written.find(",0002.4588,N,"), std::string::npos);  // record 4098

  // The header once, then every record's line as a lone record gives it.
  std::string plt(kPltHeader);
  uint32_t bad = 0;
  for (size_t i = 0; i < all.size(); ++i) {
    uint32_t skipped = 0;
    plt.append(buf.data(), WritePltBatch(all.Slice(i, 1), buf.data(), buf.size(), false, &skipped));
    bad += skipped;
  }
  EXPECT_EQ(bad, 3u);  // the marked records have an hour of 28
  EXPECT_EQ(test::ReadFileBytes("many.plt"), plt);
}

TEST_F(ConversionRun, LeadBlockOnlyGivesEmptyFilesAndStillRunsGpsbabel) {
  std::vector<uint8_t> lead(64, 0);
  lead[2] = 0xA0;
  lead[3] = 0xA2;
  ASSERT_EQ(Convert(Input("lead.sbp", lead)), 0);
  EXPECT_EQ(Statistic(), "[Total:0,No Fix:0,Bad:0]");
  EXPECT_EQ(test::ReadFileBytes("lead.NMEA"), "");
  EXPECT_EQ(test::ReadFileBytes("lead.plt"), "");
  EXPECT_EQ(gpsbabel.calls.size(), 2u);
}

TEST_F(ConversionRun, ExtensionCheck) {
  struct Case {
    const char* name;
    bool accepted;
  };
  // "sbp" anywhere in the extension, in any case.
  const Case cases[] = {{"track.SBP", true},  {"track.Sbp", true}, {"track.txt", false},
                        {"track.sb", false},  {"track.xsbp", true}, {"track", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    form.boxes.clear();
    const int code = Convert(Input(c.name, ThreePoints()));
    if (c.accepted) {
      EXPECT_EQ(code, 0);
      EXPECT_TRUE(form.boxes.empty());
    } else {
      EXPECT_NE(code, 0);
      EXPECT_EQ(form.boxes, (std::vector<std::string>{"Wrong .SBP file Error"}));
      EXPECT_EQ(Statistic(), "");  // not read: no statistic
    }
  }
  EXPECT_TRUE(test::Exists("track.NMEA"));
  EXPECT_EQ(gpsbabel.calls.size(), 8u);
}

TEST_F(ConversionRun, MissingFilesKeepTheOldTotals) {
  std::vector<uint8_t> thousand;
  for (int i = 0; i < 1000; ++i) test::AddRecord(thousand, RecordFields{});
  ASSERT_EQ(Convert(Input("big.sbp", thousand)), 0);

  // A missing file: its box and the old totals (every record lies at 0,0).
  EXPECT_NE(Convert(inputDir + "/gone.sbp"), 0);
  EXPECT_EQ(form.boxes.back(), inputDir + "/gone.sbp not found!");
  EXPECT_EQ(Statistic(), "[Total:1000,No Fix:1000,Bad:0]");
}

TEST_F(ConversionRun, UnreadableInputFailsWithoutOutputs) {
  const std::string path = Input("empty.sbp", {});
  converter.totals.total = 77;
  EXPECT_EQ(converter.ConvertSbpFile(path, "empty"), kLoadNothingRead);
  EXPECT_EQ(Convert(path), kLoadNothingRead);
  EXPECT_EQ(form.boxes, (std::vector<std::string>{" Failed to generate KML file!"}));
  EXPECT_EQ(Statistic(), "[Total:77,No Fix:0,Bad:0]");
  EXPECT_FALSE(test::Exists("empty.NMEA"));
  EXPECT_FALSE(test::Exists("empty.plt"));
  EXPECT_TRUE(gpsbabel.calls.empty());
}

struct GpsbabelFailure {
  const char* what;
  ProgramOutcome outcome;
  bool writesOutputs;
  int failingCall;     // 0: GPX step, 1: KML step
  const char* memo;    // the memo line
};

// GPSBabel asked for by name: each way it can fail fails the conversion.
TEST_F(ConversionRun, GpsbabelFailuresAreReportedWithTheStepAndItsErrorText) {
  using S = ProgramOutcome::Status;
  // How to get GPSBabel differs per platform (the Linux text is checked whole
  // by the end-to-end test, the Windows one by scripts/test-windows).
  const std::string missingText =
      std::string("gpsbabel (GPX): program not found; GPX and KML files need GPSBabel, ") + GpsbabelInstallHint() +
      ", or choose the native writer";
  const GpsbabelFailure cases[] = {
      {"missing", {S::NotFound, -1, {}}, false, 0, missingText.c_str()},
      {"exit 1", {S::Exited, 1, "nmea: bad input\nsecond line\n"}, false, 0,
       "gpsbabel (GPX): failed with exit code 1: nmea: bad input | second line"},
      {"no output", {S::Exited, 0, ""}, false, 0, "gpsbabel (GPX): wrote no t.gpx"},
      {"crash", {S::Crashed, -1, "boom"}, false, 0, "gpsbabel (GPX): crashed: boom"},
      {"timeout", {S::TimedOut, -1, ""}, false, 0, "gpsbabel (GPX): no result within 600 s"},
      {"kml exit 2", {S::Exited, 2, "kml: cannot write"}, true, 1,
       "gpsbabel (KML): failed with exit code 2: kml: cannot write"},
  };
  for (const GpsbabelFailure& c : cases) {
    SCOPED_TRACE(c.what);
    form.memo.clear();
    form.boxes.clear();
    gpsbabel.calls.clear();
    // An output of an earlier run must not be taken for this run's.
    test::WriteText("t.gpx", "stale");
    test::WriteText("t.kml", "stale");
    int call = 0;
    gpsbabel.behave = [&](const std::vector<std::string>& args) {
      if (call++ < c.failingCall) {
        test::WriteText(args.back(), "fresh");
        return ProgramOutcome{S::Exited, 0, {}};
      }
      return c.outcome;
    };
    ConversionOptions options;
    options.writer = TrackWriter::Gpsbabel;
    last = form.Present(converter.ConvertLog(Input("t.sbp", ThreePoints()), options));
    EXPECT_EQ(last.code, kConvertGpsbabelFailed);
    EXPECT_EQ(form.boxes, (std::vector<std::string>{" Failed to generate KML file!"}));
    EXPECT_EQ(form.memo, (std::vector<std::string>{"converting...", c.memo}));
    EXPECT_EQ(gpsbabel.calls.size(), static_cast<size_t>(c.failingCall + 1));
    EXPECT_TRUE(opener.opened.empty());
    EXPECT_EQ(Statistic(), "[Total:3,No Fix:0,Bad:0]");
    EXPECT_TRUE(test::Exists("t.NMEA"));
    // The earlier files stay as they were until a whole replacement takes
    // their place: a failed step replaces nothing, a GPX file made by this
    // run replaces the earlier one; no part file is left.
    EXPECT_EQ(test::ReadFileBytes("t.kml"), "stale");
    EXPECT_EQ(test::ReadFileBytes("t.gpx"), c.failingCall == 0 ? "stale" : "fresh");
    EXPECT_FALSE(test::Exists("t.gpx.part"));
    EXPECT_FALSE(test::Exists("t.kml.part"));
  }
}

TEST_F(ConversionRun, UnwritableOutputIsAFailureNamedByItsStep) {
  struct Case {
    const char* blocked;  // a folder where this output goes
    int code;
    const char* box;
    size_t gpsbabelCalls;
    const char* written;  // the other output, still written
    std::vector<std::string> memo;
  };
  const Case cases[] = {
      {"blocked.NMEA", kConvertOutputFailed, " Failed to generate KML file!", 0, "blocked.plt",
       {"converting...", "cannot write blocked.NMEA: blocked.NMEA is a folder"}},
      {"blocked.plt", kConvertPltFailed, " Failed to generate PLT file!", 2, "blocked.NMEA",
       {"converting...", "cannot write blocked.plt: blocked.plt is a folder", "GPX and KML: GPSBabel"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.blocked);
    std::filesystem::remove_all("blocked.NMEA");
    std::filesystem::remove_all("blocked.plt");
    std::filesystem::create_directories(std::string(c.blocked) + "/x");
    test::WriteText("blocked.gpx", "stale");
    test::WriteText("blocked.kml", "stale");
    form.memo.clear();
    form.boxes.clear();
    gpsbabel.calls.clear();
    EXPECT_EQ(Convert(Input("blocked.sbp", ThreePoints())), c.code);
    EXPECT_EQ(form.memo, c.memo);
    EXPECT_EQ(form.boxes, (std::vector<std::string>{c.box}));
    EXPECT_EQ(gpsbabel.calls.size(), c.gpsbabelCalls);
    EXPECT_FALSE(test::ReadFileBytes(c.written).empty());
    // GPX and KML are as this run made them, or as they were when it made
    // none.
    for (const char* name : {"blocked.gpx", "blocked.kml"})
      EXPECT_EQ(test::ReadFileBytes(name), c.gpsbabelCalls == 0 ? "stale" : "out") << name;
  }
}

#ifndef _WIN32  // a file-size limit needs setrlimit
// A disk that fills up during the conversion (here: the size a process may
// write is limited) leaves no truncated output: the older NMEA file stays as
// it was, and no temporary file is left behind.
TEST_F(ConversionRun, AFullDiskLeavesNoTruncatedOutput) {
  test::WriteText("long.NMEA", "older output");
  std::vector<uint8_t> bytes;
  for (int i = 0; i < 200; ++i) AddRecord(bytes, RecordFields{.utc = PackDateTime(12, 3, 5, 12, 0, i % 60)});
  const std::string input = Input("long.sbp", bytes);
  struct rlimit saved {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  struct rlimit limited = saved;
  limited.rlim_cur = 4000;  // well inside the NMEA text of 200 records
  void (*previous)(int) = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  const ConversionResult r = form.Present(converter.ConvertLog(input, {}));
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);
  EXPECT_EQ(r.outcome, Outcome::Failed);
  EXPECT_EQ(test::ReadFileBytes("long.NMEA"), "older output");
  EXPECT_FALSE(test::Exists("long.NMEA.part"));
  EXPECT_FALSE(test::Exists("long.plt.part"));
  // The system's cause with the file (the limit's error number: "File too
  // large").
  EXPECT_NE(std::find(form.memo.begin(), form.memo.end(), "cannot write long.NMEA: " + FileErrorCause(EFBIG)),
            form.memo.end())
      << testing::PrintToString(form.memo);
}
#endif

// Only the formats asked for are written; the files of the other formats,
// and GPSBabel's input when NMEA is not asked for, are left as they were.
TEST_F(ConversionRun, OnlyTheFormatsAskedForAreWrittenAndTheOthersAreLeftAlone) {
  struct Case {
    const char* what;
    bool nmea, plt, gpx, kml;
    TrackWriter writer;
  };
  const Case cases[] = {
      {"gpx alone through GPSBabel", false, false, true, false, TrackWriter::Gpsbabel},
      {"nmea and kml through GPSBabel", true, false, false, true, TrackWriter::Gpsbabel},
      {"kml alone, native", false, false, false, true, TrackWriter::Native},
      {"plt alone", false, true, false, false, TrackWriter::Gpsbabel},
  };
  const std::vector<uint8_t> bytes = ThreePoints();
  std::vector<char> buf(kWriterBufferBytes);
  const std::string nmeaText(
      buf.data(), WriteNmeaBatch(SbpRecordView::Over(bytes.data(), bytes.size()), buf.data(), buf.size()));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gpsbabel.calls.clear();
    const char* extensions[] = {".NMEA", ".plt", ".gpx", ".kml"};
    const bool asked[] = {c.nmea, c.plt, c.gpx, c.kml};
    for (const char* e : extensions) test::WriteText(std::string("f") + e, "mine");
    options.nmea = c.nmea;
    options.plt = c.plt;
    options.gpx = c.gpx;
    options.kml = c.kml;
    options.writer = c.writer;
    ASSERT_EQ(Convert(Input("f.sbp", bytes)), 0);
    std::vector<std::string> written;
    for (int i = 0; i < 4; ++i) {
      const std::string name = std::string("f") + extensions[i];
      EXPECT_EQ(test::ReadFileBytes(name) == "mine", !asked[i]) << name;
      if (asked[i]) written.push_back(name);
    }
    EXPECT_EQ(last.files, written);
    // Nothing else is left: no part file, no input of GPSBabel's.
    EXPECT_EQ(FilesHere(), (std::vector<std::string>{"f.NMEA", "f.gpx", "f.kml", "f.plt"}));
    // Without the NMEA file GPSBabel read one of the program's own, with the
    // same sentences.
    for (const FakeGpsbabel::Call& call : gpsbabel.calls) {
      const std::string input = call.args[4];
      EXPECT_EQ(input == "f.NMEA", c.nmea) << input;
      EXPECT_EQ(call.nmeaSeen, nmeaText);
    }
    EXPECT_EQ(gpsbabel.calls.size(), c.writer == TrackWriter::Native ? 0u : size_t{c.gpx} + size_t{c.kml});
  }
}

// GPSBabel gets no record off the globe (its GPX would fail the schema); the
// NMEA file asked for still holds every record.
TEST_F(ConversionRun, GpsbabelReadsNoRecordOffTheGlobe) {
  const std::vector<uint8_t> bytes = test::Records({{.lat = 10, .lon = 20},
                                                    {.lat = INT32_MIN + 1, .lon = 20},  // -214.7 degrees
                                                    {.lat = 30, .lon = -1800000001},    // beyond -180
                                                    {.lat = 900000000, .lon = 1800000000}});
  const SbpRecordView all = SbpRecordView::Over(bytes.data(), bytes.size());
  std::vector<char> buf(kWriterBufferBytes);
  const std::string everyRecord(buf.data(), WriteNmeaBatch(all, buf.data(), buf.size()));
  const std::vector<uint8_t> placed = test::Records({{.lat = 10, .lon = 20}, {.lat = 900000000, .lon = 1800000000}});
  const std::string onTheGlobe(
      buf.data(), WriteNmeaBatch(SbpRecordView::Over(placed.data(), placed.size()), buf.data(), buf.size()));
  ASSERT_EQ(Convert(Input("o.sbp", bytes)), 0);
  EXPECT_EQ(test::ReadFileBytes("o.NMEA"), everyRecord);
  ASSERT_EQ(gpsbabel.calls.size(), 2u);
  for (const FakeGpsbabel::Call& call : gpsbabel.calls) {
    EXPECT_NE(call.args[4], "o.NMEA");
    EXPECT_EQ(call.nmeaSeen, onTheGlobe);
  }
  EXPECT_EQ(FilesHere(), (std::vector<std::string>{"o.NMEA", "o.gpx", "o.kml", "o.plt"}));
}

// No Fix counts the records the logger had no fix for: no satellite used, or
// a position of exactly 0,0.
TEST_F(ConversionRun, NoFixCountsTheRecordsWithoutAFix) {
  const std::vector<uint8_t> bytes = test::Records({{.svidCount = 8, .lat = 1},
                                                    {.svidCount = 0, .lat = 225000000, .lon = 1202500000},
                                                    {.svidCount = 8, .lat = 0, .lon = 0},
                                                    {.svidCount = 4, .lat = 0, .lon = 5},
                                                    {.svidCount = 0, .lat = 0, .lon = 0}});
  for (const bool plt : {true, false}) {
    SCOPED_TRACE(plt);
    options.plt = plt;
    ASSERT_EQ(Convert(Input("nofix.sbp", bytes)), 0);
    EXPECT_EQ(Statistic(), "[Total:5,No Fix:3,Bad:0]");
  }
}

// Where no program opens KML files the memo says so and names the file; the
// conversion is done all the same.
TEST_F(ConversionRun, AKmlFileNoProgramOpensIsNamed) {
  options.openKml = true;
  opener.opens = false;
  ASSERT_EQ(Convert(Input("view.sbp", ThreePoints())), 0);
  EXPECT_EQ(last.outcome, Outcome::Done);
  EXPECT_TRUE(form.boxes.empty());
  const std::string kml = std::filesystem::absolute("view.kml").string();
  EXPECT_EQ(form.memo.back(), "No program here opens KML files: " + kml + " was written but not opened");
}

// A stop (Cancel, Ctrl-C) between batches or while GPSBabel runs leaves no
// part file and every earlier file that was not yet replaced whole.
TEST_F(ConversionRun, AStoppedRunLeavesTheEarlierFilesAsTheyWere) {
  std::vector<uint8_t> bytes;
  for (int i = 0; i < 10000; ++i) test::AddRecord(bytes, RecordFields{.lat = i + 1});  // three batches
  struct Case {
    const char* what;
    int stopAtPump;  // the batches pump once each, then GPSBabel's GPX run
    std::vector<std::string> written;
    bool signalEndsGpsbabel;  // the signal reached GPSBabel too, which died of it
  };
  const Case cases[] = {
      {"after the first batch", 1, {}, false},
      {"while GPSBabel makes the GPX file", 4, {"s.NMEA", "s.plt"}, false},
      {"when the signal also ended GPSBabel", 1000, {"s.NMEA", "s.plt"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* name : {"s.NMEA", "s.plt", "s.gpx", "s.kml"}) test::WriteText(name, "older");
    stop = false;
    pump.count = 0;
    pump.onPump = [&] { stop = stop || pump.count >= c.stopAtPump; };
    gpsbabel.behave = nullptr;
    if (c.signalEndsGpsbabel) {
      gpsbabel.behave = [&](const std::vector<std::string>&) {
        stop = true;  // the stop request is still to be seen
        return ProgramOutcome{ProgramOutcome::Status::Crashed, -1, {}};
      };
    }
    form.memo.clear();
    gpsbabel.calls.clear();
    const ConversionResult r = form.Present(converter.ConvertLog(Input("s.sbp", bytes), options));
    EXPECT_EQ(r.code, kConvertStopped);
    EXPECT_EQ(r.outcome, Outcome::Cancelled);
    EXPECT_EQ(r.files, c.written);
    EXPECT_TRUE(form.boxes.empty());
    for (const std::string& line : form.memo) EXPECT_EQ(line.find("gpsbabel ("), std::string::npos) << line;
      EXPECT_EQ(FilesHere(), (std::vector<std::string>{"s.NMEA", "s.gpx", "s.kml", "s.plt"}));
    for (const char* name : {"s.NMEA", "s.plt", "s.gpx", "s.kml"}) {
      const bool replaced = std::find(c.written.begin(), c.written.end(), name) != c.written.end();
      EXPECT_EQ(test::ReadFileBytes(name) == "older", !replaced) << name;
    }
    EXPECT_EQ(gpsbabel.calls.size(), c.written.empty() ? 0u : 1u);  // the KML run never starts
  }
}

// An output whose part name would pass the 255-byte limit of a file name is
// written under a shorter part name in the same folder.
TEST_F(ConversionRun, OutputsWithinFiveBytesOfTheNameLimitAreWritten) {
  const std::string base(246, 'x');  // base.sbp: 250 bytes; base.NMEA: 251
  ASSERT_EQ(Convert(Input(base + ".sbp", ThreePoints())), 0) << testing::PrintToString(form.memo);
  EXPECT_EQ(FilesHere(), (std::vector<std::string>{base + ".NMEA", base + ".gpx", base + ".kml", base + ".plt"}));
  EXPECT_NE(test::ReadFileBytes(base + ".NMEA").find("$GPRMC"), std::string::npos);
}

TEST(SplitFileName, BaseAndExtension) {
  EXPECT_EQ(SplitFileName("/data/logs/day1.sbp").base, "day1");
  EXPECT_EQ(SplitFileName("/data/logs/day1.sbp").extension, ".sbp");
  EXPECT_EQ(SplitFileName("/data/my.logs/track").base, "track");
  EXPECT_EQ(SplitFileName("/data/my.logs/track").extension, "");
  EXPECT_EQ(SplitFileName("a.b.sbp").base, "a.b");
}

// A runner whose programs start when started: each writes its output at
// once, and the order of starts, waits and drops is recorded.
class ConcurrentGpsbabel : public ProgramRunner {
 public:
  ProgramOutcome Run(const std::string&, const std::vector<std::string>&, int, MessagePump&,
                     const std::atomic<bool>&) override {
    events.push_back("run");
    return {ProgramOutcome::Status::Exited, 0, {}};
  }
  std::unique_ptr<StartedProgram> Start(const std::string&, const std::vector<std::string>& args) override {
    const std::string output = args.back();  // NAME.part
    const std::string kind = output.substr(output.size() - 8, 3);
    events.push_back("start " + kind);
    test::WriteText(output, "out");
    return std::make_unique<Program>(*this, kind);
  }
  struct Program : StartedProgram {
    Program(ConcurrentGpsbabel& r, std::string k) : runner(r), kind(std::move(k)) {}
    ~Program() override {
      if (!waited) runner.events.push_back("drop " + kind);
    }
    ProgramOutcome Wait(int, MessagePump&, const std::atomic<bool>&) override {
      waited = true;
      runner.events.push_back("wait " + kind);
      return runner.outcomes.count(kind) ? runner.outcomes[kind] : ProgramOutcome{ProgramOutcome::Status::Exited, 0, {}};
    }
    ConcurrentGpsbabel& runner;
    std::string kind;
    bool waited = false;
  };
  std::vector<std::string> events;
  std::map<std::string, ProgramOutcome> outcomes;
};

TEST(ConversionSideBySide, BothRunsStartBeforeEitherIsWaitedForAndAFailedGpxStopsTheKmlRun) {
  test::ScratchDir out{"kelvo-conv-par"};
  RecordedFeedback form;
  ConcurrentGpsbabel runner;
  FakeOpener opener;
  test::CountingPump pump;
  TrackConverter converter{form, runner, opener, pump};
  const std::string in = out.path() + "/p.sbp";
  test::WriteBytes(in, ThreePoints());
  EXPECT_EQ(form.Present(converter.ConvertLog(in, {})).code, 0);
  EXPECT_EQ(runner.events, (std::vector<std::string>{"start gpx", "start kml", "wait gpx", "wait kml"}));
  EXPECT_TRUE(test::Exists("p.gpx"));
  EXPECT_TRUE(test::Exists("p.kml"));

  // A failed GPX run fails the conversion; the KML run is stopped and what
  // it wrote is removed: the KML file of the first run stays.
  runner.events.clear();
  runner.outcomes["gpx"] = {ProgramOutcome::Status::Exited, 1, "bad"};
  form.memo.clear();
  test::WriteText("p.kml", "first run");
  EXPECT_EQ(form.Present(converter.ConvertLog(in, {})).code, kConvertGpsbabelFailed);
  EXPECT_EQ(runner.events, (std::vector<std::string>{"start gpx", "start kml", "wait gpx", "drop kml"}));
  EXPECT_EQ(test::ReadFileBytes("p.kml"), "first run");
  EXPECT_FALSE(test::Exists("p.kml.part"));
  EXPECT_NE(std::find(form.memo.begin(), form.memo.end(), "gpsbabel (GPX): failed with exit code 1: bad"),
            form.memo.end());

  // A failed KML run alone fails it too, after both were waited for.
  runner.events.clear();
  runner.outcomes["gpx"] = {ProgramOutcome::Status::Exited, 0, {}};
  runner.outcomes["kml"] = {ProgramOutcome::Status::Crashed, -1, {}};
  EXPECT_EQ(form.Present(converter.ConvertLog(in, {})).code, kConvertGpsbabelFailed);
  EXPECT_EQ(runner.events, (std::vector<std::string>{"start gpx", "start kml", "wait gpx", "wait kml"}));
}

}  // namespace
}  // namespace kelvo
