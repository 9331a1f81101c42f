// The track memory image: download, erase by quarters, upload; and the
// whole memory read, erased and written back on kelvo-sim's device in this
// process.
#include "transfer_fixture.h"
#include "inproc_stack.h"

#include <algorithm>
#include <deque>
#include <filesystem>
#include <map>
#include <optional>
#include <set>

#include "protocol/codes.h"

namespace kelvo::test {
namespace {

// "cum=%08xh" of bytes: their 32-bit sum as unsigned values.
template <typename It>
std::string SumText(It first, It last) {
  uint32_t sum = 0;
  for (; first != last; ++first) sum += *first;
  char text[16];
  std::snprintf(text, sizeof text, "%08xh", sum);
  return text;
}

// Plays the device for these tests: a 64 KB memory that reads, erases and writes act on, with
// switches for lost, late or refused requests. Tests compare track with the files and count the
// recorded requests, so both the final bytes and the traffic are checked.
struct TrackImageTest : TransferFixture {
  Bytes track = Bytes(65536);
  // When false, no erase is carried out or acknowledged, whatever its address.
  bool ackErase = true;
  // The default is one past the last byte of the memory, so no sector fails until a test lowers
  // it.
  uint32_t eraseFailsFrom = 0x10000;  // sectors from here on are neither erased nor acknowledged
  int writeDrops = 0;  // CMD_TRK_WRITE requests left unanswered
  // Requests by code and ordinal (1-based) that never reach the device, or
  // whose answer comes late: only when the next request comes in, before the
  // answer to that one, as a device that answers in order does.
  std::set<std::pair<uint8_t, int>> lost, late;
  // Requests seen so far for each code; the ordinals in lost and late refer to these. A test that
  // reuses ordinals must clear it first.
  std::map<uint8_t, int> counts;
  // The answer being kept back, sent with the next request of whatever kind.
  Bytes held;
  void SetUp() override {
    TransferFixture::SetUp();
    // Repeating i * 13 alone would make every 256-byte page alike. Adding the page number makes
    // all 256 pages differ, so a block stored at the wrong offset fails the comparison.
    for (size_t i = 0; i < track.size(); ++i) track[i] = static_cast<uint8_t>(i * 13 + (i >> 8));
    device.handler = [this](const Bytes& p) -> Bytes {
      Bytes out;
      // Swapping empties held and puts the late answer first in the output, so it goes out exactly
      // once and ahead of the current answer.
      out.swap(held);
      // Version queries are answered before the counting, so they never shift the ordinals of the
      // other requests.
      if (IsVersionQuery(p)) {
        const Bytes v = VersionReply();
        out.insert(out.end(), v.begin(), v.end());
        return out;
      }
      const int n = ++counts[p[0]];
      // A lost request does not reach Answer, so the memory stays unchanged. Late bytes from an
      // earlier request may still be in out and are sent.
      if (lost.count({p[0], n}) != 0) return out;
      const Bytes reply = Answer(p);
      if (late.count({p[0], n}) != 0) {
        // The request has already been carried out at this point; just its acknowledgement waits.
        // A late erase or write has therefore changed track although the sender sees a timeout.
        held = reply;
      } else {
        out.insert(out.end(), reply.begin(), reply.end());
      }
      return out;
    };
  }
  Bytes Answer(const Bytes& p) {
      switch (p[0]) {
        case CMD_READ_BLOCK:
          return ReadBlockReply(p, track, {});
        case CMD_TRK_ERASE: {
          // A refused erase returns before track is touched, so an unacknowledged sector keeps its
          // old content.
          if (!ackErase || Le32At(p, 1) >= eraseFailsFrom) return {};
          const uint32_t a = Le32At(p, 1);
          // One request clears one 4096-byte sector, and erased bytes read as FF.
          for (uint32_t i = 0; i < 4096; ++i) track[a + i] = 0xFF;
          return Frame(RSP_ACK);
        }
        case CMD_TRK_WRITE: {
          if (writeDrops > 0) {
            --writeDrops;
            return {};
          }
          // The payload is the code, a four-byte address, a two-byte length and then the data from
          // byte 7, numbers low byte first.
          const uint32_t a = Le32At(p, 1);
          const uint16_t n = static_cast<uint16_t>(p[5] | (p[6] << 8));
          // Bytes are stored as sent whatever was there before, so whether a sector was erased
          // first shows in the recorded requests, not in track.
          for (uint16_t i = 0; i < n; ++i) track[a + i] = p[7 + i];
          return Frame(RSP_ACK);
        }
      }
      return {};
  }
  // Lists the sector addresses in the order sent, retries included, so a repeated address means a
  // repeated attempt. Each request must be five bytes: the code and a four-byte address.
  std::vector<uint32_t> EraseAddresses() const {
    std::vector<uint32_t> r;
    for (const Bytes& p : Requests(CMD_TRK_ERASE)) {
      EXPECT_EQ(p.size(), 5u);
      r.push_back(Le32At(p, 1));
    }
    return r;
  }
};

TEST_F(TrackImageTest, DownloadReadsSixteenBlocksIntoTheFixedFile) {
  grid.cum = 0x1234;
  const TrackTransferResult result = form.Present(image.DownloadTrackImage());
  const auto reads = Requests(CMD_READ_BLOCK);
  ASSERT_EQ(reads.size(), 16u);
  EXPECT_EQ(device.frames.front(),
            (Bytes{0xA0, 0xA2, 0x07, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x14, 0x00, 0xB0, 0xB3}));
  EXPECT_EQ(reads.back(), (Bytes{0x04, 0x00, 0xF0, 0x00, 0x00, 0x00, 0x10}));
  EXPECT_EQ(ReadBytes(Path("Drimo_TRK_64KB.bin")), track);
  EXPECT_EQ(form.memo[1], "Start downloading(65536 bytes)...");
  EXPECT_EQ(CountMemo("(65536/65536)"), 1u);
  EXPECT_NE(result.summary.find("65KB,"), std::string::npos);
  // The summary's sum is the image's own, not the grid's from the last log.
  EXPECT_NE(result.summary.find("cum=" + SumText(track.begin(), track.end())), std::string::npos)
      << result.summary;
  EXPECT_EQ(result.outcome, Outcome::Done);
  EXPECT_EQ(result.bytesKept, 65536u);
  EXPECT_EQ(grid.cum, 0x1234u);
  EXPECT_EQ(grid.PointRowCounter, 0u);
  EXPECT_EQ(form.receiveBar.Progress(), 65536);
  EXPECT_FALSE(form.receiveBar.Counting());
  EXPECT_TRUE(form.boxes.empty());

  // An existing image is only replaced after Yes; any spelling of its name counts.
  std::filesystem::rename(Path("Drimo_TRK_64KB.bin"), Path("Drimo_TRK_64KB.BIN"));
  device.payloads.clear();
  form.answers.push_back(false);
  form.Present(image.DownloadTrackImage());
  EXPECT_EQ(form.questions, std::vector<std::string>{"Drimo_TRK_64KB.bin exists!\r\nOverwrite?"});
  EXPECT_TRUE(Requests(CMD_READ_BLOCK).empty());
}

TEST_F(TrackImageTest, DownloadFailureKeepsWholeBlocks) {
  int reads = 0;
  auto inner = device.handler;
  device.handler = [&](const Bytes& p) -> Bytes {
    if (p[0] == CMD_READ_BLOCK && ++reads >= 3) return {};
    return inner(p);
  };
  form.Present(image.DownloadTrackImage());
  EXPECT_EQ(CountMemo("Timeout:No ack,retry..0"), 2u);
  EXPECT_EQ(form.memo.back(), "Failed to download TRK data!");
  EXPECT_EQ(form.boxes, std::vector<std::string>{"Drimo TRK Download failed!"});
  EXPECT_EQ(ReadBytes(Path("Drimo_TRK_64KB.bin")), Bytes(track.begin(), track.begin() + 8192));
  // The sum is over what arrived: the two blocks kept.
  ASSERT_FALSE(form.portMemo.empty());
  EXPECT_NE(form.portMemo.back().find("cum=" + SumText(track.begin(), track.begin() + 8192)), std::string::npos)
      << form.portMemo.back();
}

// A device that answers no block: no image file appears, an older one stays
// as it was, and the memo says which.
TEST_F(TrackImageTest, DownloadWithoutAnyBlockLeavesNoFileAndKeepsAnOlderOne) {
  auto inner = device.handler;
  device.handler = [&](const Bytes& p) -> Bytes { return p[0] == CMD_READ_BLOCK ? Bytes{} : inner(p); };
  const TrackTransferResult none = form.Present(image.DownloadTrackImage());
  EXPECT_EQ(none.outcome, Outcome::NoAnswer);
  EXPECT_FALSE(std::filesystem::exists(Path("Drimo_TRK_64KB.bin")));
  EXPECT_FALSE(std::filesystem::exists(Path("Drimo_TRK_64KB.bin.part")));
  EXPECT_EQ(CountMemo("Drimo_TRK_64KB.bin was not created: no block arrived"), 1u);

  const Bytes older(65536, 0x33);
  WriteBytes(Path("Drimo_TRK_64KB.bin"), older);
  form.answers.push_back(true);  // overwrite
  form.Present(image.DownloadTrackImage());
  EXPECT_EQ(ReadBytes(Path("Drimo_TRK_64KB.bin")), older);
  EXPECT_FALSE(std::filesystem::exists(Path("Drimo_TRK_64KB.bin.part")));
  EXPECT_EQ(CountMemo("Drimo_TRK_64KB.bin was left as it was: no block arrived"), 1u);
}

// An older image is replaced only by a whole one: a download cut short
// leaves it as it was and keeps its whole blocks in the part beside it.
TEST_F(TrackImageTest, AnOlderImageStaysUntilAWholeOneHasArrived) {
  const Bytes older(65536, 0x33);
  WriteBytes(Path("Drimo_TRK_64KB.bin"), older);
  int reads = 0;
  auto inner = device.handler;
  device.handler = [&](const Bytes& p) -> Bytes {
    if (p[0] == CMD_READ_BLOCK && ++reads >= 3) return {};
    return inner(p);
  };
  form.answers.push_back(true);  // overwrite
  const TrackTransferResult cut = form.Present(image.DownloadTrackImage());
  EXPECT_EQ(cut.outcome, Outcome::NoAnswer);
  EXPECT_EQ(ReadBytes(Path("Drimo_TRK_64KB.bin")), older);
  EXPECT_EQ(ReadBytes(Path("Drimo_TRK_64KB.bin.part")), Bytes(track.begin(), track.begin() + 8192));
  EXPECT_EQ(std::filesystem::path(cut.file), std::filesystem::path(Path("Drimo_TRK_64KB.bin.part")));
  EXPECT_EQ(std::filesystem::path(cut.untouched), std::filesystem::path(Path("Drimo_TRK_64KB.bin")));

  device.handler = inner;
  form.answers.push_back(true);
  EXPECT_EQ(form.Present(image.DownloadTrackImage()).outcome, Outcome::Done);
  EXPECT_EQ(ReadBytes(Path("Drimo_TRK_64KB.bin")), track);
  EXPECT_FALSE(std::filesystem::exists(Path("Drimo_TRK_64KB.bin.part")));
}

TEST_F(TrackImageTest, EraseAsksPerQuarterAndSendsItsSectors) {
  form.answers = {false, false, true, false};
  const EraseResult erased = form.Present(image.EraseTrackImage());
  ASSERT_EQ(form.questions.size(), 4u);
  // Each question says which quarter it erases.
  EXPECT_EQ(form.questions[0], "Clear Trk data?\rQuarter 0 of the track memory (bytes 0 to 16383)");
  EXPECT_EQ(form.questions[3], "Clear Trk data?\rQuarter 3 of the track memory (bytes 49152 to 65535)");
  EXPECT_EQ(EraseAddresses(), (std::vector<uint32_t>{0x8000, 0x9000, 0xA000, 0xB000}));
  EXPECT_EQ(Requests(CMD_TRK_ERASE).front(), (Bytes{0x1E, 0x00, 0x80, 0x00, 0x00}));
  EXPECT_EQ(CountMemo("Clearing Trk data..."), 1u);
  EXPECT_TRUE(form.boxes.empty());
  EXPECT_EQ(erased.quarters[2], Outcome::Done);
  EXPECT_EQ(erased.quarters[0], Outcome::Cancelled);
  EXPECT_EQ(erased.outcome, Outcome::Cancelled);
  EXPECT_EQ(erased.detail, "quarters 0, 1 and 3 left as they were (not confirmed); quarter 2 erased");

  // Every answer No: nothing sent, nothing shown.
  device.payloads.clear();
  form.answers = {false, false, false, false};
  form.Present(image.EraseTrackImage());
  EXPECT_TRUE(device.payloads.empty());
  EXPECT_TRUE(form.boxes.empty());
}

// Each quarter is reported as it ended, and as the device's memory shows
// it: erased, left as it was, or erased up to the sector the device stopped
// acknowledging.
TEST_F(TrackImageTest, EraseReportsEachQuarterAsItEnded) {
  struct Case {
    std::deque<bool> answers;
    uint32_t eraseFailsFrom;
    std::optional<int> only;  // one quarter asked for
    Outcome outcome;
    std::string report;
  };
  const Case cases[] = {
      {{true, false, false, true}, 0x10000, std::nullopt, Outcome::Cancelled,
       "quarters 0 and 3 erased; quarters 1 and 2 left as they were (not confirmed)"},
      {{true, true, true, true}, 0x6000, std::nullopt, Outcome::NoAnswer,
       "quarter 0 erased; quarter 1 erased only in part (2 of 4 sectors confirmed; the device did not answer); "
       "quarters 2 and 3 not confirmed erased (the device did not answer)"},
      {{false, false, false, false}, 0x10000, std::nullopt, Outcome::Cancelled,
       "quarters 0, 1, 2 and 3 left as they were (not confirmed)"},
      {{true, true, true, true}, 0x10000, std::nullopt, Outcome::Done, "quarters 0, 1, 2 and 3 erased"},
      {{true}, 0x10000, 2, Outcome::Done, "quarter 2 erased"},
  };
  const Bytes before = track;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.report);
    track = before;
    form.answers = c.answers;
    eraseFailsFrom = c.eraseFailsFrom;
    const EraseResult result = form.Present(image.EraseTrackImage(c.only));
    EXPECT_EQ(result.outcome, c.outcome);
    EXPECT_EQ(EraseReportText(result), c.report);
    // The detail is the report when some quarter was not erased.
    EXPECT_EQ(result.detail, c.outcome == Outcome::Done ? "" : c.report);
    // What the report says erased is erased on the device; the rest is as it was.
    for (size_t q = 0; q < 4; ++q) {
      const int sectors = result.sectorsErased[q];
      for (int s = 0; s < 4; ++s) {
        const auto from = static_cast<long>(q * 16384 + static_cast<size_t>(s) * 4096);
        const bool wiped = std::all_of(track.begin() + from, track.begin() + from + 4096,
                                       [](uint8_t b) { return b == 0xFF; });
        const bool unchanged = std::equal(track.begin() + from, track.begin() + from + 4096, before.begin() + from);
        EXPECT_TRUE(s < sectors ? wiped : unchanged) << "quarter " << q << " sector " << s;
      }
    }
  }
}

