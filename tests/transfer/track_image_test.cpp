// The track memory image: download, erase by quarters, upload.
#include "transfer_fixture.h"

#include <algorithm>

#include "link/codes.h"

namespace kelvo::test {
namespace {

struct TrackImageTest : TransferFixture {
  Bytes track = Bytes(65536);
  bool ackErase = true;
  int writeDrops = 0;  // CMD_TRK_WRITE requests left unanswered
  void SetUp() override {
    TransferFixture::SetUp();
    for (size_t i = 0; i < track.size(); ++i) track[i] = static_cast<uint8_t>(i * 13 + (i >> 8));
    device.handler = [this](const Bytes& p) -> Bytes {
      switch (p[0]) {
        case CMD_READ_BLOCK:
          return ReadBlockReply(p, track, {});
        case CMD_TRK_ERASE: {
          if (!ackErase) return {};
          const uint32_t a = Le32At(p, 1);
          for (uint32_t i = 0; i < 4096; ++i) track[a + i] = 0xFF;
          return Frame(RSP_ACK);
        }
        case CMD_TRK_WRITE: {
          if (writeDrops > 0) {
            --writeDrops;
            return {};
          }
          const uint32_t a = Le32At(p, 1);
          const uint16_t n = static_cast<uint16_t>(p[5] | (p[6] << 8));
          for (uint16_t i = 0; i < n; ++i) track[a + i] = p[7 + i];
          return Frame(RSP_ACK);
        }
      }
      return {};
    };
  }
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
  image.TRK_DownloadClick();
  const auto reads = Requests(CMD_READ_BLOCK);
  ASSERT_EQ(reads.size(), 16u);
  EXPECT_EQ(device.frames.front(),
            (Bytes{0xA0, 0xA2, 0x07, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x14, 0x00, 0xB0, 0xB3}));
  EXPECT_EQ(reads.back(), (Bytes{0x04, 0x00, 0xF0, 0x00, 0x00, 0x00, 0x10}));
  EXPECT_EQ(ReadBytes(Path("Drimo_TRK_64KB.bin")), track);
  EXPECT_EQ(form.memo[1], "Start downloading(65536 bytes)...");
  EXPECT_EQ(CountMemo("(65536/65536)"), 1u);
  EXPECT_NE(image.lastSummary.find("65KB,"), std::string::npos);
  EXPECT_NE(image.lastSummary.find("cum=00001234h"), std::string::npos) << image.lastSummary;
  EXPECT_EQ(grid.cum, 0x1234u);
  EXPECT_EQ(grid.PointRowCounter, 0u);
  EXPECT_EQ(form.CGauge_uart.Progress(), 65536);
  EXPECT_EQ(form.CGauge_uart.Tag(), 1);
  EXPECT_TRUE(form.boxes.empty());

