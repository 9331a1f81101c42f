// The transfers against the simulated device in-process: downloads that end
// early, replies that come after their wait, both ways of clearing the log,
// and the track memory's download, quarter erase and upload. The device's
// own memory is the reference for every file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "inproc_stack.h"
#include "protocol/codes.h"

namespace kelvo::test {
namespace {

void WriteAll(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

bool HasRun(const std::vector<std::string>& lines, const std::vector<std::string>& run) {
  return std::search(lines.begin(), lines.end(), run.begin(), run.end()) != lines.end();
}

TEST(InProcessTransfer, TwoTimeoutsOrWrongLengthsEndWithWholeBlocks) {
  struct Case {
    const char* fault;
    size_t requests;
  };
  // Two timeouts on the third block; then a device whose replies to the third
  // block on are always one byte short (asked again 8 times).
  for (const Case& c : {Case{"drop@04:3,4", 4}, Case{"badlen@04:3+", 2 + 9}}) {
    SCOPED_TRACE(c.fault);
    ScratchDir dir;
    InProcessStack k({"--points", "1000", "--fault", c.fault});
    ASSERT_NO_FATAL_FAILURE(k.Connect());
    k.form.defaultAnswer = true;
    k.logFile = dir / "out.sbp";
    k.form.Present(k.download.DownloadLog(DownloadRequest{k.logFile}));
    EXPECT_EQ(CountOf(k.form.memo, "Failed to download log data!"), 1u) << ::testing::PrintToString(k.form.memo);
    EXPECT_EQ(CountOf(k.form.boxes, "Download failed!"), 1u) << ::testing::PrintToString(k.form.boxes);
    EXPECT_EQ(ReadFileBytes(dir / "out.sbp"), k.Log().substr(0, 16384));
    EXPECT_EQ(k.sim.Requests(CMD_READ_BLOCK).size(), c.requests);
  }
}

// Replies that arrive garbled (one bit of each of a sixth of them flipped)
// are asked for again beyond the two attempts of a silent device: every run
// gets the whole log, exact. A device whose every reply is garbled ends the
// run with that cause, not as one that stopped answering.
TEST(InProcessTransfer, GarbledRepliesAreAskedAgainAndNamedWhenTheyNeverCleanUp) {
  for (int seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE(seed);
    ScratchDir dir;
    InProcessStack k({"--points", "3000", "--fault", "flip@04::16", "--fault-seed", std::to_string(seed)});
    ASSERT_NO_FATAL_FAILURE(k.Connect());
    k.logFile = dir / "out.sbp";
    const DownloadResult result = k.form.Present(k.download.DownloadLog(DownloadRequest{k.logFile}));
    EXPECT_EQ(result.outcome, Outcome::Done) << result.detail;
    EXPECT_TRUE(ReadFileBytes(dir / "out.sbp") == k.Log());
  }
  ScratchDir dir;
  InProcessStack k({"--points", "1000", "--fault", "flip@04::100"});
  ASSERT_NO_FATAL_FAILURE(k.Connect());
  k.logFile = dir / "out.sbp";
  const DownloadResult result = k.form.Present(k.download.DownloadLog(DownloadRequest{k.logFile}));
  EXPECT_EQ(result.outcome, Outcome::Failed);
  EXPECT_TRUE(result.continuable);
  EXPECT_EQ(result.detail.rfind("the replies arrived corrupted (", 0), 0u) << result.detail;
  EXPECT_NE(result.detail.find(" checksum errors)"), std::string::npos) << result.detail;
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

// The largest block at the slowest rate: 31 KB take 66 s on the wire at
// 4800 bps, longer than a wait of 16-bit milliseconds can last.
TEST(InProcessTransfer, TheLargestBlockArrivesAtTheSlowestRate) {
  ScratchDir dir;
  InProcessStack k({"--pace", "--points", "1200"});
  ASSERT_NO_FATAL_FAILURE(k.Connect(OperationMode::DataLink, 0));  // 4800 bps
  k.logFile = dir / "slow.sbp";
  DownloadRequest request{k.logFile};
  request.blockSize = 31 * 1024;
  const DownloadResult result = k.form.Present(k.download.DownloadLog(request));
  EXPECT_EQ(result.outcome, Outcome::Done) << ::testing::PrintToString(k.form.memo);
  EXPECT_TRUE(ReadFileBytes(dir / "slow.sbp") == k.Log());
  EXPECT_EQ(CountOf(k.form.memo, "Timeout:No ack,retry..0"), 0u);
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

// Every way of clearing sends its own request once, shows its lines, and
// leaves the device's log empty: a download afterwards finds nothing.
TEST(InProcessTransfer, EveryClearEmptiesTheLog) {
  struct Case {
    ClearMode mode;
    std::string request;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {ClearMode::Full, "A0 A2 02 00 05 0B 10 00 B0 B3",
       {"Clearing log data...", "Clearing log data...", "Log data cleared successfully"}},
      {ClearMode::Quick, "A0 A2 02 00 05 04 09 00 B0 B3",
       {"Clearing log data...", "Clearing log data...", "Log data cleared successfully"}},
      {ClearMode::OneStep, "A0 A2 01 00 0B 0B 00 B0 B3", {"Log Data Cleared OK"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    ScratchDir dir;
    InProcessStack k({"--points", "50", "--erase-ms", "1500"});
    ASSERT_NO_FATAL_FAILURE(k.Connect());
    k.form.defaultAnswer = true;
    k.form.Present(k.clear.ClearLog(c.mode));
    EXPECT_EQ(CountOf(k.sim.trace, c.request), 1u);
    EXPECT_TRUE(HasRun(k.form.memo, c.lines)) << ::testing::PrintToString(k.form.memo);
    EXPECT_TRUE(k.sim.device().state.log.empty());

    k.connection.Disconnect();
    k.form.memo.clear();
    k.form.Present(k.connection.Connect({3, 7, OperationMode::DataLink}));
    ASSERT_EQ(k.connection.connected, 1);
    EXPECT_TRUE(std::any_of(k.form.memo.begin(), k.form.memo.end(),
                            [](const std::string& l) { return l.rfind("Log points:0,", 0) == 0; }))
        << ::testing::PrintToString(k.form.memo);
    k.logFile = dir / "x.sbp";
    k.form.Present(k.download.DownloadLog(DownloadRequest{k.logFile}));
    EXPECT_EQ(CountOf(k.form.boxes, "No log data!"), 1u) << ::testing::PrintToString(k.form.boxes);
  }
}

// Both clear modes end at 100 of 100 with pointsLogged 0 once the device
// reports the erase finished.
TEST(InProcessTransfer, ClearGaugeEndsFullWithNoPointsLeft) {
  struct Case {
    ClearMode mode;
    std::vector<std::string> sim;
    int gauge;
    Outcome outcome;
  };
  const Case cases[] = {
      {ClearMode::Full, {"--erase-ms", "1200"}, 100, Outcome::Done},
      {ClearMode::Quick, {"--erase-ms", "300"}, 100, Outcome::Done},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--points", "50"};
    args.insert(args.end(), c.sim.begin(), c.sim.end());
    InProcessStack k(args);
    ASSERT_NE(k.OpenPort(), nullptr);
    k.connection.deviceInfo.pointsLogged = 50;
    k.form.answers.push_back(true);
    EXPECT_EQ(k.form.Present(k.clear.ClearLog(c.mode)).outcome, c.outcome);
    EXPECT_EQ(k.form.receiveBar.MaxValue(), 100);
    EXPECT_EQ(k.form.receiveBar.Progress(), c.gauge);
    EXPECT_EQ(k.connection.deviceInfo.pointsLogged, 0u);
    k.ClosePort();
  }
}

// The track memory read whole, one quarter erased, a known image written
// and read back.
TEST(InProcessTransfer, ImageDownloadEraseAndUploadReadBackEqual) {
  ScratchDir dir;
  InProcessStack k({"--points", "10", "--trk-random", "7"});
  const std::string original = k.TrackMemory();
  ASSERT_EQ(original.size(), 65536u);
  ASSERT_NO_FATAL_FAILURE(k.Connect());
  k.form.defaultAnswer = true;
  k.image.folder = dir.path();

  k.form.Present(k.image.DownloadTrackImage());
  EXPECT_EQ(ReadFileBytes(dir / "Drimo_TRK_64KB.bin"), original);
  auto reads = k.sim.Requests(CMD_READ_BLOCK);
  ASSERT_EQ(reads.size(), 16u);
  EXPECT_EQ(reads.front(), "A0 A2 07 00 04 00 00 00 00 00 10 14 00 B0 B3");

  EXPECT_EQ(k.form.Present(k.image.EraseTrackImage(2)).outcome, Outcome::Done);
  EXPECT_EQ(k.sim.Requests(CMD_TRK_ERASE),
            (std::vector<std::string>{"A0 A2 05 00 1E 00 80 00 00 9E 00 B0 B3", "A0 A2 05 00 1E 00 90 00 00 AE 00 B0 B3",
                                      "A0 A2 05 00 1E 00 A0 00 00 BE 00 B0 B3", "A0 A2 05 00 1E 00 B0 00 00 CE 00 B0 B3"}));
  std::string expected = original;
  std::fill(expected.begin() + 0x8000, expected.begin() + 0xC000, '\xFF');
  EXPECT_EQ(k.TrackMemory(), expected);

  // Upload a known image, then read it back.
  std::string image(65536, '\0');
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>((i * 97) ^ (i >> 10));
  WriteAll(dir / "Drimo_TRK_64KB_X.BIN", image);
  k.form.Present(k.image.UploadTrackImage());
  EXPECT_TRUE(k.form.boxes.empty()) << ::testing::PrintToString(k.form.boxes);
  EXPECT_EQ(k.form.receiveBar.Progress(), k.form.receiveBar.MaxValue());
  EXPECT_EQ(k.sim.Requests(CMD_TRK_WRITE).size(), 1366u);
  EXPECT_EQ(k.TrackMemory(), image);
  k.form.Present(k.image.DownloadTrackImage());
  EXPECT_EQ(ReadFileBytes(dir / "Drimo_TRK_64KB.bin"), image);
}

}  // namespace
}  // namespace kelvo::test
