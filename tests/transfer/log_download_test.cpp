// The log download against a scripted device: requests, retries, the file,
// the grid, the gauge and the summary; and against kelvo-sim's device in this
// process: whole, resumed, with replies dropped, garbled or of the wrong
// length, and at the slowest rate.
#include "feedback/operation_guard.h"
#include "transfer_fixture.h"

#ifndef _WIN32
#include <sys/resource.h>  // the file-size limit of the last test
#endif

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

#include "device/device_settings.h"
#include "files/file_kind.h"
#include "inproc_stack.h"
#include "device/self_test.h"
#include "protocol/codes.h"

namespace kelvo::test {
namespace {

TEST_F(TransferFixture, BlockSizeButtonSetsOrRefusesWithAReason) {
  const BlockSizeResult set = form.Present(download.SetBlockSizeText("4", kDefaultBlockSize));
  EXPECT_EQ(set.outcome, Outcome::Done);
  EXPECT_EQ(set.blockSize, 4096);
  EXPECT_EQ(form.memo, std::vector<std::string>{"PKSIZE4KB"});
  EXPECT_EQ(form.boxes, std::vector<std::string>{"32"});

  for (const char* bad : {"32", "0", "x"}) {
    const BlockSizeResult refused = form.Present(download.SetBlockSizeText(bad, set.blockSize));
    EXPECT_EQ(refused.outcome, Outcome::Refused) << bad;
    EXPECT_EQ(refused.blockSize, 4096) << bad;
    EXPECT_NE(form.boxes.back().find("stays 4 KB"), std::string::npos) << form.boxes.back();
  }
  EXPECT_EQ(form.memo.size(), 1u);
}

struct LogDownloadTest : TransferFixture {
  Bytes log;
  std::string file;       // the file a download is asked to write
  bool started = false;   // the download told it had started
  std::string gridFile;   // the file the download told the grid holds
  DownloadResult Download(uint16_t blockSize = kDefaultBlockSize) {
    DownloadRequest request{file};
    request.blockSize = blockSize;
    return form.Present(download.DownloadLog(request));
  }
  // Replies to CMD_READ_BLOCK by ordinal (1-based): "drop", "short", "late"
  // (it goes out only when the next request comes in, before that one's
  // answer, as a device that answers in order does) or "stray" (a short
  // RSP_BLOCK_DATA left over from something earlier goes before it).
  std::map<int, std::string> faults;
  int reads = 0;
  Bytes held;  // a late reply not yet sent

