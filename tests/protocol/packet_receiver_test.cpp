// The packet receiver on its own: byte streams in, packets and counts out.
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "protocol/packet_receiver.h"

namespace kelvo {

// Feeds framed byte streams to PacketReceiver and checks the packets that come out, the counters
// and the bytes still held. A frame is A0 A2, a length, the payload (a code, then data), a
// checksum and B0 B3, with both numbers low byte first. The table gives each stream a fresh
// receiver; the later tests round-trip FramePacket's output and copy or reset a receiver in
// mid-frame. GoogleTest finds this printer by argument-dependent lookup, so it must stay outside
// the unnamed namespace.
void PrintTo(const ReceiverCounts& c, std::ostream* os) {
  *os << "{bytes " << c.bytes << ", packetBytes " << c.packetBytes << ", droppedBytes " << c.droppedBytes
      << ", packets " << c.packets << ", startErrors " << c.startErrors << ", zeroLengths "
      << c.zeroLengths << ", oversize " << c.oversize << ", checksumErrors " << c.checksumErrors
      << ", badTrailers " << c.badTrailers << "}";
}

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

const Bytes kAck = {0xA0, 0xA2, 0x01, 0x00, 0x02, 0x02, 0x00, 0xB0, 0xB3};
// Length 3 covers the code 86 and the data 41 00. The checksum covers the same bytes: 86 + 41 + 00
// = C7, sent as C7 00.
const Bytes kVersion = {0xA0, 0xA2, 0x03, 0x00, 0x86, 0x41, 0x00, 0xC7, 0x00, 0xB0, 0xB3};
const ReceivedPacket kAckPacket{RSP_ACK, {}};
const ReceivedPacket kVersionPacket{RSP_FW_VERSION, {0x41, 0x00}};

struct StreamCase {
  const char* name;
  std::vector<Bytes> feeds;  // fed one after the other into the same receiver
  std::vector<ReceivedPacket> packets;
  ReceiverCounts counts;  // all but `bytes`, which is the input's size
  // In each row packetBytes, droppedBytes and this add up to the input size: the frame cut short
  // gives 9 + 0 + 6 = 15.
  size_t pending;         // bytes held of an unfinished frame at the end
};

TEST(PacketReceiverTest, StreamsGiveTheirPacketsAndCounts) {
  // The filler 0x11 holds no A0, so once the frame is given up the scan finds no false start in
  // it, and header and filler are all dropped.
  Bytes oversize = {0xA0, 0xA2, 0xFD, 0x7F};  // 32765 payload bytes declared
  oversize.insert(oversize.end(), 32765, 0x11);

  // In these rows an A0 without A2 behind it is one start error and both bytes are dropped. In A0
  // A0 A2 that uses up the real start, and the rest of kAck has no other A0, so 1 + 9 = 10 bytes
  // go. A zero length loses its 4 header bytes, then 02 02 00 as noise: 7.
  const std::vector<StreamCase> cases = {
      {"one frame split in the length, the payload and the trailer",
       {Bytes(kVersion.begin(), kVersion.begin() + 3), Bytes(kVersion.begin() + 3, kVersion.begin() + 6),
        Bytes(kVersion.begin() + 6, kVersion.end() - 1), Bytes(kVersion.end() - 1, kVersion.end())},
       {kVersionPacket},
       {.packetBytes = 11, .packets = 1},
       0},
      {"garbage before a frame",
       {Concat({{0x00, 0x55, 0xB3, 0xA0, 0x13}, kAck})},
       {kAckPacket},
       {.packetBytes = 9, .droppedBytes = 5, .packets = 1, .startErrors = 1},
       0},
      {"A0 A0 A2: the second A0 is not a new start, so the frame is lost",
       {Concat({{0xA0}, kAck})},
       {},
       {.droppedBytes = 10, .startErrors = 1},
       0},
      {"bad low checksum byte, then a good frame",
       {{0xA0, 0xA2, 0x01, 0x00, 0x02, 0x03, 0x00, 0xB0, 0xB3}, kAck},
       {kAckPacket},
       {.packetBytes = 9, .droppedBytes = 9, .packets = 1, .checksumErrors = 1},
       0},
      {"bad high checksum byte",
       {{0xA0, 0xA2, 0x01, 0x00, 0x02, 0x02, 0x01, 0xB0, 0xB3}},
       {},
       {.droppedBytes = 9, .checksumErrors = 1},
       0},
      {"zero length: the rest is scanned as noise",
       {Concat({{0xA0, 0xA2, 0x00, 0x00, 0x02, 0x02, 0x00}, kAck})},
       {kAckPacket},
       {.packetBytes = 9, .droppedBytes = 7, .packets = 1, .zeroLengths = 1},
       0},
      {"over-long length: dropped at the first byte beyond the area, the next frame found",
       {oversize, kAck},
       {kAckPacket},
       {.packetBytes = 9, .droppedBytes = 4 + 32765, .packets = 1, .oversize = 1},
       0},
      {"B1 instead of B3 drops the packet",
       {{0xA0, 0xA2, 0x01, 0x00, 0x02, 0x02, 0x00, 0xB0, 0xB1}},
       {},
       {.droppedBytes = 9, .badTrailers = 1},
       0},
      {"bytes between the checksum and B0 belong to the packet",
       {{0xA0, 0xA2, 0x01, 0x00, 0x02, 0x02, 0x00, 0x33, 0xA0, 0xB0, 0xB3}},
       {kAckPacket},
       {.packetBytes = 11, .packets = 1},
       0},
      {"two frames in one feed", {Concat({kAck, kVersion})}, {kAckPacket, kVersionPacket},
       {.packetBytes = 20, .packets = 2}, 0},
      {"a frame cut short is held, not dropped",
       {Concat({kAck, Bytes(kVersion.begin(), kVersion.begin() + 6)})},
       {kAckPacket},
       {.packetBytes = 9, .packets = 1},
       6},
  };
  for (const StreamCase& c : cases) {
    PacketReceiver receiver;
    // Gathered over all feeds, since a split frame comes out only with the feed that brings its
    // last byte.
    std::vector<ReceivedPacket> packets;
    ReceiverCounts expected = c.counts;
    for (const Bytes& feed : c.feeds) {
      for (ReceivedPacket& p : receiver.FeedAll(feed)) packets.push_back(std::move(p));
      expected.bytes += feed.size();
    }
    EXPECT_EQ(packets, c.packets) << c.name;
    EXPECT_EQ(receiver.Counts(), expected) << c.name;
    EXPECT_EQ(receiver.PendingBytes(), c.pending) << c.name;
  }
}

TEST(PacketReceiverTest, FramerRoundTripsThroughTheReceiver) {
  PacketReceiver receiver;
  int payloadBytes = 0;
  receiver.onPayloadByte = [&] { ++payloadBytes; };
  int expectedPayload = 0;
  // No data, one byte, a sum past 32767, and the largest payload.
  for (const size_t n : {size_t{0}, size_t{1}, size_t{200}, size_t{kMaxPayload - 1}}) {
    Bytes data(n);
    // Values from F9 to FF keep the sum high: for n = 200 the data alone adds up to 50406.
    for (size_t i = 0; i < n; ++i) data[i] = static_cast<uint8_t>(0xFF - i % 7);
    const Bytes wire = FramePacket(RSP_BLOCK_DATA, data.data(), static_cast<uint16_t>(n));
    // The 9 are A0 A2, two length bytes, the code, two checksum bytes and B0 B3.
    ASSERT_EQ(wire.size(), n + 9);
    EXPECT_EQ(receiver.FeedAll(wire), (std::vector<ReceivedPacket>{{RSP_BLOCK_DATA, data}})) << n;
    // The length includes the code, hence n + 1, and the callback runs once for each of those
    // bytes.
    EXPECT_EQ(receiver.Length(), n + 1) << n;
    expectedPayload += static_cast<int>(n + 1);
  }
  EXPECT_EQ(receiver.Counts().packets, 4u);
  EXPECT_EQ(receiver.Counts().droppedBytes + receiver.Counts().checksumErrors, 0u);
  EXPECT_EQ(payloadBytes, expectedPayload);
}

TEST(PacketReceiverTest, CopiesAreIndependent) {
  // A copy taken in the middle of a frame finishes it on its own; the original
  // still holds its half and takes another ending.
  PacketReceiver first;
  EXPECT_TRUE(first.FeedAll(Bytes(kVersion.begin(), kVersion.begin() + 6)).empty());
  PacketReceiver second = first;
  EXPECT_EQ(second.FeedAll(Bytes(kVersion.begin() + 6, kVersion.end())),
            std::vector<ReceivedPacket>{kVersionPacket});
  EXPECT_EQ(first.state, ReceiverState::PayloadBytes);
  EXPECT_EQ(first.Counts().packets, 0u);
  // A wrong last payload byte: the checksum no longer matches.
  EXPECT_TRUE(first.FeedAll(Bytes{0x01, 0xC7, 0x00, 0xB0, 0xB3}).empty());
  // The payload 86 41 01 adds up to C8 while the frame says C7. Each copy has its own counters, so
  // second stays at 0.
  EXPECT_EQ(first.Counts().checksumErrors, 1u);
  EXPECT_EQ(second.Counts().checksumErrors, 0u);
  EXPECT_EQ(second.Code(), RSP_FW_VERSION);

  // Reset forgets the held bytes as dropped.
  PacketReceiver third = second;
  third.FeedAll(Bytes(kAck.begin(), kAck.begin() + 5));
  third.Reset();
  EXPECT_EQ(third.state, ReceiverState::AwaitA0);
  EXPECT_EQ(third.PendingBytes(), 0u);
  // second had dropped nothing before it was copied, so the 5 are just the held bytes. Reset keeps
  // the counters.
  EXPECT_EQ(third.Counts().droppedBytes, 5u);
  EXPECT_EQ(third.FeedAll(kAck), std::vector<ReceivedPacket>{kAckPacket});
}

}  // namespace
}  // namespace kelvo
