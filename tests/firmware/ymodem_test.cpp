#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fake_platform.h"
#include "firmware/ymodem.h"
#include "recorded_feedback.h"
#include "protocol/serial_channel.h"
#include "ymodem_receiver.h"

namespace kelvo {
namespace {

using test::SeenFrame;

std::vector<uint8_t> Image(size_t size) {
  std::vector<uint8_t> v(size);
  for (size_t i = 0; i < size; ++i) v[i] = static_cast<uint8_t>((i * 7 + i / 251) & 0xFF);
  return v;
}

class YmodemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    channel.openPort =
        channel.OpenSerialPort("COM3", "460800,N,8,1", channel.port, kRingSize, kReadBufferSize);
    ASSERT_NE(channel.openPort, nullptr);
  }

  test::ScriptedBackend backend;
  test::ManualClock clock;
  test::CountingPump pump;
  RecordedFeedback form;
  SerialChannel channel{backend, clock, pump, form};
  YmodemSender sender{channel, form};
  test::ScriptedYmodemReceiver receiver{backend, clock, form};
};

TEST(YmodemCrc, CheckValueAndKnownBlocks) {
  const std::string check = "123456789";
  EXPECT_EQ(Crc16Xmodem(reinterpret_cast<const uint8_t*>(check.data()), check.size()), 0x31C3);
  const std::vector<uint8_t> zeros(128, 0);
  EXPECT_EQ(Crc16Xmodem(zeros.data(), zeros.size()), 0x0000);
  const uint8_t a = 'A';
  EXPECT_EQ(Crc16Xmodem(&a, 1), 0x58E5);
}

TEST(YmodemText, DecimalText) {
  EXPECT_EQ(DecimalText(0), "0");
  EXPECT_EQ(DecimalText(7), "7");
  EXPECT_EQ(DecimalText(131072), "131072");
  EXPECT_EQ(DecimalText(4294967295u), "4294967295");
}

TEST(YmodemText, HeaderBlockLayoutAndFit) {
  std::array<uint8_t, 128> data;
  ASSERT_TRUE(BuildHeaderData("Y_mode_fn", 131072, data));
  std::vector<uint8_t> expected(128, 0);
  const std::string text("Y_mode_fn\0" "131072", 16);
  std::copy(text.begin(), text.end(), expected.begin());
  EXPECT_EQ(std::vector<uint8_t>(data.begin(), data.end()), expected);

  // Name, terminator and "131072" fill exactly 128 bytes with a 121-character name.
  EXPECT_TRUE(BuildHeaderData(std::string(121, 'n'), 131072, data));
  EXPECT_EQ(data[127], '2');
  EXPECT_FALSE(BuildHeaderData(std::string(122, 'n'), 131072, data));
}

// Each case: the frames the receiver sees, as "H" (header), "S<n>"/"X<n>"
// (SOH/STX data block n), "E" (EOT), "Z" (end block), and the bytes of the
// last data block that are file data (the rest must be pad).
struct SizeCase {
  uint32_t size;
  std::vector<std::string> sequence;
  size_t lastBlockData;
};

std::string Describe(const SeenFrame& f, bool afterData) {
  if (f.kind == SeenFrame::Eot) return "E";
  if (f.kind == SeenFrame::Raw) return "R";
  if (f.number == 0) return afterData ? "Z" : "H";
  std::string text(1, f.start == 0x02 ? 'X' : 'S');
  text += std::to_string(f.number);
  return text;
}

// The frames the receiver saw, one letter code each (see Describe).
std::vector<std::string> Sequence(const std::vector<SeenFrame>& frames) {
  std::vector<std::string> seen;
  bool afterData = false;
  for (const SeenFrame& f : frames) {
    seen.push_back(Describe(f, afterData));
    if (f.kind == SeenFrame::Eot) afterData = true;
  }
  return seen;
}

