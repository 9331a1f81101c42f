// Frames on the wire, the receiver's state table, and the wait, also on a port
// that sleeps until a byte comes.
#include <gtest/gtest.h>

#include <functional>

#include "fake_platform.h"
#include "recorded_feedback.h"
#include "protocol/packet_link.h"

namespace kelvo {
namespace {

using Bytes = std::vector<uint8_t>;
using test::CountingPump;
using test::ManualClock;
using test::ScriptedBackend;

struct LinkFixture : ::testing::Test {
  ScriptedBackend backend;
  ManualClock clock;
  CountingPump pump;
  RecordedFeedback form;
  SerialChannel channel{backend, clock, pump, form};
  PacketLink link{channel, form};

  void SetUp() override {
    channel.openPort =
        channel.OpenSerialPort("COM3", "460800,N,8,1", channel.port, kRingSize, kReadBufferSize);
    // Every 1 ms poll cycle is one read.
    clock.step = 1000;
  }
  int Feed(const Bytes& bytes) {
    int complete = 0;
    for (uint8_t b : bytes) complete += link.FeedReceiver(b) ? 1 : 0;
    return complete;
  }
};

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

TEST_F(LinkFixture, SendersWriteTheDocumentedBytes) {
  link.SendCommand(channel.openPort, CMD_LINK_MODE);
  EXPECT_EQ(backend.written, (Bytes{0xA0, 0xA2, 0x01, 0x00, 0x1F, 0x1F, 0x00, 0xB0, 0xB3}));

  backend.written.clear();
  link.SendCommandArg(channel.openPort, CMD_CONFIG, SUB_FW_VERSION);
  EXPECT_EQ(backend.written, (Bytes{0xA0, 0xA2, 0x02, 0x00, 0x05, 0x06, 0x0B, 0x00, 0xB0, 0xB3}));

  backend.written.clear();
  backend.writeCalls = 0;
  const uint8_t data[5] = {0x02, 0x15, 0xCD, 0x5B, 0x07};
  link.SendPacket(channel.openPort, CMD_CONFIG, data, 5);
  EXPECT_EQ(backend.written, (Bytes{0xA0, 0xA2, 0x06, 0x00, 0x05, 0x02, 0x15, 0xCD, 0x5B, 0x07,
                                    0x4B, 0x01, 0xB0, 0xB3}));
  EXPECT_EQ(backend.writeCalls, 3);
  EXPECT_EQ(FramePacket(CMD_CONFIG, data, 5), backend.written);

  // Senders report success even when nothing could be written.
  EXPECT_TRUE(link.SendCommand(nullptr, CMD_SYNC));
}

TEST_F(LinkFixture, ChecksumIsTakenModulo32768) {
  Bytes data(200, 0xFF);  // 200 x 255 = 51000
  EXPECT_EQ(PacketChecksum(data.data(), 200), 51000 % 32768);
  const Bytes frame = FramePacket(0x84, data.data(), 200);
  EXPECT_EQ(frame[frame.size() - 4] | (frame[frame.size() - 3] << 8), (51000 + 0x84) % 32768);
  EXPECT_EQ(Feed(frame), 1);
  EXPECT_EQ(link.stats.Ecks, 0);
}

struct ReceiverCase {
  const char* name;
  Bytes input;
  int complete;
  uint16_t ecks, ea0, elen;
  int lastCode;  // code in ReplyFrame after the input, -1 when not checked
};

TEST_F(LinkFixture, ReceiverStateTable) {
  const Bytes ack = {0xA0, 0xA2, 0x01, 0x00, 0x02, 0x02, 0x00, 0xB0, 0xB3};
  const Bytes fw = {0xA0, 0xA2, 0x03, 0x00, 0x86, 0x41, 0x00, 0xC7, 0x00, 0xB0, 0xB3};
  Bytes oversize = {0xA0, 0xA2, 0xFD, 0x7F};  // 32765 payload bytes declared
  oversize.insert(oversize.end(), 32765, 0x11);

  const std::vector<ReceiverCase> cases = {
      {"good packet", ack, 1, 0, 0, 0, 0x02},
      {"noise before a packet is skipped", Concat({{0x00, 0x55, 0xB3}, ack}), 1, 0, 0, 0, 0x02},
      {"A0 A0 A2: the second A0 is not a new start", Concat({{0xA0}, ack}), 0, 0, 1, 0, -1},
      {"A0 then other byte", Concat({{0xA0, 0x13}, ack}), 1, 0, 1, 0, 0x02},
      {"zero length counts and is scanned as noise",
       Concat({{0xA0, 0xA2, 0x00, 0x00, 0x02, 0x02, 0x00}, ack}), 1, 0, 0, 1, 0x02},
      {"bad low checksum byte", {0xA0, 0xA2, 0x01, 0x00, 0x02, 0x03, 0x00, 0xB0, 0xB3}, 0, 1, 0, 0, -1},
      {"bad high checksum byte", {0xA0, 0xA2, 0x01, 0x00, 0x02, 0x02, 0x01, 0xB0, 0xB3}, 0, 1, 0, 0, -1},
      {"B1 instead of B3 drops the packet", {0xA0, 0xA2, 0x01, 0x00, 0x02, 0x02, 0x00, 0xB0, 0xB1}, 0, 0, 0, 0, -1},
      {"bytes between checksum and B0 are skipped",
       {0xA0, 0xA2, 0x01, 0x00, 0x02, 0x02, 0x00, 0x33, 0xA0, 0xB0, 0xB3}, 1, 0, 0, 0, 0x02},
      {"two packets back to back", Concat({ack, fw}), 2, 0, 0, 0, 0x86},
      {"oversize frame dropped, next packet found", Concat({oversize, ack}), 1, 0, 0, 0, 0x02},
  };
  for (const ReceiverCase& c : cases) {
    link.state = ReceiverState::AwaitA0;
    link.stats = {};
    link.ReplyFrame.fill(0);
    EXPECT_EQ(Feed(c.input), c.complete) << c.name;
    EXPECT_EQ(link.stats.Ecks, c.ecks) << c.name;
    EXPECT_EQ(link.stats.Ea0, c.ea0) << c.name;
    EXPECT_EQ(link.stats.Elen, c.elen) << c.name;
    if (c.lastCode >= 0) {
      EXPECT_EQ(link.ReplyCode(), c.lastCode) << c.name;
    }
  }
}

TEST_F(LinkFixture, ReplyFrameKeepsTheLengthAndData) {
  const uint8_t text[4] = {'V', '1', '2', 0};
  Feed(FramePacket(RSP_FW_VERSION, text, 4));
  EXPECT_EQ(link.ReplyLength(), 5);
  EXPECT_EQ(link.ReplyCode(), RSP_FW_VERSION);
  EXPECT_STREQ(reinterpret_cast<const char*>(link.ReplyData()), "V12");
}

TEST_F(LinkFixture, WaitSkipsOtherCodesAndLeavesFollowingBytesInTheRing) {
  // The answer arrives split across reads, after an ACK, with a stray byte behind it.
  const uint8_t text[3] = {'F', 'W', 0};
  Bytes both = Concat({FramePacket(RSP_ACK, nullptr, 0), FramePacket(RSP_FW_VERSION, text, 3), {0x77}});
  backend.Queue(Bytes(both.begin(), both.begin() + 7));
  backend.Queue(Bytes(both.begin() + 7, both.begin() + 15));
  backend.Queue(Bytes(both.begin() + 15, both.end()));
  EXPECT_EQ(link.WaitForReply(channel.openPort, RSP_FW_VERSION, 100), 0);
  EXPECT_GE(link.stats.packetsInWait, 2u);
  EXPECT_EQ(link.lastReplyCode, RSP_FW_VERSION);
  EXPECT_EQ(channel.TakeByte(channel.port), 0x77);
}

TEST_F(LinkFixture, WaitThatRunsOutReturnsOneAndMinusOne) {
  EXPECT_EQ(link.WaitForReply(channel.openPort, RSP_ACK, 20), 1);
  EXPECT_EQ(link.lastReplyCode, -1);
  EXPECT_EQ(link.AwaitPacket(channel.openPort, 0, 5), -1);
  // A packet of another code does not satisfy WaitForReply.
  backend.Queue(FramePacket(RSP_ACK, nullptr, 0));
  EXPECT_EQ(link.WaitForReply(channel.openPort, RSP_BLOCK_DATA, 5), 1);
  // ...but any code satisfies AwaitPacket with 0.
  backend.Queue(FramePacket(RSP_ACK, nullptr, 0));
  EXPECT_EQ(link.AwaitPacket(channel.openPort, 0, 5), RSP_ACK);
}

TEST_F(LinkFixture, BudgetCountsPollCyclesAndPumpsEvery200) {
  struct Case {
    uint16_t budget;
    int reads;
    int pumps;
  };
  for (const Case& c : {Case{0, 1, 0}, Case{198, 199, 0}, Case{199, 200, 1}, Case{399, 400, 2}}) {
    backend.reads = 0;
    pump.count = 0;
    EXPECT_EQ(link.AwaitPacket(channel.openPort, RSP_ACK, c.budget), -1);
    EXPECT_EQ(backend.reads, c.reads) << c.budget;
    EXPECT_EQ(pump.count, c.pumps) << c.budget;
  }
}

TEST_F(LinkFixture, ReadSizeFollowsTheBudget) {
  link.WaitForReply(channel.openPort, RSP_ACK, 15);
  EXPECT_EQ(channel.port.readRequestSize, 10);
  link.WaitForReply(channel.openPort, RSP_ACK, 16);
  EXPECT_EQ(channel.port.readRequestSize, 128);
}

// A block reply needs its time on the wire: 8192 bytes take 0.71 s at
// 115200 bps, more than the 500 polls a block is given.
TEST_F(LinkFixture, ReplyBudgetCoversTheReplysWireTimeAtTheLineRate) {
  struct Case {
    uint32_t rate;
    uint32_t budget;
    uint32_t payload;
    uint32_t expected;
  };
  const Case cases[] = {
      {460800, 500, 8193, 500},     // fast enough: the given budget stands
      {0, 500, 8193, 500},          // rate unknown: the given budget
      {115200, 500, 8193, 1166},    // 8201 bytes = 711 ms; 1.5 x 711 + 100
      {9600, 500, 8193, 12913},     // 8542 ms on the wire
      {38400, 250, 1025, 503},      // 1 KB blocks at 38400: 269 ms
      {9600, 2000, 5, 2000},        // a short reply keeps its budget
      // 31 KB at 4800 bps: 66 s on the wire; a 16-bit budget (65535) would
      // end every wait before the reply is through.
      {4800, 500, 31745, 99328},
  };
  for (const Case& c : cases) {
    channel.port.lineRate = c.rate;
    EXPECT_EQ(PacketLink::ReplyBudget(&channel.port, c.budget, c.payload), c.expected) << c.rate;
  }
  EXPECT_EQ(PacketLink::ReplyBudget(nullptr, 500, 8193), 500);
}

TEST_F(LinkFixture, AbortEndsAWaitAtOnce) {
  channel.abortRequested = true;
  backend.reads = 0;
  EXPECT_EQ(link.WaitForReply(channel.openPort, RSP_ACK, 60000), 1);
  EXPECT_EQ(backend.reads, 0);
}

// A reply cut short (its rest never comes) must not swallow the next reply
// as the rest of its payload: the receiver starts afresh when the ring is
// emptied and when a wait ends without its packet.
TEST_F(LinkFixture, EveryWaitStartsWithAFreshReceiver) {
  Bytes block(4000, 0x5A);
  const Bytes cutShort = [&] {
    Bytes f = FramePacket(RSP_BLOCK_DATA, block.data(), static_cast<uint16_t>(block.size()));
    f.resize(100);
    return f;
  }();
  struct Case {
    const char* name;
    std::function<void()> before;  // leaves the receiver inside the cut-short frame
  };
  const Case cases[] = {
      {"a wait runs out in the middle of a frame",
       [&] {
         backend.Queue(cutShort);
         EXPECT_EQ(link.WaitForReply(channel.openPort, RSP_BLOCK_DATA, 3), 1);
       }},
      {"the receiver was left in the middle of a frame and the ring emptied",
       [&] {
         for (uint8_t b : cutShort) link.FeedReceiver(b);
         ASSERT_EQ(link.state, ReceiverState::PayloadBytes);
         channel.ClearReceiveRing(channel.port);
       }},
  };
  for (const Case& c : cases) {
    link.ResetReceiver();
    pump.onPump = nullptr;
    c.before();
    // The answer arrives only after 200 polls.
    for (int i = 0; i < 200; ++i) backend.Queue({});
    backend.Queue(FramePacket(RSP_ACK, nullptr, 0));
    EXPECT_EQ(link.WaitForReply(channel.openPort, RSP_ACK, 400), 0) << c.name;
    EXPECT_EQ(link.state, ReceiverState::AwaitA0) << c.name;
  }
}

TEST_F(LinkFixture, SettleLineDropsEveryReplyBeforeTheVersionAnswer) {
  // Late answers to earlier requests come before the device takes up the
  // version query; the device answers in order.
  const uint8_t data[4] = {1, 2, 3, 4};
  const uint8_t version[4] = {'V', '1', '2', 0};
  backend.respond = [&](const Bytes& written) {
    if (written != Bytes{0xA0, 0xA2, 0x02, 0x00, 0x05, 0x06, 0x0B, 0x00, 0xB0, 0xB3}) return;
    backend.Queue(Concat({FramePacket(RSP_BLOCK_DATA, data, 4), FramePacket(RSP_ACK, nullptr, 0),
                          FramePacket(RSP_FW_VERSION, version, 4)}));
  };
  // A late reply already in the ring is dropped with it.
  backend.Queue(FramePacket(RSP_ACK, nullptr, 0));
  channel.PollPortFor(1);
  EXPECT_TRUE(link.SettleLine(channel.openPort));
  EXPECT_EQ(link.ReplyCode(), RSP_FW_VERSION);
  // Nothing of the late answers is left for the next wait.
  EXPECT_EQ(link.WaitForReply(channel.openPort, RSP_ACK, 5), 1);
  EXPECT_EQ(link.stats.packetsInWait, 0u);

  // A late reply whose length field was garbled swallows the first answer as
  // its payload; the query is made once more.
  int queries = 0;
  backend.respond = [&](const Bytes&) {
    if (++queries == 1) {
      backend.Queue(Concat({{0xA0, 0xA2, 0x01, 0x60, 0x84, 0x00}, FramePacket(RSP_FW_VERSION, version, 4)}));
    } else {
      backend.Queue(FramePacket(RSP_FW_VERSION, version, 4));
    }
  };
  EXPECT_TRUE(link.SettleLine(channel.openPort));
  EXPECT_EQ(queries, 2);

  // No answer: false after two budgets. A query that cannot be written: false at once.
  backend.respond = nullptr;
  backend.reads = 0;
  EXPECT_FALSE(link.SettleLine(channel.openPort));
  EXPECT_EQ(backend.reads, 2 * (kSettleBudget + 1));
  backend.writeResult = 0;
  backend.reads = 0;
  EXPECT_FALSE(link.SettleLine(channel.openPort));
  EXPECT_EQ(backend.reads, 0);
  EXPECT_FALSE(link.SettleLine(nullptr));
}

TEST_F(LinkFixture, ResetLinkStatsClearsCountersButNotTheState) {
  Feed({0xA0, 0x00, 0xA0, 0xA2, 0x00, 0x00, 0xA0, 0xA2, 0x01});
  EXPECT_EQ(link.stats.Ea0, 1);
  EXPECT_EQ(link.stats.Elen, 1);
  link.ResetLinkStats();
  EXPECT_EQ(link.stats.Ea0, 0);
  EXPECT_EQ(link.stats.Elen, 0);
  EXPECT_EQ(link.state, ReceiverState::LengthHigh);
}

TEST_F(LinkFixture, ReceiveBarMovesPerPayloadByteOnlyWhileCounting) {
  Bytes data(300, 1);
  const Bytes frame = FramePacket(RSP_BLOCK_DATA, data.data(), 300);
  form.receiveBar.SetMaxValue(1000);
  form.receiveBar.SetProgress(0);
  form.receiveBar.SetCounting(false);
  Feed(frame);
  EXPECT_EQ(form.receiveBar.Progress(), 0);
  form.receiveBar.SetCounting(true);
  Feed(frame);
  EXPECT_EQ(form.receiveBar.Progress(), 301);
  Feed(frame);
  Feed(frame);
  EXPECT_EQ(form.receiveBar.Progress(), 903);
  Feed(frame);
  EXPECT_EQ(form.receiveBar.Progress(), 1000);  // clamped to its maximum
}

// Waits on a port that can block until a byte comes: a wait sleeps between
// reads instead of reading every millisecond, ends the moment its reply is
// complete, keeps its budget in milliseconds, and, while the window is
// serviced by wall time, pumps at least every 200 ms across many short waits.
struct SleepingWait : ::testing::Test {
  test::ManualClock clock;
  test::SleepingBackend backend{clock};
  test::CountingPump pump;
  RecordedFeedback form;
  SerialChannel channel{backend, clock, pump, form};
  PacketLink link{channel, form};
  std::vector<int64_t> pumpTimes;