TEST_F(TrackImageTest, UnacknowledgedSectorIsTriedThreeTimes) {
  ackErase = false;
  form.answers = {true, false, false, false};
  const EraseResult erased = form.Present(image.EraseTrackImage());
  EXPECT_EQ(EraseAddresses(), (std::vector<uint32_t>{0, 0, 0}));
  EXPECT_EQ(form.boxes, std::vector<std::string>{" Erase Track:No ack!,retry faield "});
  EXPECT_EQ(erased.quarters[0], Outcome::NoAnswer);
}

TEST_F(TrackImageTest, UploadErasesThenWritesTheImageInChunks) {
  Bytes file(65536);
  for (size_t i = 0; i < file.size(); ++i) file[i] = static_cast<uint8_t>((i * 31) ^ (i >> 9));
  WriteBytes(Path("Drimo_TRK_64KB_X.BIN"), file);
  form.answers = {true, true, true, true};
  const TrackTransferResult result = form.Present(image.UploadTrackImage());
  EXPECT_EQ(EraseAddresses().size(), 16u);
  const auto writes = Requests(CMD_TRK_WRITE);
  ASSERT_EQ(writes.size(), 1366u);  // each acknowledged at once: sent exactly once
  Bytes first = {0x1D, 0x00, 0x00, 0x00, 0x00, 0x30, 0x00};
  first.insert(first.end(), file.begin(), file.begin() + 48);
  EXPECT_EQ(writes.front(), first);
  Bytes last = {0x1D, 0xF0, 0xFF, 0x00, 0x00, 0x10, 0x00};
  last.insert(last.end(), file.end() - 16, file.end());
  EXPECT_EQ(writes.back(), last);
  EXPECT_EQ(track, file);
  EXPECT_EQ(CountMemo("Start uploading(65536 bytes)..."), 1u);
  EXPECT_EQ(form.memo.back(), "(65536/65536)");
  EXPECT_TRUE(form.boxes.empty());
  EXPECT_EQ(result.outcome, Outcome::Done);
  EXPECT_EQ(result.bytesKept, 65536u);
}