TEST_F(YmodemTest, BlockSequencesPadsAndProgressBySize) {
  const std::vector<SizeCase> cases = {
      {0, {"H", "E", "Z", "E"}, 0},
      {300, {"H", "S1", "S2", "S3", "E", "Z", "E"}, 44},
      {1024, {"H", "X1", "E", "Z", "E"}, 1024},
      {1025, {"H", "X1", "S2", "E", "Z", "E"}, 1},
      {2048, {"H", "X1", "X2", "E", "Z", "E"}, 1024},
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE("size " + std::to_string(c.size));
    receiver.frames.clear();
    const std::vector<uint8_t> image = Image(c.size);
    ASSERT_EQ(sender.YmodemSend(image.data(), "Y_mode_fn", c.size), 0);

    std::vector<std::string> seen;
    bool afterData = false;
    for (const SeenFrame& f : receiver.frames) {
      seen.push_back(Describe(f, afterData));
      if (f.kind == SeenFrame::Eot) afterData = true;
      if (f.kind == SeenFrame::Block) {
        EXPECT_TRUE(f.complementOk);
        EXPECT_TRUE(f.crcOk);
      }
    }
    EXPECT_EQ(seen, c.sequence);

    // Header: name, 0x00, the size in decimal, zeros. End block: all zeros.
    std::array<uint8_t, 128> header;
    ASSERT_TRUE(BuildHeaderData("Y_mode_fn", c.size, header));
    EXPECT_EQ(receiver.frames.front().data, std::vector<uint8_t>(header.begin(), header.end()));
    const SeenFrame& end = receiver.frames[receiver.frames.size() - 2];
    EXPECT_EQ(end.data, std::vector<uint8_t>(128, 0));

    // The data blocks carry the image, then pad bytes up to the block's end.
    std::vector<uint8_t> data = receiver.DataBytes();
    ASSERT_GE(data.size(), image.size());
    EXPECT_TRUE(std::equal(image.begin(), image.end(), data.begin()));
    for (size_t i = image.size(); i < data.size(); ++i) ASSERT_EQ(data[i], 0x1A) << i;
    if (c.size > 0) {
      const SeenFrame& last = receiver.frames[receiver.frames.size() - 4];
      EXPECT_EQ(last.data.size() - (data.size() - image.size()), c.lastBlockData);
    }
    EXPECT_EQ(form.firmwareBar.Progress(), 100);
  }
}

TEST_F(YmodemTest, ProgressBeforeEachDataBlock) {
  const std::vector<uint8_t> image = Image(2048);
  ASSERT_EQ(sender.YmodemSend(image.data(), "Y_mode_fn", 2048), 0);
  // Progress is set before a block goes out: 0 before block 1, 50 before block 2.
  ASSERT_GE(receiver.frames.size(), 3u);
  EXPECT_EQ(receiver.frames[0].progress, 0);
  EXPECT_EQ(receiver.frames[1].progress, 0);
  EXPECT_EQ(receiver.frames[2].progress, 50);
  EXPECT_EQ(form.firmwareBar.Progress(), 100);
  // Each progress step services the window.
  EXPECT_GE(pump.count, 4);
}

TEST_F(YmodemTest, FullSizeImageWithBlockNumbersAndProgress) {
  const std::vector<uint8_t> image = Image(131072);
  ASSERT_EQ(sender.YmodemSend(image.data(), "Y_mode_fn", 131072), 0);
  std::vector<uint8_t> numbers;
  for (const SeenFrame& f : receiver.frames)
    if (f.kind == SeenFrame::Block && f.number != 0) {
      EXPECT_EQ(f.start, 0x02);
      EXPECT_EQ(f.progress, static_cast<int>(100 - (131072 - (f.number - 1) * 1024u) * 100 / 131072));
      numbers.push_back(f.number);
    }
  ASSERT_EQ(numbers.size(), 128u);
  for (size_t i = 0; i < numbers.size(); ++i) EXPECT_EQ(numbers[i], i + 1);
  EXPECT_EQ(receiver.DataBytes(), image);
  std::vector<uint8_t> expected(128, 0);
  const std::string text("Y_mode_fn\0" "131072", 16);
  std::copy(text.begin(), text.end(), expected.begin());
  EXPECT_EQ(receiver.frames.front().data, expected);
}