  void Prepare(uint32_t points) {
    log = PatternLog(points);
    connection.deviceInfo.pointsLogged = points;
    connection.deviceInfo.logCapacity = 2u * 1024 * 1024;
    file = Path("log.sbp");
    started = false;
    gridFile = "earlier.sbp";
    download.started = [this] { started = true; };
    download.logWritten = [this](const std::string& f) { gridFile = f; };
    held.clear();
    device.handler = [this](const Bytes& p) -> Bytes {
      Bytes out;
      out.swap(held);
      auto add = [&out](const Bytes& b) { out.insert(out.end(), b.begin(), b.end()); };
      if (IsVersionQuery(p)) add(VersionReply());
      if (p[0] != CMD_READ_BLOCK) return out;
      ++reads;
      auto it = faults.find(reads);
      const std::string fault = it == faults.end() ? "" : it->second;
      if (fault == "drop") return out;
      Bytes reply = ReadBlockReply(p, {}, log);
      if (fault == "short") {
        Bytes data(reply.begin() + 5, reply.end() - 5);  // one byte less
        reply = Frame(0x84, data);
      }
      if (fault == "cancel") CancellingFlips(reply);
      if (fault == "badsum") reply[reply.size() - 4] ^= 0x01;
      if (fault == "late") {
        held = reply;
        return out;
      }
      if (fault == "stray") add(Frame(0x84));
      add(reply);
      return out;
    };
  }
  // Two bit flips in the data that the additive checksum cannot see: bit 0
  // set in one byte and cleared in another.
  static void CancellingFlips(Bytes& frame) {
    size_t up = 0, down = 0;
    for (size_t i = 5; i + 4 < frame.size() && (up == 0 || down == 0); ++i) {
      if ((frame[i] & 1) == 0 && up == 0) up = i;
      if ((frame[i] & 1) == 1 && down == 0) down = i;
    }
    frame[up] |= 1;
    frame[down] &= 0xFE;
  }
  std::vector<std::pair<uint32_t, uint16_t>> AddressesAndLengths() const {
    std::vector<std::pair<uint32_t, uint16_t>> r;
    for (const Bytes& p : Requests(CMD_READ_BLOCK)) {
      EXPECT_EQ(p.size(), 7u);
      r.emplace_back(Le32At(p, 1), static_cast<uint16_t>(p[5] | (p[6] << 8)));
    }
    return r;
  }
  std::string Summary() const {
    for (const std::string& m : form.memo)
      if (m.rfind("===Summary===", 0) == 0) return m;
    return {};
  }
};

TEST_F(LogDownloadTest, ThousandPointsInFourRequestsIntoFileAndGrid) {
  Prepare(1000);
  const DownloadResult result = Download();

  using AL = std::pair<uint32_t, uint16_t>;
  EXPECT_EQ(AddressesAndLengths(),
            (std::vector<AL>{{0x10000, 8192}, {0x12000, 8192}, {0x14000, 8192}, {0x16000, 7424}}));
  const Bytes first = {0xA0, 0xA2, 0x07, 0x00, 0x04, 0x00, 0x00, 0x01, 0x00, 0x00, 0x20, 0x25, 0x00, 0xB0, 0xB3};
  EXPECT_EQ(device.frames.front(), first);
  const std::vector<std::string> head = {".........", "Start downloading(32000 bytes)...", "(8192/32000)",
                                         "(16384/32000)", "(24576/32000)", "(32000/32000)"};
  ASSERT_GE(form.memo.size(), head.size() + 1);
  EXPECT_EQ(std::vector<std::string>(form.memo.begin(), form.memo.begin() + 6), head);
  EXPECT_EQ(ReadBytes(file), log);

  uint32_t sum = 0;
  for (uint8_t b : log) sum += b;
  EXPECT_EQ(grid.cum, sum);
  EXPECT_EQ(grid.PointRowCounter, 1000u);
  EXPECT_EQ(grid.RowCount(), 1001u);
  char cum[16];
  std::snprintf(cum, sizeof cum, "cum=%08xh\r\n", sum);
  const std::string summary = Summary();
  EXPECT_NE(summary.find(",rty0,Ecks=0,Ea0=0,Elen=0 "), std::string::npos) << summary;
  EXPECT_EQ(summary.substr(summary.size() - std::strlen(cum)), cum);
  EXPECT_EQ(form.memo.back(), summary);
  EXPECT_EQ(form.portMemo, std::vector<std::string>{summary});

  EXPECT_TRUE(form.boxes.empty());
  EXPECT_TRUE(started);
  EXPECT_EQ(gridFile, file);
  EXPECT_EQ(form.receiveBar.MaxValue(), 32000);
  EXPECT_EQ(form.receiveBar.Progress(), 32000);
  EXPECT_FALSE(form.receiveBar.Counting());
  EXPECT_EQ(result.outcome, Outcome::Done);
  EXPECT_EQ(result.detail, "");
  EXPECT_EQ(result.bytesKept, 32000u);
  EXPECT_EQ(result.file, file);
  EXPECT_EQ(result.summary, summary);
}

TEST_F(LogDownloadTest, TimeoutThenGoodReplyCountsOneRetry) {
  Prepare(1000);
  faults[2] = "drop";
  Download();
  using AL = std::pair<uint32_t, uint16_t>;
  EXPECT_EQ(AddressesAndLengths(), (std::vector<AL>{{0x10000, 8192}, {0x12000, 8192}, {0x12000, 8192},
                                                    {0x14000, 8192}, {0x16000, 7424}}));
  EXPECT_EQ(CountMemo("Timeout:No ack,retry..0"), 1u);
  EXPECT_EQ(CountMemo("(16384/32000)"), 1u);
  EXPECT_NE(Summary().find(",rty1,"), std::string::npos) << Summary();
  EXPECT_EQ(ReadBytes(file), log);
  EXPECT_EQ(grid.PointRowCounter, 1000u);
  EXPECT_TRUE(form.boxes.empty());
}

TEST_F(LogDownloadTest, TwoTimeoutsEndTheRunKeepingWholeBlocks) {
  Prepare(1000);
  faults[3] = faults[4] = "drop";
  const DownloadResult result = Download();
  EXPECT_EQ(Requests(CMD_READ_BLOCK).size(), 4u);
  EXPECT_EQ(CountMemo("Timeout:No ack,retry..0"), 2u);
  EXPECT_NE(Summary().find(",rty2,"), std::string::npos);
  EXPECT_EQ(form.memo.back(), "Failed to download log data!");
  EXPECT_EQ(form.boxes, std::vector<std::string>{"Download failed!"});
  EXPECT_EQ(ReadBytes(file), Bytes(log.begin(), log.begin() + 16384));
  EXPECT_EQ(grid.PointRowCounter, 512u);
  EXPECT_EQ(gridFile, "earlier.sbp");
  EXPECT_EQ(form.receiveBar.Progress(), 16384);
  EXPECT_FALSE(form.receiveBar.Counting());
  EXPECT_EQ(result.outcome, Outcome::NoAnswer);
  EXPECT_EQ(result.bytesKept, 16384u);
}

TEST_F(LogDownloadTest, WrongLengthRepliesAreAskedAgainAtMostEightTimes) {
  Prepare(1000);
  faults[2] = "short";  // once: the block is asked for again and then stored
  Download();
  // 4 blocks, block 2 once more, and after that length error every block
  // (and block 1) a second time to compare.
  EXPECT_EQ(Requests(CMD_READ_BLOCK).size(), 9u);
  EXPECT_EQ(ReadBytes(file), log);
  EXPECT_NE(Summary().find(",rty0,"), std::string::npos);
  EXPECT_TRUE(form.boxes.empty());

  // A device that never gives the right length: 1 + 8 requests, then the run ends.
  form.memo.clear();
  device.payloads.clear();
  reads = 0;
  faults.clear();
  for (int i = 2; i <= 40; ++i) faults[i] = "short";
  form.answers.push_back(true);  // overwrite
  Download();
  EXPECT_EQ(Requests(CMD_READ_BLOCK).size(), 1u + 9u);
  EXPECT_EQ(form.memo.back(), "Failed to download log data!");
  EXPECT_EQ(form.boxes, std::vector<std::string>{"Download failed!"});
  // The whole log of the first run stays; the block of this one waits beside it.
  EXPECT_EQ(ReadBytes(file), log);
  EXPECT_EQ(ReadBytes(file + ".part"), Bytes(log.begin(), log.begin() + 8192));
}

TEST_F(LogDownloadTest, NoToOverwriteLeavesTheFileAndSendsNothing) {
  Prepare(1000);
  const Bytes old = {1, 2, 3, 4, 5};
  WriteBytes(file, old);
  form.answers.push_back(false);
  const DownloadResult declined = Download();
  EXPECT_EQ(form.questions, std::vector<std::string>{file + " exists!\r\nOverwrite?"});
  EXPECT_TRUE(backend.written.empty());
  EXPECT_EQ(ReadBytes(file), old);
  EXPECT_EQ(declined.outcome, Outcome::Cancelled);
  EXPECT_EQ(declined.file, "");  // none was created
  EXPECT_EQ(declined.bytesKept, 0u);

  form.answers.push_back(true);
  Download();
  EXPECT_EQ(ReadBytes(file), log);
}

// The download writes into FILE.part and renames it over FILE only when
// every byte has arrived. A run cut short keeps its whole blocks: in
// FILE.part beside an older FILE, which stays as it was, or as FILE when
// there was none; a run that got no block leaves no part and says so.
TEST_F(LogDownloadTest, AnOlderFileIsReplacedOnlyByAWholeLog) {
  struct Case {
    std::string name;
    std::vector<int> dropped;  // the block reads that get no answer
    bool olderFile;
    size_t kept;               // bytes of the log the run keeps
    bool inPart;               // kept in FILE.part (FILE as before), else in FILE
    std::string said;          // the memo line when nothing was kept
  };
  const std::vector<Case> cases = {
      {"no block, older file", {1, 2}, true, 0, false, " was left as it was: no block arrived"},
      {"no block, no file", {1, 2}, false, 0, false, " was not created: no block arrived"},
      {"one block, older file", {2, 3}, true, 8192, true, ""},
      {"three blocks, older file", {4, 5}, true, 24576, true, ""},
      {"one block, no file", {2, 3}, false, 8192, false, ""},
      {"every block, older file", {}, true, 32000, false, ""},
  };
  const Bytes older(32000, 0x5A);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Prepare(1000);
    faults.clear();
    reads = 0;
    form.memo.clear();
    std::filesystem::remove(file);
    std::filesystem::remove(file + ".part");
    if (c.olderFile) WriteBytes(file, older);
    for (int read : c.dropped) faults[read] = "drop";
    DownloadRequest request;
    request.file = file;
    request.overwrite = true;
    const DownloadResult result = form.Present(download.DownloadLog(request));
    const Bytes kept(log.begin(), log.begin() + static_cast<long>(c.kept));
    EXPECT_EQ(result.outcome, c.kept == log.size() ? Outcome::Done : Outcome::NoAnswer);
    EXPECT_EQ(result.target, file);
    EXPECT_EQ(result.bytesKept, c.kept);
    if (c.kept == 0) {
      EXPECT_FALSE(std::filesystem::exists(file + ".part"));
      EXPECT_EQ(std::filesystem::exists(file), c.olderFile);
      if (c.olderFile) EXPECT_EQ(ReadBytes(file), older);
      EXPECT_EQ(result.file, "");
      EXPECT_EQ(CountMemo(file + c.said), 1u) << testing::PrintToString(form.memo);
    } else if (c.inPart) {
      EXPECT_EQ(ReadBytes(file), older);
      EXPECT_EQ(ReadBytes(file + ".part"), kept);
      EXPECT_EQ(result.file, file + ".part");
      EXPECT_EQ(result.untouched, file);
    } else {
      EXPECT_FALSE(std::filesystem::exists(file + ".part"));
      EXPECT_EQ(ReadBytes(file), kept);
      EXPECT_EQ(result.file, file);
      EXPECT_EQ(result.untouched, "");
    }
  }
}

// A part that a run cut short kept beside an older file is continued by the
// next download of that file (the overwrite answered yes) and by --resume:
// its last block is read again and compared, only the rest is fetched, and
// the whole log then replaces the older file. The grid holds the whole log.
// A part that is not the start of this log is written anew (download) or
// refused with nothing changed (--resume).
TEST_F(LogDownloadTest, APartLeftBesideAnOlderFileIsContinued) {
  const Bytes older(32000, 0x5A);
  for (const bool resume : {false, true}) {
    SCOPED_TRACE(resume ? "--resume" : "download");
    Prepare(1000);
    WriteBytes(file, older);
    WriteBytes(file + ".part", Bytes(log.begin(), log.begin() + 16384));
    faults.clear();
    reads = 0;
    device.payloads.clear();
    form.memo.clear();
    DownloadRequest request;
    request.file = file;
    request.overwrite = true;
    request.resume = resume;
    const DownloadResult result = form.Present(download.DownloadLog(request));
    EXPECT_EQ(result.outcome, Outcome::Done) << result.detail;
    EXPECT_EQ(ReadBytes(file), log);
    EXPECT_FALSE(std::filesystem::exists(file + ".part"));
    EXPECT_EQ(result.file, file);
    EXPECT_EQ(result.resumedFrom, 16384u);
    // The check of block 2, then blocks 3 and 4.
    ASSERT_EQ(Requests(CMD_READ_BLOCK).size(), 3u);
    EXPECT_EQ(CountMemo("Continuing " + file + ".part: 16384 of 32000 bytes are there"), 1u)
        << testing::PrintToString(form.memo);
    EXPECT_EQ(grid.PointRowCounter, 1000u);
    EXPECT_EQ(gridFile, file);
  }

  // Another log's part.
  Prepare(1000);
  WriteBytes(file, older);
  WriteBytes(file + ".part", Bytes(16384, 0x33));
  form.memo.clear();
  DownloadRequest resume{file};
  resume.resume = true;
  EXPECT_EQ(form.Present(download.DownloadLog(resume)).outcome, Outcome::Mismatch);
  EXPECT_EQ(ReadBytes(file), older);
  EXPECT_EQ(ReadBytes(file + ".part"), Bytes(16384, 0x33));

  DownloadRequest anew{file};
  anew.overwrite = true;
  EXPECT_EQ(form.Present(download.DownloadLog(anew)).outcome, Outcome::Done);
  EXPECT_EQ(ReadBytes(file), log);
  EXPECT_FALSE(std::filesystem::exists(file + ".part"));
  EXPECT_EQ(CountMemo(file + ".part is not the start of this log: it is downloaded anew"), 1u);
}

// --resume continues any whole-record start of the log: the log has grown
// since (1,000 points then, 1,100 now), or the file holds its first half.
// The block that holds the file's last record is read again and compared;
// files that are no such start are refused with their own cause.
TEST_F(LogDownloadTest, ResumeContinuesAnyWholeRecordStartOfTheLog) {
  struct Case {
    std::string name;
    size_t fileBytes;
    bool sameLog;
    std::vector<std::pair<uint32_t, uint16_t>> reads;  // address offset, length
    std::string refusal;                                 // empty: resumed
  };
  const std::vector<Case> cases = {
      {"grown log", 32000, true, {{24576, 8192}, {32000, 3200}}, ""},
      {"first half", 16000, true, {{8192, 8192}, {16000, 8192}, {24192, 8192}, {32384, 2816}}, ""},
      {"one record", 32, true, {{0, 8192}, {32, 8192}, {8224, 8192}, {16416, 8192}, {24608, 8192}, {32800, 2400}}, ""},
      {"not records", 1000, true, {}, "is 1000 bytes, not a whole number of 32-byte records"},
      {"longer", 35232, true, {}, "is 35232 bytes, longer than this device's log of 35200 bytes"},
      {"another log", 16000, false, {{8192, 8192}}, "is not the start of this device's log"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Prepare(1100);
    device.payloads.clear();
    Bytes start(log.begin(), log.begin() + static_cast<long>(std::min(c.fileBytes, log.size())));
    start.resize(c.fileBytes, 0x77);
    if (!c.sameLog) start[c.fileBytes - 1] ^= 0xFF;  // within the block read again
    WriteBytes(file, start);
    DownloadRequest request;
    request.file = file;
    request.resume = true;
    const DownloadResult result = form.Present(download.DownloadLog(request));
    std::vector<std::pair<uint32_t, uint16_t>> reads;
    for (const auto& [address, length] : AddressesAndLengths()) reads.emplace_back(address - 0x10000, length);
    EXPECT_EQ(reads, c.reads);
    if (c.refusal.empty()) {
      EXPECT_EQ(result.outcome, Outcome::Done) << result.detail;
      EXPECT_EQ(ReadBytes(file), log);
      EXPECT_EQ(result.resumedFrom, c.fileBytes);
    } else {
      EXPECT_EQ(result.outcome, Outcome::Mismatch);
      EXPECT_EQ(result.detail, c.refusal);
      EXPECT_EQ(ReadBytes(file), start);
    }
  }
}

// Two bit flips that cancel out pass the checksum. After a checksum error
// every block that follows, and the one before it, is read again until two
// reads agree; with verify every block is. Read numbers count every block
// read, the second reads included.
TEST_F(LogDownloadTest, BlocksAreReadAgainAfterAnErrorUntilTwoReadsAgree) {
  struct Case {
    std::string name;
    std::map<int, std::string> faults;
    bool verify;
    size_t requests;
    uint32_t corrected;
  };
  const std::vector<Case> cases = {
      // Block 1 garbled unseen, block 2's reply fails its checksum: block 1
      // is read again (twice, the first read differing) and then every block.
      {"error after a garbled block", {{1, "cancel"}, {2, "badsum"}}, false, 1 + 2 + 2 + 1 + 2 + 2, 1},
      // A second read that is itself garbled: read until two agree.
      {"garbled second read", {{2, "badsum"}, {4, "cancel"}}, false, 1 + 2 + 3 + 1 + 2 + 2, 1},
      // Clean line: no read again.
      {"clean", {}, false, 4, 0},
      // With verify the garbled block is found although nothing else went wrong.
      {"verify", {{3, "cancel"}}, true, 2 + 2 + 3 + 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Prepare(1000);
    device.payloads.clear();
    form.memo.clear();
    reads = 0;
    faults = c.faults;
    std::filesystem::remove(file);
    DownloadRequest request;
    request.file = file;
    request.verify = c.verify;
    const DownloadResult result = form.Present(download.DownloadLog(request));
    EXPECT_EQ(result.outcome, Outcome::Done) << result.detail;
    EXPECT_TRUE(ReadBytes(file) == log);
    EXPECT_EQ(Requests(CMD_READ_BLOCK).size(), c.requests);
    const std::string said = c.requests == 4 ? ""
                                             : "Verified: " + std::to_string(c.requests - 4 - (c.faults.count(2) ? 1 : 0)) +
                                                   " blocks read again, " + std::to_string(c.corrected) +
                                                   " of them differed and were read until two reads agreed";
    if (!said.empty()) EXPECT_EQ(CountMemo(said), 1u) << testing::PrintToString(form.memo);
  }
}

TEST_F(LogDownloadTest, EarlyStopsBeforeAnythingIsSent) {
  Prepare(0);
  Download();
  EXPECT_EQ(form.boxes, std::vector<std::string>{"No log data!"});
  EXPECT_FALSE(started);

  Prepare(10);
  channel.openPort = nullptr;
  Download();
  EXPECT_EQ(form.boxes.back(), "Com Port Error!");
  EXPECT_TRUE(started);
  EXPECT_FALSE(std::filesystem::exists(file));

  channel.openPort = &channel.port;
  file = Path("no-such-folder/x.sbp");
  Download();
  // The box names the cause on a line of its own.
  EXPECT_EQ(form.boxes.back(),
            "Create file " + Path("no-such-folder/x.sbp") + " failed!\r\nthe folder does not exist");
  EXPECT_TRUE(backend.written.empty());
}

TEST_F(LogDownloadTest, FirstNPercentScalesThePointsForTheRunOnly) {
  Prepare(1005);
  form.Present(download.DownloadLog(DownloadRequest{file, {}, 10}));
  using AL = std::pair<uint32_t, uint16_t>;
  EXPECT_EQ(AddressesAndLengths(), (std::vector<AL>{{0x10000, 3200}}));
  EXPECT_EQ(ReadBytes(file), Bytes(log.begin(), log.begin() + 3200));
  EXPECT_EQ(grid.RowCount(), 101u);
  EXPECT_EQ(connection.deviceInfo.pointsLogged, 1005u);
  EXPECT_EQ(CountMemo("Start downloading(3200 bytes)..."), 1u);

  Prepare(5);
  form.Present(download.DownloadLog(DownloadRequest{file, {}, 10}));
  EXPECT_EQ(form.boxes, std::vector<std::string>{"No log data!"});
  EXPECT_EQ(connection.deviceInfo.pointsLogged, 5u);
}

TEST_F(LogDownloadTest, SmallerBlocksChangeTheRequests) {
  Prepare(1000);
  Download(4096);
  const auto requests = AddressesAndLengths();
  ASSERT_EQ(requests.size(), 8u);
  for (size_t i = 0; i < 7; ++i) EXPECT_EQ(requests[i], std::make_pair(0x10000u + 4096u * static_cast<uint32_t>(i), uint16_t{4096}));
  EXPECT_EQ(requests.back(), std::make_pair(0x17000u, uint16_t{3328}));
  EXPECT_EQ(ReadBytes(file), log);
}

TEST_F(LogDownloadTest, ASecondOperationIsRefusedWhileADownloadRuns) {
  Prepare(1000);
  int tries = 0;
  std::vector<OperationResult> refused;
  pump.onPump = [&] {
    if (tries++ == 0) {
      refused.push_back(form.Present(clear.ClearLog(ClearMode::Full)));
      refused.push_back(form.Present(image.EraseTrackImage()));
      refused.push_back(Download());
    }
  };
  faults[2] = "drop";  // a long wait, so that the window is pumped
  const DownloadResult result = Download();
  EXPECT_GE(tries, 1);
  ASSERT_EQ(refused.size(), 3u);
  for (const OperationResult& r : refused) {
    EXPECT_EQ(r.outcome, Outcome::Refused);
    EXPECT_EQ(r.detail, "Download Data");  // the operation that holds the guard
  }
  EXPECT_TRUE(form.questions.empty());
  // No clear request: the only configuration requests settle the line.
  for (const Bytes& p : Requests(CMD_CONFIG)) EXPECT_TRUE(IsVersionQuery(p));
  EXPECT_TRUE(Requests(CMD_TRK_ERASE).empty());
  EXPECT_EQ(ReadBytes(file), log);
  EXPECT_EQ(result.outcome, Outcome::Done);
  EXPECT_FALSE(connection.operations().Busy());
}

// One guard for every operation: while a download runs, an operation asked
// for by another front end (the command line, a test, a window handler
// pumped inside the wait) of any subsystem is refused before it sends or
// shows anything, and says which operation holds the line.
TEST_F(LogDownloadTest, EveryOtherOperationIsRefusedWhileADownloadRuns) {
  Prepare(1000);
  OperationGuard& shared = connection.operations();
  LogDownload sharedDownload{connection, grid};
  LogClear sharedClear{connection};
  TrackImage sharedImage{connection, grid};
  DeviceSettings settings{connection};
  SelfTest selfTest{connection};
  std::vector<std::pair<const char*, OperationResult>> refused;
  pump.onPump = [&] {
    if (!refused.empty()) return;
    refused = {
        {"connect", form.Present(connection.Connect({3, 7, OperationMode::DataLink}))},
        {"disconnect", form.Present(connection.Disconnect())},
        {"serial number", form.Present(settings.WriteSerialNumber(5))},
        {"user name", form.Present(settings.WriteUserName("amy"))},
        {"control", form.Present(settings.RunControl(ControlAction::Reboot))},
        {"self-test", form.Present(selfTest.RunSelfTest(0x2))},
        {"download", form.Present(sharedDownload.DownloadLog({Path("other.sbp"), true, std::nullopt}))},
        {"clear", form.Present(sharedClear.ClearLog(ClearMode::OneStep))},
        {"trk erase", form.Present(sharedImage.EraseTrackImage(1))},
    };
  };
  faults[2] = "drop";  // a long wait, so that the window is pumped
  DownloadRequest request;
  request.file = file;
  const DownloadResult result = form.Present(sharedDownload.DownloadLog(request));
  EXPECT_EQ(result.outcome, Outcome::Done);
  ASSERT_EQ(refused.size(), 9u);
  for (const auto& [what, r] : refused) {
    EXPECT_EQ(r.outcome, Outcome::Refused) << what;
    EXPECT_EQ(r.detail, "Download Data") << what;
  }
  EXPECT_TRUE(form.boxes.empty());
  EXPECT_TRUE(form.questions.empty());
  // Only the download's reads and the settle after its timeout went out.
  for (const Bytes& p : device.payloads)
    EXPECT_TRUE(p[0] == CMD_READ_BLOCK || IsVersionQuery(p)) << int{p[0]};
  EXPECT_EQ(backend.openedNames.size(), 1u);
  EXPECT_NE(channel.openPort, nullptr);
  EXPECT_FALSE(std::filesystem::exists(Path("other.sbp")));
  EXPECT_EQ(ReadBytes(file), log);
  EXPECT_FALSE(shared.Busy());
}

// The request's answer to the overwrite question is taken without asking;
// a part of the log is asked for by percent.
TEST_F(LogDownloadTest, TheRequestAnswersTheOverwriteQuestionAndChoosesThePart) {
  Prepare(1000);
  WriteBytes(file, {1, 2, 3});
  DownloadRequest request;
  request.file = file;
  request.overwrite = false;
  const DownloadResult kept = form.Present(download.DownloadLog(request));
  EXPECT_EQ(kept.outcome, Outcome::Cancelled);
  EXPECT_EQ(kept.file, "");
  EXPECT_EQ(ReadBytes(file), (Bytes{1, 2, 3}));
  EXPECT_TRUE(device.payloads.empty());

  request.overwrite = true;
  request.firstPercent = 50;
  const DownloadResult half = form.Present(download.DownloadLog(request));
  EXPECT_EQ(half.outcome, Outcome::Done);
  EXPECT_EQ(half.bytesKept, 16000u);
  EXPECT_EQ(half.file, file);
  EXPECT_EQ(ReadBytes(file), Bytes(log.begin(), log.begin() + 16000));
  EXPECT_TRUE(form.questions.empty());
  EXPECT_EQ(connection.deviceInfo.pointsLogged, 1000u);  // the device's count stays

  // An empty log: nothing to do.
  connection.deviceInfo.pointsLogged = 0;
  const DownloadResult none = form.Present(download.DownloadLog(request));
  EXPECT_EQ(none.outcome, Outcome::NoData);
  EXPECT_EQ(form.boxes, std::vector<std::string>{"No log data!"});

  // A log with points whose share asked for rounds down to none: the same
  // box, but the result says why and what would give a point.
  device.payloads.clear();
  connection.deviceInfo.pointsLogged = 50;
  request.firstPercent = 1;
  const DownloadResult tooSmall = form.Present(download.DownloadLog(request));
  EXPECT_EQ(tooSmall.outcome, Outcome::Refused);
  EXPECT_EQ(tooSmall.detail, "1 % of the 50 points logged is less than one point");
  EXPECT_EQ(tooSmall.leastPercent, 2);
  EXPECT_TRUE(device.payloads.empty());
  connection.deviceInfo.pointsLogged = 1;
  request.firstPercent = 99;
  EXPECT_EQ(form.Present(download.DownloadLog(request)).leastPercent, 100);
}

// A reply that is not the answer to the request in flight (a late one, or a
// stray one from something earlier) is never stored as a block: the line is
// settled first, and the block is asked for again.
TEST_F(LogDownloadTest, LateAndStrayRepliesAreNeverStored) {
  using AL = std::pair<uint32_t, uint16_t>;
  struct Case {
    const char* fault;
    size_t timeouts;
    const char* rty;
    std::vector<AL> reads;
  };
  // A stray reply of another length is a length error: from then on every
  // block, and block 1 before it, is read a second time and compared.
  const Case cases[] = {
      {"late", 1, ",rty1,", {{0x10000, 8192}, {0x12000, 8192}, {0x12000, 8192}, {0x14000, 8192}, {0x16000, 7424}}},
      {"stray", 0, ",rty0,",
       {{0x10000, 8192}, {0x12000, 8192}, {0x12000, 8192}, {0x10000, 8192}, {0x12000, 8192}, {0x14000, 8192},
        {0x14000, 8192}, {0x16000, 7424}, {0x16000, 7424}}},
  };
  for (const Case& c : cases) {
    Prepare(1000);
    form.memo.clear();
    device.payloads.clear();
    reads = 0;
    faults = {{2, c.fault}};
    form.answers.push_back(true);  // overwrite the file of the case before
    const DownloadResult result = Download();
    EXPECT_EQ(ReadBytes(file), log) << c.fault;
    EXPECT_EQ(result.outcome, Outcome::Done) << c.fault;
    EXPECT_EQ(CountMemo("Timeout:No ack,retry..0"), c.timeouts) << c.fault;
    EXPECT_NE(Summary().find(c.rty), std::string::npos) << c.fault << Summary();
    EXPECT_EQ(CountMemo("(16384/32000)"), 1u) << c.fault;
    // One settle, then block 2 once more.
    ASSERT_EQ(Requests(CMD_CONFIG).size(), 1u) << c.fault;
    EXPECT_TRUE(IsVersionQuery(Requests(CMD_CONFIG)[0]));
    EXPECT_EQ(AddressesAndLengths(), c.reads) << c.fault;
  }
}

// The device's count of points is checked against its log capacity without
// wrapping in 32 bits; a log that does not fit is refused before anything
// is asked or written.
TEST_F(LogDownloadTest, PointCountsBeyondTheCapacityAreRefusedBeforeAnyRead) {
  struct Case {
    uint32_t points, capacity;
    bool refused;
  };
  const Case cases[] = {
      {1000, 32000, false},
      {1001, 32000, true},
      {0x08000001u, 0xFFFFFFFFu, true},  // x 32 wraps to 32 in 32 bits
      {0x08000000u, 0xFFFFFFFFu, true},  // x 32 wraps to 0
      {10, 0, true},
  };
  for (const Case& c : cases) {
    Prepare(1000);
    std::filesystem::remove(file);
    form.boxes.clear();
    device.payloads.clear();
    connection.deviceInfo.pointsLogged = c.points;
    connection.deviceInfo.logCapacity = c.capacity;
    const DownloadResult result = Download();
    if (!c.refused) {
      EXPECT_EQ(result.outcome, Outcome::Done) << c.points;
      EXPECT_EQ(ReadBytes(file), log);
      continue;
    }
    char bytes[32];
    std::snprintf(bytes, sizeof bytes, "(%llu bytes)", static_cast<unsigned long long>(c.points) * 32);
    ASSERT_EQ(form.boxes.size(), 1u) << c.points;
    EXPECT_EQ(form.boxes[0].rfind("Log size error: the device reports " + std::to_string(c.points) + " points ", 0), 0u)
        << form.boxes[0];
    EXPECT_NE(form.boxes[0].find(bytes), std::string::npos) << form.boxes[0];
    EXPECT_NE(form.boxes[0].find("capacity of " + std::to_string(c.capacity) + " bytes"), std::string::npos);
    EXPECT_EQ(result.outcome, Outcome::Refused) << c.points;
    EXPECT_EQ(result.detail, "the log does not fit the device's capacity");
    EXPECT_EQ(result.file, "");
    EXPECT_TRUE(device.payloads.empty()) << c.points;
    EXPECT_FALSE(std::filesystem::exists(file)) << c.points;
    EXPECT_FALSE(started);
  }
}

// The request is taken as the run starts; the grid is named after the file
// the run wrote, whatever the request names by the time it ends.
TEST_F(LogDownloadTest, TheGridNamesTheFileTheRunWrote) {
  Prepare(1000);
  faults[2] = "drop";  // a long wait, so that the window is pumped
  DownloadRequest request{file};
  bool browsed = false;
  pump.onPump = [&] {
    if (browsed) return;
    browsed = true;
    request.file = dir + "/next.sbp";
  };
  const DownloadResult result = form.Present(download.DownloadLog(request));
  ASSERT_TRUE(browsed);
  EXPECT_EQ(result.outcome, Outcome::Done);
  EXPECT_EQ(gridFile, file);
  EXPECT_EQ(result.file, file);
  EXPECT_EQ(ReadBytes(file), log);
  EXPECT_FALSE(std::filesystem::exists(dir + "/next.sbp"));
}

// A run aborted in a wait (the window closing, Ctrl-C on the command line)
// sends nothing more, keeps the whole blocks stored so far, and says which
// file holds how many bytes.
TEST_F(LogDownloadTest, AnAbortedRunKeepsWholeBlocksAndSaysWhatItKept) {
  Prepare(1000);
  faults[3] = "drop";
  pump.onPump = [&] { channel.abortRequested = true; };
  const DownloadResult result = Download();
  EXPECT_EQ(result.outcome, Outcome::Cancelled);
  EXPECT_EQ(result.detail, "stopped");
  EXPECT_EQ(result.file, file);
  EXPECT_EQ(result.bytesKept, 16384u);
  EXPECT_EQ(ReadBytes(file), Bytes(log.begin(), log.begin() + 16384));
  EXPECT_EQ(Requests(CMD_READ_BLOCK).size(), 3u);
  EXPECT_TRUE(Requests(CMD_CONFIG).empty());
  EXPECT_EQ(CountMemo("Timeout:No ack,retry..0"), 0u);
  EXPECT_NE(Summary().find(",rty0,"), std::string::npos) << Summary();
  // A cancel is no failure: the box says it was cancelled and what was kept.
  EXPECT_EQ(CountMemo("Failed to download log data!"), 0u);
  EXPECT_EQ(form.boxes,
            std::vector<std::string>{"Download cancelled: kept 16384 bytes (whole blocks) in " + file});
  EXPECT_FALSE(form.receiveBar.Counting());
}

#ifndef _WIN32  // a file-size limit needs setrlimit
// A file that cannot take a whole block (here: the size a process may write
// is limited) keeps the whole blocks before it, nothing of the broken one,
// and the system's cause is told; when not even the first block could be
// written, that is what the memo says, not that no block arrived.
TEST_F(LogDownloadTest, AFileThatCannotTakeABlockKeepsTheWholeBlocksBeforeIt) {
  struct rlimit saved {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  for (const rlim_t limit : {rlim_t{20000}, rlim_t{5000}}) {  // the third block, the first
    SCOPED_TRACE(limit);
    Prepare(1000);
    std::filesystem::remove(file);
    form.memo.clear();
    form.boxes.clear();
    struct rlimit limited = saved;
    limited.rlim_cur = limit;
    void (*previous)(int) = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const DownloadResult result = Download();
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(result.outcome, Outcome::Failed);
    EXPECT_EQ(result.detail, "the file could not take a block: " + FileErrorCause(EFBIG));
    EXPECT_EQ(form.boxes, std::vector<std::string>{"Download failed!"});
    if (limit == 20000) {
      EXPECT_EQ(result.bytesKept, 16384u);
      EXPECT_EQ(ReadBytes(file), Bytes(log.begin(), log.begin() + 16384));
    } else {
      EXPECT_EQ(result.bytesKept, 0u);
      EXPECT_FALSE(std::filesystem::exists(file));
      EXPECT_EQ(CountMemo(file + " was not created: the first block could not be written (" +
                          FileErrorCause(EFBIG) + ")"),
                1u)
          << testing::PrintToString(form.memo);
    }
  }
}
#endif

TEST_F(TransferFixture, BrowseGivesTheChosenNameWithItsExtension) {
  const OpenFileRequest seen = SbpFileRequest();
  EXPECT_EQ(seen.filter, "*.sbp");
  EXPECT_EQ(seen.initialName, "*.sbp");
  EXPECT_EQ(seen.defaultExtension, "sbp");
  EXPECT_EQ(ChosenLogFileName(dir + "/track"), dir + "/track.sbp");
  EXPECT_EQ(ChosenLogFileName(dir + "/track.SBP"), dir + "/track.SBP");
  // Cancelled, or a folder that does not exist: no name.
  EXPECT_EQ(ChosenLogFileName(""), std::nullopt);
  EXPECT_EQ(ChosenLogFileName(dir + "/missing/x.sbp"), std::nullopt);
}

int64_t Ms(int64_t ticks) { return ticks / 1000; }  // the manual clock counts microseconds

std::vector<uint8_t> FileBytes(const std::string& path) {
  const std::string s = ReadFileBytes(path);
  return std::vector<uint8_t>(s.begin(), s.end());
}

TEST(InProcessSimTest, WholeLogDownloadEqualsTheSimulatedLog) {
  ScratchDir dir;
  InProcessStack k({"--points", "1000", "--seed", "4"});
  ASSERT_NO_FATAL_FAILURE(k.Connect());
  k.logFile = dir / "out.sbp";
  const DownloadResult result = k.form.Present(k.download.DownloadLog(DownloadRequest{k.logFile}));
  EXPECT_EQ(result.outcome, Outcome::Done) << ::testing::PrintToString(k.form.memo);
  ASSERT_EQ(k.sim.device().state.log.size(), 32000u);
  EXPECT_EQ(FileBytes(dir / "out.sbp"), k.sim.device().state.log);
  EXPECT_EQ(k.sim.Requests(CMD_READ_BLOCK),
            (std::vector<std::string>{"A0 A2 07 00 04 00 00 01 00 00 20 25 00 B0 B3",
                                      "A0 A2 07 00 04 00 20 01 00 00 20 45 00 B0 B3",
                                      "A0 A2 07 00 04 00 40 01 00 00 20 65 00 B0 B3",
                                      "A0 A2 07 00 04 00 60 01 00 00 1D 82 00 B0 B3"}));
  EXPECT_NE(result.summary.find(",rty0,Ecks=0,Ea0=0,Elen=0 cum="), std::string::npos)
      << result.summary;
  EXPECT_EQ(k.grid.PointRowCounter, 1000u);
}

// A resumed download whose check of the file's last block gets no answer:
// nothing is appended and the file keeps what it held; a retried block
// during the rest of the run lands once, in its place.
TEST(InProcessSimTest, ResumedDownloadChecksBeforeItAppends) {
  ScratchDir dir;
  InProcessStack k({"--points", "1000", "--fault", "drop@04:1,2,4"});
  ASSERT_NO_FATAL_FAILURE(k.Connect());
  const std::vector<uint8_t>& log = k.sim.device().state.log;
  ASSERT_EQ(log.size(), 32000u);
  const std::vector<uint8_t> part(log.begin(), log.begin() + 8192);
  {
    std::ofstream out(dir / "part.sbp", std::ios::binary);
    out.write(reinterpret_cast<const char*>(part.data()), static_cast<std::streamsize>(part.size()));
  }
  DownloadRequest request;
  request.file = dir / "part.sbp";
  request.resume = true;
  // Both attempts of the check are dropped.
  DownloadResult result = k.form.Present(k.download.DownloadLog(request));
  EXPECT_EQ(result.outcome, Outcome::NoAnswer) << result.detail;
  EXPECT_EQ(FileBytes(dir / "part.sbp"), part);

  // The next try checks (3rd reply), then fetches the rest; the 4th reply is
  // dropped and its block asked for again.
  k.form.memo.clear();
  result = k.form.Present(k.download.DownloadLog(request));
  EXPECT_EQ(result.outcome, Outcome::Done) << result.detail << ::testing::PrintToString(k.form.memo);
  EXPECT_EQ(result.resumedFrom, 8192u);
  EXPECT_EQ(result.bytesKept, 32000u);
  EXPECT_EQ(CountOf(k.form.memo, "Timeout:No ack,retry..0"), 1u) << ::testing::PrintToString(k.form.memo);
  EXPECT_EQ(FileBytes(dir / "part.sbp"), log);
}

TEST(InProcessSimTest, DroppedBlockReplyIsAskedForAgain) {
  ScratchDir dir;
  InProcessStack k({"--points", "1000", "--fault", "drop@04:2"});
  ASSERT_NO_FATAL_FAILURE(k.Connect());
  k.logFile = dir / "out.sbp";
  const int64_t before = k.sim.clock.now;
  const DownloadResult result = k.form.Present(k.download.DownloadLog(DownloadRequest{k.logFile}));
  EXPECT_EQ(result.outcome, Outcome::Done);
  EXPECT_EQ(CountOf(k.form.memo, "Timeout:No ack,retry..0"), 1u) << ::testing::PrintToString(k.form.memo);
  EXPECT_EQ(std::count_if(k.form.memo.begin(), k.form.memo.end(),
                          [](const std::string& l) { return l.rfind("Timeout:No ack,retry..", 0) == 0; }),
            1);
  EXPECT_NE(result.summary.find(",rty1,"), std::string::npos) << result.summary;
  EXPECT_EQ(FileBytes(dir / "out.sbp"), k.sim.device().state.log);
  const auto requests = k.sim.Requests(CMD_READ_BLOCK);
  ASSERT_EQ(requests.size(), 5u);
  EXPECT_EQ(requests[1], requests[2]);  // the same block again
  EXPECT_EQ(CountOf(k.sim.trace, "# dropped reply 84"), 1u);
  // The wait for the lost reply ran its budget out on the test's clock.
  EXPECT_GE(Ms(k.sim.clock.now - before), 500);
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

}  // namespace
}  // namespace kelvo::test