TEST_F(TrackImageTest, UploadChunkRetriesWithPausesThenFails) {
  WriteBytes(Path("Drimo_TRK_64KB_X.BIN"), Bytes(65536, 0x11));
  form.answers = {true, true, true, true};
  writeDrops = 2;
  EXPECT_EQ(form.Present(image.UploadTrackImage()).outcome, Outcome::Done);
  EXPECT_EQ(track, Bytes(65536, 0x11));
  EXPECT_EQ(CountMemo("Timeout:No ack"), 2u);
  EXPECT_EQ(Requests(CMD_TRK_WRITE).size(), 1366u + 2u);
  EXPECT_EQ(std::count(clock.sleeps.begin(), clock.sleeps.end(), 250u), 2);

  device.payloads.clear();
  form.memo.clear();
  clock.sleeps.clear();
  form.answers = {true, true, true, true};
  writeDrops = 1000000;
  EXPECT_EQ(form.Present(image.UploadTrackImage()).outcome, Outcome::NoAnswer);
  EXPECT_EQ(Requests(CMD_TRK_WRITE).size(), 3u);
  EXPECT_EQ(form.memo, (std::vector<std::string>{"Clearing Trk data...", "Clearing Trk data...",
                                                 "Clearing Trk data...", "Clearing Trk data...",
                                                 "Start uploading(65536 bytes)...", "Timeout:No ack",
                                                 "Timeout:No ack", "Timeout:No ack",
                                                 "Failed to upload TRK data!"}));
  EXPECT_EQ(clock.sleeps, (std::vector<uint32_t>{250, 250}));
  EXPECT_EQ(form.boxes, std::vector<std::string>{"Drimo TRK Upload  failed!"});
}