TEST_F(YmodemTest, BlockNumberWrapsAfter255) {
  const uint32_t size = 257 * 1024;
  const std::vector<uint8_t> image = Image(size);
  ASSERT_EQ(sender.YmodemSend(image.data(), "big", size), 0);
  std::vector<int> numbers;
  for (const SeenFrame& f : receiver.frames)
    if (f.kind == SeenFrame::Block) numbers.push_back(f.number);
  // header, 1..255, 0, 1, end block (each step is 10 ms and one clock step)
  ASSERT_EQ(numbers.size(), 259u);
  EXPECT_EQ(numbers[255], 255);
  EXPECT_EQ(numbers[256], 0);
  EXPECT_EQ(numbers[257], 1);
  EXPECT_EQ(receiver.DataBytes(), image);
}

TEST_F(YmodemTest, LateCOnHeaderIsResentWithoutFailure) {
  receiver.script = [](const SeenFrame& f, size_t index) {
    if (index == 0) return std::vector<uint8_t>{'C'};
    return f.kind == SeenFrame::Raw ? std::vector<uint8_t>{} : std::vector<uint8_t>{ymodem::ACK};
  };
  const std::vector<uint8_t> image = Image(300);
  EXPECT_EQ(sender.YmodemSend(image.data(), "Y_mode_fn", 300), 0);
  ASSERT_GE(receiver.frames.size(), 3u);
  EXPECT_EQ(receiver.frames[0].number, 0);
  EXPECT_EQ(receiver.frames[1].number, 0);
  EXPECT_EQ(receiver.frames[2].number, 1);
  EXPECT_EQ(sender.stats.failures, 0u);
}

TEST_F(YmodemTest, RepliesWaitingBeforeTheHeaderAreNotTakenForItsAnswer) {
  // The boot loader repeated 'C' while it waited; two are still on the line
  // when the header goes out. Taken as answers they would make the sender
  // run replies behind, and block 2's NAK would pass for an ACK.
  backend.Queue({'C', 'C'});
  int naks = 0;
  receiver.script = [&naks](const SeenFrame& f, size_t) {
    if (f.kind == SeenFrame::Block && f.number == 2 && ++naks == 1)
      return std::vector<uint8_t>{ymodem::NAK};
    return f.kind == SeenFrame::Raw ? std::vector<uint8_t>{} : std::vector<uint8_t>{ymodem::ACK};
  };
  const std::vector<uint8_t> image = Image(300);
  EXPECT_EQ(sender.YmodemSend(image.data(), "Y_mode_fn", 300), 0);
  const std::vector<std::string> seen = Sequence(receiver.frames);
  EXPECT_EQ(seen, (std::vector<std::string>{"H", "S1", "S2", "S2", "S3", "E", "Z", "E"}));
  EXPECT_EQ(sender.stats.failures, 1u);
}

TEST_F(YmodemTest, NakOnFirstEotCountsOneFailure) {
  int eots = 0;
  receiver.script = [&eots](const SeenFrame& f, size_t) {
    if (f.kind == SeenFrame::Eot && ++eots == 1) return std::vector<uint8_t>{ymodem::NAK};
    return std::vector<uint8_t>{ymodem::ACK};
  };
  const std::vector<uint8_t> image = Image(1024);
  EXPECT_EQ(sender.YmodemSend(image.data(), "Y_mode_fn", 1024), 0);
  const std::vector<std::string> seen = Sequence(receiver.frames);
  EXPECT_EQ(seen, (std::vector<std::string>{"H", "X1", "E", "E", "Z", "E"}));
  EXPECT_EQ(sender.stats.failures, 1u);
}

TEST_F(YmodemTest, SilentReceiverGetsTenHeadersAbout510msApart) {
  receiver.script = [](const SeenFrame&, size_t) { return std::vector<uint8_t>{}; };
  const std::vector<uint8_t> image = Image(300);
  EXPECT_EQ(sender.YmodemSend(image.data(), "Y_mode_fn", 300), 10);
  ASSERT_EQ(receiver.frames.size(), 10u);
  for (size_t i = 0; i < receiver.frames.size(); ++i) {
    EXPECT_EQ(receiver.frames[i].kind, SeenFrame::Block);
    EXPECT_EQ(receiver.frames[i].number, 0);
    if (i > 0) {
      const int64_t gapUs = receiver.frames[i].at - receiver.frames[i - 1].at;
      EXPECT_GE(gapUs, 505000);
      EXPECT_LE(gapUs, 530000);
    }
  }
}

