// Waits on a port that can block until a byte comes: a wait sleeps between
// reads instead of reading every millisecond, ends the moment its reply is
// complete, keeps its budget in milliseconds, and, while the window is
// serviced by wall time, pumps at least every 200 ms across many short waits.
#include <gtest/gtest.h>

#include "fake_platform.h"
#include "recorded_feedback.h"
#include "protocol/packet_link.h"

namespace kelvo {
namespace {

using Bytes = std::vector<uint8_t>;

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