// Flash takes only what an erase prepared: a quarter whose erase was
// declined or failed is not written, and a box says so.
TEST_F(TrackImageTest, UploadWritesOnlyTheQuartersThatWereErased) {
  struct Case {
    std::deque<bool> answers;
    uint32_t eraseFailsFrom;
    std::array<bool, 4> written;
    std::vector<std::string> boxes;
    Outcome outcome;  // the first quarter not erased: declined or not acknowledged
  };
  const Case cases[] = {
      {{true, false, true, true}, 0x10000, {true, false, true, true},
       {"Trk quarter 1 (4000h-7FFFh) was not erased, so it is not written."}, Outcome::Cancelled},
      {{true, true, true, true}, 0xC000, {true, true, true, false},
       {" Erase Track:No ack!,retry faield ", "Trk quarter 3 (C000h-FFFFh) was not erased, so it is not written."},
       Outcome::NoAnswer},
      {{false, true, false, true}, 0x10000, {false, true, false, true},
       {"Trk quarters 0 (0000h-3FFFh), 2 (8000h-BFFFh) were not erased, so they are not written."},
       Outcome::Cancelled},
      {{false, false, false, false}, 0x10000, {false, false, false, false},
       {"Trk quarters 0 (0000h-3FFFh), 1 (4000h-7FFFh), 2 (8000h-BFFFh), 3 (C000h-FFFFh) were not erased, "
        "so they are not written."},
       Outcome::Cancelled},
  };
  Bytes file(65536);
  for (size_t i = 0; i < file.size(); ++i) file[i] = static_cast<uint8_t>((i * 31) ^ (i >> 9));
  WriteBytes(Path("Drimo_TRK_64KB_X.BIN"), file);
  const Bytes before = track;
  for (const Case& c : cases) {
    track = before;
    device.payloads.clear();
    form.boxes.clear();
    form.memo.clear();
    form.answers = c.answers;
    eraseFailsFrom = c.eraseFailsFrom;
    const TrackTransferResult result = form.Present(image.UploadTrackImage());
    EXPECT_EQ(form.boxes, c.boxes);
    EXPECT_EQ(result.outcome, c.outcome);
    EXPECT_NE(result.detail.find("not erased"), std::string::npos) << result.detail;
    uint32_t total = 0;
    for (size_t q = 0; q < 4; ++q) {
      const auto from = static_cast<long>(q * 16384), to = from + 16384;
      if (c.written[q]) {
        total += 16384;
        EXPECT_TRUE(std::equal(track.begin() + from, track.begin() + to, file.begin() + from)) << q;
      } else {
        EXPECT_TRUE(std::equal(track.begin() + from, track.begin() + to, before.begin() + from)) << q;
      }
    }
    // Each write lies wholly in a written quarter; one that would cross a
    // border into an unwritten quarter keeps only its own part.
    uint32_t sent = 0;
    for (const Bytes& w : Requests(CMD_TRK_WRITE)) {
      const uint32_t a = Le32At(w, 1), n = static_cast<uint32_t>(w[5] | (w[6] << 8));
      EXPECT_TRUE(c.written[a / 16384] && c.written[(a + n - 1) / 16384]) << a;
      sent += n;
    }
    EXPECT_EQ(sent, total);
    if (total == 0) {
      // Nothing to write (every erase declined): the upload does not start.
      EXPECT_TRUE(form.memo.empty()) << form.memo.front();
      continue;
    }
    char start[48], last[32];
    std::snprintf(start, sizeof start, "Start uploading(%u bytes)...", total);
    std::snprintf(last, sizeof last, "(%u/%u)", total, total);
    EXPECT_EQ(CountMemo(start), 1u);
    EXPECT_EQ(form.memo.back(), last);
  }
  EXPECT_EQ(UploadPieces({true, false, true, true})[341], (UploadPiece{0x3FF0, 16}));
  EXPECT_EQ(UploadPieces({true, false, true, true})[342], (UploadPiece{0x8000, 16}));
  EXPECT_EQ(UploadPieces({true, true, true, true}).size(), 1366u);
}