  // An existing image is only replaced after Yes; any spelling of its name counts.
  std::filesystem::rename(Path("Drimo_TRK_64KB.bin"), Path("Drimo_TRK_64KB.BIN"));
  device.payloads.clear();
  form.answers.push_back(false);
  image.TRK_DownloadClick();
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
  image.TRK_DownloadClick();
  EXPECT_EQ(CountMemo("Timeout:No ack,retry..0"), 2u);
  EXPECT_EQ(form.memo.back(), "Failed to download TRK data!");
  EXPECT_EQ(form.boxes, std::vector<std::string>{"Drimo TRK Download failed!"});
  EXPECT_EQ(ReadBytes(Path("Drimo_TRK_64KB.bin")), Bytes(track.begin(), track.begin() + 8192));
}

TEST_F(TrackImageTest, EraseAsksPerQuarterAndSendsItsSectors) {
  form.answers = {false, false, true, false};
  image.TRK_EraseClick();
  EXPECT_EQ(form.questions.size(), 4u);
  EXPECT_EQ(EraseAddresses(), (std::vector<uint32_t>{0x8000, 0x9000, 0xA000, 0xB000}));
  EXPECT_EQ(Requests(CMD_TRK_ERASE).front(), (Bytes{0x1E, 0x00, 0x80, 0x00, 0x00}));
  EXPECT_EQ(CountMemo("Clearing Trk data..."), 1u);
  EXPECT_TRUE(form.boxes.empty());
  EXPECT_TRUE(form.Enabled("TRK_Erase"));
  EXPECT_EQ(image.lastErase[2], EraseOutcome::Erased);
  EXPECT_EQ(image.lastErase[0], EraseOutcome::Cancelled);

  // Every answer No: nothing sent, nothing shown.
  device.payloads.clear();
  form.answers = {false, false, false, false};
  image.TRK_EraseClick();
  EXPECT_TRUE(device.payloads.empty());
  EXPECT_TRUE(form.boxes.empty());
}

TEST_F(TrackImageTest, UnacknowledgedSectorIsTriedThreeTimes) {
  ackErase = false;
  form.answers = {true, false, false, false};
  image.TRK_EraseClick();
  EXPECT_EQ(EraseAddresses(), (std::vector<uint32_t>{0, 0, 0}));
  EXPECT_EQ(form.boxes, std::vector<std::string>{" Erase Track:No ack!,retry faield "});
  EXPECT_EQ(image.lastErase[0], EraseOutcome::NoAck);
}

TEST_F(TrackImageTest, UploadErasesThenWritesTheImageInChunks) {
  Bytes file(65536);
  for (size_t i = 0; i < file.size(); ++i) file[i] = static_cast<uint8_t>((i * 31) ^ (i >> 9));
  WriteBytes(Path("Drimo_TRK_64KB_X.BIN"), file);
  form.answers = {true, true, true, true};
  image.TRK_UploadClick();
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
  EXPECT_EQ(image.lastOutcome, TransferOutcome::Complete);
}

TEST_F(TrackImageTest, UploadChunkRetriesWithPausesThenFails) {
  WriteBytes(Path("Drimo_TRK_64KB_X.BIN"), Bytes(65536, 0x11));
  form.answers = {false, false, false, false};
  writeDrops = 2;
  image.TRK_UploadClick();
  EXPECT_EQ(track, Bytes(65536, 0x11));
  EXPECT_EQ(CountMemo("Timeout:No ack"), 2u);
  EXPECT_EQ(Requests(CMD_TRK_WRITE).size(), 1366u + 2u);
  EXPECT_EQ(std::count(clock.sleeps.begin(), clock.sleeps.end(), 250u), 2);
  EXPECT_EQ(image.lastOutcome, TransferOutcome::Complete);

  device.payloads.clear();
  form.memo.clear();
  clock.sleeps.clear();
  form.answers = {false, false, false, false};
  writeDrops = 1000000;
  image.TRK_UploadClick();
  EXPECT_EQ(Requests(CMD_TRK_WRITE).size(), 3u);
  EXPECT_EQ(form.memo, (std::vector<std::string>{"Start uploading(65536 bytes)...", "Timeout:No ack",
                                                 "Timeout:No ack", "Timeout:No ack",
                                                 "Failed to upload TRK data!"}));
  EXPECT_EQ(clock.sleeps, (std::vector<uint32_t>{250, 250}));
  EXPECT_EQ(form.boxes, std::vector<std::string>{"Drimo TRK Upload  failed!"});
}

TEST_F(TrackImageTest, UploadRefusesBadFilesBeforeAnyQuestion) {
  image.TRK_UploadClick();
  EXPECT_EQ(form.boxes, std::vector<std::string>{"Load trk file(64K bin) failed!"});
  for (size_t size : {65535u, 65537u}) {
    WriteBytes(Path("Drimo_TRK_64KB_X.BIN"), Bytes(size, 0));
    image.TRK_UploadClick();
    EXPECT_EQ(form.boxes.back(), "Load trk file(64K bin) file size error!");
  }
  EXPECT_TRUE(form.questions.empty());
  EXPECT_TRUE(backend.written.empty());

  // No port: one box per quarter, then the port error.
  WriteBytes(Path("Drimo_TRK_64KB_X.BIN"), Bytes(65536, 0));
  channel.openPort = nullptr;
  form.boxes.clear();
  image.TRK_UploadClick();
  EXPECT_EQ(form.boxes, (std::vector<std::string>{"COM port access error", "COM port access error",
                                                  "COM port access error", "COM port access error",
                                                  "Com Port Error!"}));
  EXPECT_TRUE(form.questions.empty());
}

}  // namespace
}  // namespace kelvo::test
