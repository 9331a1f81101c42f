// What the log download and the track image share: the summary line, the
// block size and its reply budget, and the block-wise download loop, whose
// late replies and cut-off blocks are run against the simulated device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "inproc_stack.h"
#include "protocol/codes.h"
#include "transfer/transfer_common.h"

namespace kelvo::test {
namespace {

TEST(TransferSummaryTest, ArithmeticRoundsDownAndDividesByMsPlusOne) {
  LinkStats none;
  LinkStats some;
  some.Ecks = 3;
  some.Ea0 = 1;
  some.Elen = 2;
  struct Case {
    uint32_t stored, ms;
    unsigned rty;
    LinkStats stats;
    uint32_t cum;
    const char* text;
  };
  const Case cases[] = {
      {32000, 1234, 0, none, 0x0023393f,
       "===Summary===\r\n32KB,1.2sec,25.9KBPS,rty0,Ecks=0,Ea0=0,Elen=0 cum=0023393fh\r\n"},
      // 0 ms: the divisor is 1, not 0.
      {32000, 0, 0, none, 0, "===Summary===\r\n32KB,0.0sec,32000.0KBPS,rty0,Ecks=0,Ea0=0,Elen=0 cum=00000000h\r\n"},
      {999, 99, 2, some, 0xABCDEF01,
       "===Summary===\r\n0KB,0.0sec,9.9KBPS,rty2,Ecks=3,Ea0=1,Elen=2 cum=abcdef01h\r\n"},
      {8388608, 182042, 255, none, 1,
       "===Summary===\r\n8388KB,182.0sec,46.0KBPS,rty255,Ecks=0,Ea0=0,Elen=0 cum=00000001h\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(TransferSummary(c.stored, c.ms, c.rty, c.stats, c.cum), c.text);
}

TEST(BlockSizeTest, WholeKilobytesFromOneToThirtyOne) {
  struct Case {
    const char* text;
    int size;  // 0: refused
  };
  const Case cases[] = {{"1", 1024},  {"8", 8192},   {" 31 ", 31744}, {"4", 4096}, {"0", 0},
                        {"32", 0},    {"64", 0},     {"-1", 0},       {"", 0},     {"abc", 0},
                        {"8.5", 0},   {"8KB", 0},    {"99999999999999999999", 0}};
  for (const Case& c : cases) {
    std::string why;
    const auto size = BlockSizeFromKbText(c.text, &why);
    if (c.size == 0) {
      EXPECT_FALSE(size.has_value()) << c.text;
      EXPECT_FALSE(why.empty()) << c.text;
    } else {
      ASSERT_TRUE(size.has_value()) << c.text;
      EXPECT_EQ(*size, c.size) << c.text;
    }
  }
  EXPECT_EQ(ReplyBudgetFor(8192), 500);
  EXPECT_EQ(ReplyBudgetFor(4096), 250);
  EXPECT_EQ(ReplyBudgetFor(3072), 250);
  EXPECT_EQ(ReplyBudgetFor(1024), 250);
  EXPECT_EQ(ReplyBudgetFor(31744), 1750);
}

void WriteAll(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// A download cancelled in the middle of a block at 9600 bps: the device goes
// on sending the block's rest for seconds. The next command on the same
// connection drains it first and gets its answer; a new connection does the
// same before its first command.
TEST(InProcessTransfer, TheRestOfACancelledBlockNeverMeetsTheNextCommand) {
  ScratchDir dir;
  InProcessStack k({"--pace", "--points", "3000"});
  ASSERT_NO_FATAL_FAILURE(k.Connect(OperationMode::DataLink, 1));  // 9600 bps
  const int64_t start = k.sim.clock.now;
  k.pump.onPump = [&] {
    if (k.sim.clock.now - start > 3'000'000) k.channel.abortRequested = true;  // 3 s in
  };
  k.logFile = dir / "cut.sbp";
  const DownloadResult cut = k.form.Present(k.download.DownloadLog(DownloadRequest{k.logFile}));
  ASSERT_EQ(cut.outcome, Outcome::Cancelled);
  k.pump.onPump = nullptr;
  k.channel.abortRequested = false;
  EXPECT_EQ(k.connection.QueryConfiguration(), 0) << ::testing::PrintToString(k.form.memo);

  // Cut again, and the connection dropped at once: the next connect drains.
  k.pump.onPump = [&] { k.channel.abortRequested = true; };
  k.form.Present(k.download.DownloadLog(DownloadRequest{k.logFile}));
  k.pump.onPump = nullptr;
  k.channel.abortRequested = false;
  k.channel.drainBeforeNextCommand = false;  // as a program that ends forgets it
  k.connection.Disconnect();
  ASSERT_NO_FATAL_FAILURE(k.Connect(OperationMode::DataLink, 1));
}

// A reply that comes after its wait ran out is never taken for a later
// request. The device is busy with the first request for well over the time
// its wait allows; it takes up what was sent meanwhile only afterwards and
// answers in order. For the upload the third write never reaches the device,
// so that an acknowledgement counted one request too late shows as a chunk
// missing from the device's memory. The port is opened directly, without
// the connection's round trips.
TEST(InProcessTransfer, LateRepliesAreNeverTakenForALaterRequest) {
  std::string image(65536, '\0');
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>((i * 31) ^ (i >> 9));
  enum class Run { LogDownload, TrackDownload, TrackUpload };
  struct Case {
    Run run;
    std::vector<std::string> sim;
    std::string timeout;
    size_t timeouts;
  };
  const Case cases[] = {
      {Run::LogDownload, {"--pace", "--points", "1000", "--fault", "delay@04:1:2000"}, "Timeout:No ack,retry..0", 1},
      {Run::TrackDownload, {"--pace", "--points", "10", "--trk-random", "7", "--fault", "delay@04:1:1500"},
       "Timeout:No ack,retry..0", 1},
      {Run::TrackUpload, {"--points", "10", "--fault", "delay@1D:1:2000", "--fault", "lose@1D:3"},
       "Timeout:No ack", 2},
  };
  for (const Case& c : cases) {
    const auto name = static_cast<int>(c.run);
    SCOPED_TRACE(name);
    ScratchDir dir;
    WriteAll(dir / "Drimo_TRK_64KB_X.BIN", image);
    InProcessStack k(c.sim);
    ASSERT_NE(k.OpenPort(), nullptr);
    k.form.defaultAnswer = true;
    k.image.folder = dir.path();
    k.connection.deviceInfo.pointsLogged = 1000;
    k.connection.deviceInfo.logCapacity = 2u * 1024 * 1024;
    Outcome outcome = Outcome::Failed;
    std::string written, expected;
    switch (c.run) {
      case Run::LogDownload:
        k.logFile = dir / "out.sbp";
        outcome = k.form.Present(k.download.DownloadLog(DownloadRequest{k.logFile})).outcome;
        written = ReadFileBytes(dir / "out.sbp");
        expected = k.Log();
        break;
      case Run::TrackDownload:
        expected = k.TrackMemory();
        outcome = k.form.Present(k.image.DownloadTrackImage()).outcome;
        written = ReadFileBytes(dir / "Drimo_TRK_64KB.bin");
        break;
      case Run::TrackUpload:
        outcome = k.form.Present(k.image.UploadTrackImage()).outcome;
        written = k.TrackMemory();
        expected = image;
        break;
    }
    EXPECT_EQ(outcome, Outcome::Done);
    EXPECT_EQ(CountOf(k.form.memo, c.timeout), c.timeouts);
    EXPECT_EQ(written.size(), expected.size());
    EXPECT_TRUE(written == expected);
    k.ClosePort();
  }
}

}  // namespace
}  // namespace kelvo::test