// A data block that never gets an ACK ends the run after 10 sends; nothing
// else (no EOT, no CAN) follows. Timeouts and stray bytes count alike.
TEST_F(YmodemTest, DataBlockFailsAfterTenNonAcks) {
  for (const std::vector<uint8_t>& answer : {std::vector<uint8_t>{ymodem::NAK}, std::vector<uint8_t>{}}) {
    receiver.frames.clear();
    receiver.script = [answer](const SeenFrame& f, size_t) {
      if (f.kind == SeenFrame::Block && f.number == 2) return answer;
      return std::vector<uint8_t>{ymodem::ACK};
    };
    const std::vector<uint8_t> image = Image(3000);
    EXPECT_EQ(sender.YmodemSend(image.data(), "Y_mode_fn", 3000), 10);
    ASSERT_EQ(receiver.frames.size(), 12u);  // header, block 1, ten times block 2
    EXPECT_EQ(receiver.frames.back().number, 2);
    EXPECT_EQ(receiver.frames.back().kind, SeenFrame::Block);
  }
}

TEST_F(YmodemTest, BlockZeroResentAtMostTenMoreTimesOnNonAckReplies) {
  // Header answered with NAK for ever: 1 send + 10 resends, then failure.
  receiver.script = [](const SeenFrame&, size_t) { return std::vector<uint8_t>{ymodem::NAK}; };
  const std::vector<uint8_t> image = Image(10);
  EXPECT_EQ(sender.YmodemSend(image.data(), "Y_mode_fn", 10), 10);
  EXPECT_EQ(receiver.frames.size(), 11u);

  // The end block likewise.
  receiver.frames.clear();
  int eots = 0;
  receiver.script = [&eots](const SeenFrame& f, size_t) {
    if (f.kind == SeenFrame::Eot) ++eots;
    if (eots >= 1 && f.kind == SeenFrame::Block) return std::vector<uint8_t>{'C'};
    return std::vector<uint8_t>{ymodem::ACK};
  };
  EXPECT_EQ(sender.YmodemSend(image.data(), "Y_mode_fn", 10), 10);
  int endBlocks = 0;
  for (const SeenFrame& f : receiver.frames)
    if (f.kind == SeenFrame::Block && f.number == 0) ++endBlocks;
  EXPECT_EQ(endBlocks, 1 + 11);  // the header, then the end block 11 times
  EXPECT_EQ(receiver.frames.back().kind, SeenFrame::Block);
}

// A standard receiver sends 'C' after ACKing the header: that is no answer
// to block 1, so block 1 goes out once and nothing is counted.
TEST_F(YmodemTest, ReceiversCAfterTheHeaderIsNotAnAnswerToBlockOne) {
  receiver.script = [](const SeenFrame&, size_t index) {
    if (index == 0) return std::vector<uint8_t>{ymodem::ACK, 'C'};
    return std::vector<uint8_t>{ymodem::ACK};
  };
  const std::vector<uint8_t> image = Image(2048);
  EXPECT_EQ(sender.YmodemSend(image.data(), "Y_mode_fn", 2048), 0);
  const std::vector<std::string> seen = Sequence(receiver.frames);
  EXPECT_EQ(seen, (std::vector<std::string>{"H", "X1", "X2", "E", "Z", "E"}));
  EXPECT_EQ(sender.stats.failures, 0u);

  // On any later block a 'C' is a failure like any other non-ACK.
  receiver.frames.clear();
  int twos = 0;
  receiver.script = [&twos](const SeenFrame& f, size_t) {
    if (f.kind == SeenFrame::Block && f.number == 2 && ++twos == 1) return std::vector<uint8_t>{'C'};
    return std::vector<uint8_t>{ymodem::ACK};
  };
  EXPECT_EQ(sender.YmodemSend(image.data(), "Y_mode_fn", 2048), 0);
  EXPECT_EQ(sender.stats.failures, 1u);
}

