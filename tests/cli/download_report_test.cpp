// The words after a log download: the plain line after the summary, and the
// command that continues a download that stopped early.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/download_report.h"
#include "inproc_sim.h"
#include "scratch_dir.h"
#include "sim_harness.h"
#include "trackdata/sbp_record.h"
#include "cli_capture.h"

namespace kelvo::cli {
namespace {

// One record with its time; the other fields stay zero.
void AddRecord(std::vector<uint8_t>& bytes, PackedDateTime utc) {
  const size_t at = bytes.size();
  bytes.resize(at + kSbpRecordSize, 0);
  // The packed time goes into bytes 4 to 7 of the record, low byte first, whatever the byte order
  // of the machine running the test.
  for (int i = 0; i < 4; ++i) bytes[at + 4 + i] = static_cast<uint8_t>(utc >> (8 * i));
}

TEST(DownloadReport, PointsSpanBytesSecondsRateAndRetries) {
  std::vector<uint8_t> log;
  AddRecord(log, PackDateTime(24, 5, 29, 10, 11, 12));
  AddRecord(log, PackDateTime(24, 5, 31, 10, 11, 12));  // no 31st: left out of the span
  // The middle record still counts as a point, so the line says 3 points while the span runs from
  // the first record to this one.
  AddRecord(log, PackDateTime(24, 5, 29, 10, 16, 11));
  std::vector<uint8_t> timeless;
  // February 30 does not exist, so this log has a point but no time to build a span from.
  AddRecord(timeless, PackDateTime(24, 2, 30, 0, 0, 0));
  struct Case {
    const std::vector<uint8_t>* bytes;
    // The bytes transferred are passed apart from the log, so a case can claim 20480 of them for a
    // log of three records.
    uint32_t transferred, ms;
    unsigned retries;
    const char* line;
  };
  // A KB is 1024 bytes here: 20480 bytes in 2000 ms is 10240 bytes a second, printed as 10.0. In
  // the first case 96 bytes in 1.234 s is about 0.076 KB/s, which rounds up to 0.1.
  const Case cases[] = {
      {&log, 96, 1234, 0,
       "3 points, 2024-05-29 10:11:12 to 2024-05-29 10:16:11 UTC, 96 bytes in 1.2 s (0.1 KB/s), 0 retries"},
      {&log, 20480, 2000, 1,
       "3 points, 2024-05-29 10:11:12 to 2024-05-29 10:16:11 UTC, 20480 bytes in 2.0 s (10.0 KB/s), 1 retry"},
      // A transfer faster than the clock measures divides by nothing.
      {&log, 96000, 0, 2,
       "3 points, 2024-05-29 10:11:12 to 2024-05-29 10:16:11 UTC, 96000 bytes in under 0.1 s (too short for "
       "a rate), 2 retries"},
      {&timeless, 32, 500, 0, "1 point, no valid time, 32 bytes in 0.5 s (0.1 KB/s), 0 retries"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DownloadReportLine(*c.bytes, c.transferred, c.ms, c.retries), c.line);
  }
}

TEST(DownloadReport, ResumeCommandCarriesThePortRateAndBlockSizeQuotedForTheShell) {
  // At 460800 the command has no --baud, while 115200 below must be spelled out. An empty block
  // size likewise leaves out --block-kb.
  EXPECT_EQ(ResumeCommand("COM3", 460800, "log.sbp", ""), "kelvo --port COM3 download -o log.sbp --resume");
  // A single quote cannot stand inside single quotes in the shell, so the quoting closes, adds an
  // escaped quote and opens again.
  EXPECT_EQ(ResumeCommand("/dev/ttyACM0", 115200, "my log's.sbp", "4"),
            "kelvo --port /dev/ttyACM0 --baud 115200 download -o 'my log'\\''s.sbp' --resume --block-kb 4");
  EXPECT_EQ(ResumeCommand("", 460800, "a b.sbp", ""), "kelvo download -o 'a b.sbp' --resume");
}

using RunResult = kelvo::test::Captured;

RunResult Download(const std::vector<std::string>& simArgs, const std::vector<std::string>& args) {
  kelvo::test::InProcessSim device(simArgs, "COM3");
  // EXPECT rather than ASSERT, because ASSERT needs a function that returns void.
  EXPECT_TRUE(device.ok()) << device.error();
  return kelvo::test::RunCaptured(args, nullptr, &device.clock, &device.serial);
}

// Each run gets a new simulated device, so within a test only the files on disk carry over from
// one run to the next.
class DownloadWords : public ::testing::Test {
 protected:
  kelvo::test::TempConfigHome home_;
  kelvo::test::ScratchDir scratch_{"kelvo-download-words-"};
};

TEST_F(DownloadWords, TheSummaryIsFollowedByAPlainLineAndNoCarriageReturn) {
  const RunResult run = Download({"--points", "300"}, {"--port", "COM3", "download", "-o", "log.sbp"});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.err.find('\r'), std::string::npos);
  // 300 points of 32 bytes are 9600 bytes, or 9.375 KB, shown as 9KB.
  const size_t summary = run.err.find("===Summary===\n9KB,");
  ASSERT_NE(summary, std::string::npos) << run.err;
  // The search starts at the summary, and the leading line break ties the match to the start of a
  // line.
  const size_t plain = run.err.find("\n300 points, ", summary);
  ASSERT_NE(plain, std::string::npos) << run.err;
  // Right after the summary's second line, with no blank line between.
  EXPECT_EQ(run.err.find('\n', run.err.find('\n', summary) + 1), plain);
  EXPECT_NE(run.err.find(" UTC, 9600 bytes in ", plain), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(", 0 retries\n", plain), std::string::npos) << run.err;
  EXPECT_EQ(run.out, "saved log.sbp (9600 bytes)\n");
}

TEST_F(DownloadWords, ABrokenOffDownloadNamesItsCauseAndTheCommandThatContinuesIt) {
  // 600 points are three blocks; the device stops answering after the first.
  const RunResult run = Download({"--points", "600", "--fault", "drop@04:2+"},
                           {"--port", "COM3", "download", "-o", "log.sbp", "--block-kb", "8"});
  EXPECT_EQ(run.code, 1);
  EXPECT_NE(run.err.find("kelvo download: failed (the device stopped answering after 8192 bytes), kept 8192 bytes (whole blocks) in "
                         "log.sbp\n"),
            std::string::npos)
      << run.err;
  // The block size given to the first run is repeated, so the rest is fetched in blocks of the
  // same size.
  EXPECT_NE(run.err.find("to fetch the rest: kelvo --port COM3 download -o log.sbp --resume --block-kb 8\n"),
            std::string::npos)
      << run.err;
  // The line counts what was kept, not what the device holds: 8192 / 32 = 256 points.
  EXPECT_NE(run.err.find("\n256 points, "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(", 2 retries\n"), std::string::npos) << run.err;
  EXPECT_EQ(run.out, "");

  // The suggested command does fetch the rest.
  const RunResult resumed = Download({"--points", "600"}, {"--port", "COM3", "download", "-o", "log.sbp", "--resume",
                                                     "--block-kb", "8"});
  // This device has the same 600 points but no fault, and the run builds on the log.sbp left by
  // the first one.
  EXPECT_EQ(resumed.code, 0) << resumed.err;
  EXPECT_EQ(std::filesystem::file_size("log.sbp"), 600u * 32u);
  EXPECT_EQ(resumed.err.find("to fetch the rest"), std::string::npos);
}

// An overwrite cut short keeps the earlier file whole: the blocks that
// arrived wait in log.sbp.part, standard error names both, and the suggested
// command continues the part and puts the whole log in place.
TEST_F(DownloadWords, AnOverwriteCutShortLeavesTheEarlierFileAndContinuesItsPart) {
  // The filler is longer than the one block that arrives, so a block written over its start would
  // show in the comparison below.
  const std::string earlier(300 * 32, 'E');
  {
    // The inner scope closes the stream, so the bytes are in the file before the download looks at
    // it.
    std::ofstream out("log.sbp", std::ios::binary);
    out << earlier;
  }
  const RunResult run = Download({"--points", "600", "--fault", "drop@04:2+"},
                                 {"--port", "COM3", "--yes", "download", "-o", "log.sbp"});
  EXPECT_EQ(run.code, 1);
  EXPECT_NE(run.err.find("kelvo download: failed (the device stopped answering after 8192 bytes), kept 8192 bytes "
                         "(whole blocks) in log.sbp.part; log.sbp was left as it was\n"),
            std::string::npos)
      << run.err;
  // The command names log.sbp and not the part.
  EXPECT_NE(run.err.find("to fetch the rest: kelvo --port COM3 download -o log.sbp --resume\n"), std::string::npos)
      << run.err;
  EXPECT_EQ(kelvo::test::ReadFileBytes("log.sbp"), earlier);
  EXPECT_EQ(std::filesystem::file_size("log.sbp.part"), 8192u);

  const RunResult resumed = Download({"--points", "600"}, {"--port", "COM3", "download", "-o", "log.sbp", "--resume"});
  EXPECT_EQ(resumed.code, 0) << resumed.err;
  EXPECT_EQ(std::filesystem::file_size("log.sbp"), 600u * 32u);
  EXPECT_FALSE(std::filesystem::exists("log.sbp.part"));
  // 19200 bytes in all, less the 8192 already in the part, leaves 11008 new ones.
  EXPECT_EQ(resumed.out, "saved log.sbp (19200 bytes, 11008 of them new)\n");
}

}  // namespace
}  // namespace kelvo::cli
