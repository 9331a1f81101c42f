// The byte channel: open/close, the receive ring, the dump, and the waits.
#include <gtest/gtest.h>

#include "fake_platform.h"
#include "recorded_feedback.h"
#include "protocol/serial_channel.h"

namespace kelvo {
namespace {

using test::CountingPump;
using test::ManualClock;
using test::ScriptedBackend;

// Drives a SerialChannel over a scripted port, a manual clock and a counting pump, so that
// opening, writing, polling, delays and the dump run without hardware. Bytes queued in the backend
// enter the ring when the port is polled and leave it through TakeByte, while the dump text goes
// to the form. The channel is built from the other members, so it must be declared after them. The
// clock counts microseconds, and its step is what each counter read costs, which fixes how many
// reads fit in a wait.
struct ChannelFixture : ::testing::Test {
  ScriptedBackend backend;
  ManualClock clock;
  CountingPump pump;
  RecordedFeedback form;
  SerialChannel channel{backend, clock, pump, form};

  // The result goes into openPort even when it is null, because polling depends on openPort, while
  // the handle and the ring are in channel.port. A small ring lets a few bytes reach the wrap.
  SerialPort* Open(int32_t ring = kRingSize) {
    channel.openPort = channel.OpenSerialPort("COM3", "460800,N,8,1", channel.port, ring, kReadBufferSize);
    return channel.openPort;
  }
};

TEST_F(ChannelFixture, FailedOpenGivesNoneAndWritesNeverReachThePlatform) {
  backend.openResult = false;
  EXPECT_EQ(Open(), nullptr);
  // A failed open leaves Invalid, whereas a close leaves None. Writes are refused on this handle
  // just as on a null port.
  EXPECT_EQ(channel.port.handle, HandleState::Invalid);
  const uint8_t b[2] = {1, 2};
  EXPECT_FALSE(channel.WriteBytes(&channel.port, b, 2));
  EXPECT_FALSE(channel.WriteBytes(nullptr, b, 2));
  EXPECT_EQ(backend.writeCalls, 0);
  EXPECT_TRUE(backend.timeoutHistory.empty());
}

TEST_F(ChannelFixture, OpenSetsLinkTimeoutsAndCloseRestoresThem) {
  // Taken before the open, which replaces the timeouts; the close must bring back exactly these.
  const CommTimeouts found = backend.current;
  ASSERT_NE(Open(), nullptr);
  EXPECT_EQ(backend.openedNames, std::vector<std::string>{"COM3"});
  EXPECT_EQ(backend.modes, std::vector<std::string>{"460800,N,8,1"});
  EXPECT_EQ(backend.current, (CommTimeouts{2, 0, 1, 1, 10}));
  EXPECT_EQ(channel.port.readRequestSize, 16);

  channel.CloseSerialPort(channel.openPort);
  EXPECT_EQ(backend.current, found);
  EXPECT_EQ(backend.closes, 1);
  EXPECT_EQ(backend.purges, 1);
  ASSERT_FALSE(clock.sleeps.empty());
  EXPECT_GE(clock.sleeps.back(), 250u);
  EXPECT_EQ(channel.port.handle, HandleState::None);
  // A second close only empties the ring.
  channel.CloseSerialPort(&channel.port);
  EXPECT_EQ(backend.closes, 1);
  channel.CloseSerialPort(nullptr);
}

TEST_F(ChannelFixture, WriteReportsShortWrites) {
  ASSERT_NE(Open(), nullptr);
  const uint8_t b[4] = {1, 2, 3, 4};
  EXPECT_TRUE(channel.WriteBytes(channel.openPort, b, 4));
  backend.writeResult = 3;
  EXPECT_FALSE(channel.WriteBytes(channel.openPort, b, 4));
}

TEST_F(ChannelFixture, RingWrapsAndZeroesTakenSlots) {
  ASSERT_NE(Open(8), nullptr);
  // -1 means an empty ring; the int result keeps it apart from a byte of 0xFF.
  EXPECT_EQ(channel.TakeByte(channel.port), -1);
  backend.Queue({1, 2, 3, 4, 5, 6});
  channel.PollPortOnce();
  for (int i = 1; i <= 6; ++i) EXPECT_EQ(channel.TakeByte(channel.port), i);
  backend.Queue({7, 8, 9, 10});  // slots 6, 7, then 0, 1
  channel.PollPortOnce();
  EXPECT_EQ(channel.port.writeIndex, 2);
  for (int i = 7; i <= 10; ++i) EXPECT_EQ(channel.TakeByte(channel.port), i);
  EXPECT_EQ(channel.TakeByte(channel.port), -1);
  for (uint8_t slot : channel.port.ringBuffer) EXPECT_EQ(slot, 0);
}

TEST_F(ChannelFixture, FastLinkNeverLapsTheReader) {
  ASSERT_NE(Open(8), nullptr);
  // The request is larger than the ring, so the read has to be cut to the free room, or bytes not
  // yet taken would be overwritten. One of the 8 slots stays empty, so that a full ring does not
  // look like an empty one.
  channel.port.readRequestSize = 128;
  std::vector<uint8_t> burst;
  for (int i = 1; i <= 20; ++i) burst.push_back(static_cast<uint8_t>(i));
  backend.Queue(burst);
  clock.step = 10;  // plenty of reads fit in one 1 ms cycle
  channel.PollPortFor(1);
  // The ring took what it can hold (7 bytes), the cycle ended early, and the
  // rest waits in the device for the next cycle.
  std::vector<int> got;
  for (int b = channel.TakeByte(channel.port); b >= 0; b = channel.TakeByte(channel.port)) got.push_back(b);
  EXPECT_EQ(got, (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
  channel.PollPortFor(1);
  EXPECT_EQ(channel.TakeByte(channel.port), 8);
}

TEST_F(ChannelFixture, ClearReceiveRingDropsUnreadBytes) {
  ASSERT_NE(Open(), nullptr);
  backend.Queue({1, 2, 3});
  channel.PollPortOnce();
  channel.ClearReceiveRing(channel.port);
  EXPECT_EQ(channel.TakeByte(channel.port), -1);
}

TEST_F(ChannelFixture, PollPortForReadsAtLeastOnceAndOnlyWithAPortOpen) {
  ASSERT_NE(Open(), nullptr);
  clock.step = 5000;  // each counter read moves 5 ms
  channel.PollPortFor(0);
  EXPECT_EQ(backend.reads, 1);

  channel.CloseSerialPort(channel.openPort);
  channel.openPort = nullptr;
  clock.step = 100;
  const int64_t before = clock.now;
  // Without a port the call reads nothing but still lasts its whole 1000 ms.
  channel.PollPortFor(1000);
  EXPECT_EQ(backend.reads, 1);
  EXPECT_GE(clock.now - before, 1000 * 1000);
}

TEST_F(ChannelFixture, ReadsAskForTheRequestSize) {
  ASSERT_NE(Open(), nullptr);
  clock.step = 5000;
  channel.PollPortFor(0);
  // The size is looked up at each poll, so a change takes effect without reopening. The 16 is what
  // the open had set.
  channel.port.readRequestSize = 128;
  channel.PollPortFor(0);
  EXPECT_EQ(backend.readSizes, (std::vector<size_t>{16, 128}));
}

TEST_F(ChannelFixture, DelayWithPumpSleepsInSlicesOf200AndPumpsBetweenThem) {
  struct Case {
    int32_t ms;
    std::vector<uint32_t> sleeps;
    int pumps;
  };
  for (const Case& c : {Case{100, {100}, 0}, Case{200, {200}, 0}, Case{500, {200, 200, 100}, 2},
                        Case{0, {}, 0}}) {
    clock.sleeps.clear();
    pump.count = 0;
    channel.DelayWithPump(c.ms);
    EXPECT_EQ(clock.sleeps, c.sleeps) << c.ms;
    EXPECT_EQ(pump.count, c.pumps) << c.ms;
  }
  pump.count = 0;
  channel.DelayWithPump(65000);
  // 65000 / 200 makes 325 slices, with 324 gaps to pump in.
  EXPECT_EQ(pump.count, 324);
}

TEST_F(ChannelFixture, AbortEndsADelayAtOnce) {
  pump.onPump = [&] { channel.abortRequested = true; };
  // The first pump comes after one slice of 200 ms, and the flag it sets ends the delay with 4800
  // ms still to go.
  channel.DelayWithPump(5000);
  EXPECT_EQ(pump.count, 1);
  EXPECT_EQ(clock.sleeps.size(), 1u);
}

TEST_F(ChannelFixture, ReceiveDumpSplitsIntoLinesOf16) {
  ASSERT_NE(Open(), nullptr);
  std::vector<uint8_t> twenty;
  // 0x0A shows that the dump keeps a leading zero. The rest run from A1 to B3, so the 17th byte,
  // B0, opens the second line.
  for (int i = 0; i < 20; ++i) twenty.push_back(static_cast<uint8_t>(i == 0 ? 0x0A : 0xA0 + i));
  backend.Queue(twenty);
  channel.port.readRequestSize = 128;
  channel.PollPortOnce();
  EXPECT_EQ(form.memoBin,
            "\r\n0A A1 A2 A3 A4 A5 A6 A7 A8 A9 AA AB AC AD AE AF "
            "\r\nB0 B1 B2 B3 ");

  form.memoBin.clear();
  channel.rxDumpMuted = true;
  backend.Queue({1, 2});
  channel.PollPortOnce();
  EXPECT_EQ(form.memoBin, "");
  EXPECT_EQ(channel.TakeByte(channel.port), 0x0A);  // the ring still fills
}

}  // namespace
}  // namespace kelvo