// A standard receiver asks for the next file with 'C' right after it has
// acknowledged the EOT; when that 'C' reaches the sender only with the end
// block's ACK behind it, the ACK is the answer, and a receiver whose session
// ended with that block answers no second copy of it.
TEST_F(YmodemTest, CAheadOfTheEndBlocksAckDoesNotHideIt) {
  int endBlocks = 0;
  receiver.script = [&endBlocks](const SeenFrame& f, size_t index) {
    if (f.kind == SeenFrame::Block && f.number == 0 && index > 0 && ++endBlocks > 1)
      return std::vector<uint8_t>{};
    if (f.kind == SeenFrame::Block && f.number == 0 && index > 0)
      return std::vector<uint8_t>{'C', ymodem::ACK};
    return std::vector<uint8_t>{ymodem::ACK};
  };
  const std::vector<uint8_t> image = Image(2048);
  EXPECT_EQ(sender.YmodemSend(image.data(), "Y_mode_fn", 2048), 0);
  const std::vector<std::string> seen = Sequence(receiver.frames);
  EXPECT_EQ(seen, (std::vector<std::string>{"H", "X1", "X2", "E", "Z", "E"}));
  EXPECT_EQ(sender.stats.failures, 0u);
}

// An abort request (the window closing, Ctrl-C) ends the transfer at its
// next wait, whatever it is sending: the boot loader is told with CAN CAN
// and nothing else follows.
TEST_F(YmodemTest, AbortEndsTheTransferWithCanCan) {
  // Where the request strikes: a block of this number (-1: an EOT) after
  // this many EOTs.
  struct Case {
    const char* name;
    int block;
    size_t eots;
  };
  const Case cases[] = {
      {"header", 0, 0},    {"data block 2", 2, 0}, {"end-of-file EOT", -1, 1},
      {"end block", 0, 1}, {"closing EOT", -1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    receiver.frames.clear();
    channel.abortRequested = false;
    size_t eots = 0, struckAt = 0;
    int64_t struckTime = 0;
    receiver.script = [&](const SeenFrame& f, size_t index) {
      if (f.kind == SeenFrame::Eot) ++eots;
      const bool here = c.block < 0 ? f.kind == SeenFrame::Eot
                                    : f.kind == SeenFrame::Block && f.number == c.block;
      if (!channel.abortRequested && here && eots == c.eots) {
        channel.abortRequested = true;
        struckAt = index;
        struckTime = clock.now;
      }
      return f.kind == SeenFrame::Raw ? std::vector<uint8_t>{} : std::vector<uint8_t>{ymodem::ACK};
    };
    const std::vector<uint8_t> image = Image(3000);
    EXPECT_EQ(sender.YmodemSend(image.data(), "Y_mode_fn", 3000), YmodemSender::kCancelled);
    ASSERT_EQ(receiver.frames.size(), struckAt + 3);
    for (size_t i = struckAt + 1; i < receiver.frames.size(); ++i) {
      EXPECT_EQ(receiver.frames[i].kind, SeenFrame::Raw);
      EXPECT_EQ(receiver.frames[i].raw, ymodem::CAN);
    }
    EXPECT_LT(clock.now - struckTime, 20000);  // no reply wait ran out first
  }

  // Requested before anything went out: nothing is sent at all.
  backend.written.clear();
  channel.abortRequested = true;
  const std::vector<uint8_t> image = Image(100);
  EXPECT_EQ(sender.YmodemSend(image.data(), "Y_mode_fn", 100), YmodemSender::kCancelled);
  EXPECT_TRUE(backend.written.empty());
}

// The end-of-file EOT waits about 1.5 s for its answer (standard receivers
// confirm an EOT only after a second of quiet line); the closing EOT 510 ms.
TEST_F(YmodemTest, UnansweredEotsAreSentTenTimes) {
  struct Case {
    int answeredEots;  // EOTs acknowledged before the receiver goes quiet
    int64_t gapUs;
    size_t eotsSent;
  };
  for (const Case c : {Case{0, 1545000, 10}, Case{1, 515000, 11}}) {
    SCOPED_TRACE(c.answeredEots);
    receiver.frames.clear();
    int eots = 0;
    receiver.script = [&eots, c](const SeenFrame& f, size_t) {
      if (f.kind == SeenFrame::Eot && ++eots > c.answeredEots) return std::vector<uint8_t>{};
      return std::vector<uint8_t>{ymodem::ACK};
    };
    const std::vector<uint8_t> image = Image(100);
    EXPECT_EQ(sender.YmodemSend(image.data(), "Y_mode_fn", 100), 10);
    std::vector<int64_t> eotTimes;
    for (const SeenFrame& f : receiver.frames)
      if (f.kind == SeenFrame::Eot) eotTimes.push_back(f.at);
    ASSERT_EQ(eotTimes.size(), c.eotsSent);
    const int64_t gap = eotTimes.back() - eotTimes[eotTimes.size() - 2];
    EXPECT_NEAR(static_cast<double>(gap), static_cast<double>(c.gapUs), 15000.0);
  }
}

TEST_F(YmodemTest, NameThatDoesNotFitIsRefusedBeforeSending) {
  const std::vector<uint8_t> image = Image(131072);
  EXPECT_EQ(sender.YmodemSend(image.data(), std::string(122, 'n'), 131072), YmodemSender::kRefused);
  EXPECT_TRUE(backend.written.empty());
}

TEST_F(YmodemTest, NoOpenPortShowsBoxPerWriteAndFailsAfterTenHeaders) {
  channel.CloseSerialPort(channel.openPort);
  channel.openPort = nullptr;
  const int64_t before = clock.now;
  const std::vector<uint8_t> image = Image(10);
  EXPECT_EQ(sender.YmodemSend(image.data(), "Y_mode_fn", 10), 10);
  // Block, CRC high, CRC low: three writes per header, ten headers.
  ASSERT_EQ(form.boxes.size(), 30u);
  for (const std::string& box : form.boxes) EXPECT_EQ(box, "Y mode Error, port not ready ");
  EXPECT_TRUE(backend.written.empty());
  EXPECT_EQ(clock.now, before);  // no reply wait without a port
}

TEST_F(YmodemTest, ReceiveByteTimedStepsByBudget) {
  struct Case {
    uint32_t budget;
    int steps;
  };
  for (const Case c : {Case{0, 1}, Case{15, 2}, Case{100, 2}, Case{110, 3}, Case{5000, 51},
                       Case{20000, 51}, Case{100000, 51}}) {
    const int64_t before = clock.now;
    EXPECT_EQ(sender.ReceiveByteTimed(c.budget), kNoByte);
    const double steps = static_cast<double>(clock.now - before) / 10100.0;
    EXPECT_NEAR(steps, c.steps, 0.5) << "budget " << c.budget;
  }
  // A byte that comes is returned at once.
  backend.Queue({0x43, 0x06});
  EXPECT_EQ(sender.ReceiveByteTimed(15), 0x43);
  EXPECT_EQ(sender.ReceiveByteTimed(15), 0x06);
  EXPECT_EQ(pump.count, 0);  // it never pumps
}

// On a port that sleeps until a byte comes: the byte is taken when it
// arrives, not at the end of a 10 ms step, and the time-out stays.
TEST(YmodemSleepingPortTest, ByteIsTakenWhenItArrivesAndTheTimeOutStays) {
  test::ManualClock clock;
  clock.step = 10;
  test::SleepingBackend backend(clock);
  test::CountingPump pump;
  RecordedFeedback form;
  SerialChannel channel(backend, clock, pump, form);
  channel.openPort =
      channel.OpenSerialPort("COM3", "460800,N,8,1", channel.port, kRingSize, kReadBufferSize);
  YmodemSender sender(channel, form);
  backend.ArriveAt(3, {ymodem::ACK});
  EXPECT_EQ(sender.ReceiveByteTimed(100000), ymodem::ACK);
  EXPECT_EQ(clock.now / 1000, 3);
  // Silent: 51 steps of 10 ms, a handful of reads.
  backend.reads = 0;
  const int64_t start = clock.now;
  EXPECT_EQ(sender.ReceiveByteTimed(100000), kNoByte);
  EXPECT_GE(clock.now - start, 510000);
  EXPECT_LT(clock.now - start, 511000);
  EXPECT_LE(backend.reads, 3);
  EXPECT_EQ(pump.count, 0);
}

}  // namespace
}  // namespace kelvo