// An acknowledgement that comes after its wait ran out is never counted for
// another attempt, sector or chunk. The device here acknowledges the first
// request late and never gets the third: counting the late acknowledgement
// for a later request would report a sector erased or a chunk written that
// is not.
TEST_F(TrackImageTest, LateAcknowledgementsCountForNoOtherRequest) {
  Bytes file(65536);
  for (size_t i = 0; i < file.size(); ++i) file[i] = static_cast<uint8_t>((i * 7) ^ (i >> 8));
  WriteBytes(Path("Drimo_TRK_64KB_X.BIN"), file);
  for (const uint8_t code : {CMD_TRK_ERASE, CMD_TRK_WRITE}) {
    counts.clear();
    device.payloads.clear();
    late = {{code, 1}};
    lost = {{code, 3}};
    form.answers = {true, true, true, true};
    if (code == CMD_TRK_ERASE) {
      EXPECT_EQ(form.Present(image.EraseTrackImage()).outcome, Outcome::Done);
      EXPECT_EQ(track, Bytes(65536, 0xFF));
      EXPECT_EQ(EraseAddresses().size(), 16u + 2u);
    } else {
      EXPECT_EQ(form.Present(image.UploadTrackImage()).outcome, Outcome::Done);
      EXPECT_EQ(track, file);
      EXPECT_EQ(CountMemo("Timeout:No ack"), 2u);
      EXPECT_EQ(Requests(CMD_TRK_WRITE).size(), 1366u + 2u);
    }
    EXPECT_EQ(Requests(CMD_CONFIG).size(), 2u) << int{code};  // a settle after each timeout
    EXPECT_TRUE(form.boxes.empty()) << int{code};
  }
}