  void SetUp() override {
    channel.openPort =
        channel.OpenSerialPort("COM3", "460800,N,8,1", channel.port, kRingSize, kReadBufferSize);
    clock.step = 10;  // reading the counter costs 10 us
    pump.onPump = [this] { pumpTimes.push_back(clock.now); };
  }
  int64_t NowMs() const { return clock.now / 1000; }
};

TEST_F(SleepingWait, SilentDeviceBudgetIsKeptWithAFewSleepsAndPumpsEvery200Cycles) {
  struct Case {
    uint16_t budget;
    int pumps;
  };
  for (const Case c : {Case{0, 0}, Case{15, 0}, Case{2500, 12}, Case{65500, 327}}) {
    SCOPED_TRACE(c.budget);
    backend.reads = 0;
    backend.waits.clear();
    pumpTimes.clear();
    const int64_t start = clock.now;
    EXPECT_EQ(link.WaitForReply(channel.openPort, RSP_ACK, c.budget), 1);
    const int64_t elapsedUs = clock.now - start;
    // budget + 1 cycles of 1 ms, not more than a read's worth beyond.
    EXPECT_GE(elapsedUs, (c.budget + 1) * 1000);
    EXPECT_LT(elapsedUs, (c.budget + 1) * 1000 + 1000);
    EXPECT_EQ(static_cast<int>(pumpTimes.size()), c.pumps);
    // One sleep per pump interval (and the last part of the budget), not one
    // read per millisecond.
    EXPECT_LE(backend.reads, c.pumps + 3);
    for (uint32_t ms : backend.waits) EXPECT_LE(ms, 200u);
  }
}

TEST_F(SleepingWait, AReplyEndsTheWaitWhenItsLastByteArrives) {
  const Bytes reply = FramePacket(RSP_FW_VERSION, reinterpret_cast<const uint8_t*>("V1"), 3);
  // Another code first, then the reply in two pieces, the last at 37 ms.
  backend.ArriveAt(5, FramePacket(RSP_ACK, nullptr, 0));
  backend.ArriveAt(20, Bytes(reply.begin(), reply.begin() + 6));
  backend.ArriveAt(37, Bytes(reply.begin() + 6, reply.end()));
  EXPECT_EQ(link.WaitForReply(channel.openPort, RSP_FW_VERSION, 2000), 0);
  EXPECT_EQ(NowMs(), 37);
  EXPECT_EQ(link.stats.packetsInWait, 2u);
  EXPECT_TRUE(pumpTimes.empty());
}

TEST_F(SleepingWait, AbortDuringAPumpEndsTheWait) {
  pump.onPump = [this] { channel.abortRequested = true; };
  const int64_t start = clock.now;
  EXPECT_EQ(link.WaitForReply(channel.openPort, RSP_ACK, 65500), 1);
  // The wait pumps after its first 200 cycles, and ends there.
  EXPECT_LE(clock.now - start, 201 * 1000);
}

}  // namespace
}  // namespace kelvo