TEST_F(TrackImageTest, UploadRefusesBadFilesBeforeAnyQuestion) {
  form.Present(image.UploadTrackImage());
  // The form's words, then the file it wants and what is wrong with it.
  const std::string wanted = image.UploadPath();  // the folder's file, as the platform joins it
  ASSERT_EQ(std::filesystem::path(wanted), std::filesystem::path(Path("Drimo_TRK_64KB_X.BIN")));
  EXPECT_EQ(form.boxes, std::vector<std::string>{"Load trk file(64K bin) failed!\r" + wanted +
                                                 " does not exist: the image to write must be there"});
  for (size_t size : {65535u, 65537u}) {
    WriteBytes(wanted, Bytes(size, 0));
    form.Present(image.UploadTrackImage());
    EXPECT_EQ(form.boxes.back(), "Load trk file(64K bin) file size error!\r" + wanted + " is " +
                                     std::to_string(size) + " bytes, not 65536");
  }
  EXPECT_TRUE(form.questions.empty());
  EXPECT_TRUE(backend.written.empty());

  // No port: one box per quarter, then the port error.
  WriteBytes(Path("Drimo_TRK_64KB_X.BIN"), Bytes(65536, 0));
  channel.openPort = nullptr;
  form.boxes.clear();
  form.Present(image.UploadTrackImage());
  EXPECT_EQ(form.boxes, (std::vector<std::string>{"COM port access error", "COM port access error",
                                                  "COM port access error", "COM port access error",
                                                  "Com Port Error!"}));
  EXPECT_TRUE(form.questions.empty());
}

void WriteAll(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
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
