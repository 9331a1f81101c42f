// The packet frame in both directions: A0 A2, length N (LE16), N payload bytes
// (the code first), checksum (LE16, sum of the payload mod 32768), B0 B3.
// FramePacket writes it; PacketReceiver rebuilds packets from received bytes
// one at a time. Neither knows about ports, waits or windows.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "protocol/codes.h"

namespace kelvo {

// Sum of the bytes (wrapping at 16 bits), masked to 15 bits.
uint16_t PacketChecksum(const uint8_t* bytes, uint16_t count);

// The complete wire image of a packet with this code and data (n + 9 bytes).
std::vector<uint8_t> FramePacket(uint8_t code, const uint8_t* data, uint16_t n);

// Where the receiver stands in a frame.
enum class ReceiverState : uint8_t {
  AwaitA0,
  AwaitA2,
  LengthLow,
  LengthHigh,
  PayloadBytes,
  SumLow,
  SumHigh,
  AwaitB0,
  AwaitB3,
};

// What one byte did.
enum class ReceiverEvent : uint8_t {
  None,           // taken (or skipped) with nothing to report
  Packet,         // completed a packet: it is in the frame area now
  StartError,     // 0xA0 not followed by 0xA2
  ZeroLength,     // a length field of 0: the frame is dropped
  Oversize,       // more payload than the frame area holds: the frame is dropped
  ChecksumError,  // the low or the high checksum byte did not match: dropped
  BadTrailer,     // 0xB0 not followed by 0xB3: dropped
};

// Counts since the receiver was made (each wraps at its width).
struct ReceiverCounts {
  uint64_t bytes = 0;         // bytes fed
  uint64_t packetBytes = 0;   // bytes of the packets completed, skipped bytes before B0 included
  uint64_t droppedBytes = 0;  // bytes that belong to no completed packet
  uint32_t packets = 0;
  uint32_t startErrors = 0;
  uint32_t zeroLengths = 0;
  uint32_t oversize = 0;
  uint32_t checksumErrors = 0;
  uint32_t badTrailers = 0;
  bool operator==(const ReceiverCounts&) const = default;
};

// A completed packet copied out of the frame area.
struct ReceivedPacket {
  uint8_t code = 0;
  std::vector<uint8_t> data;  // the payload after the code
  bool operator==(const ReceivedPacket&) const = default;
};

// Rebuilds packets from a byte stream, one byte per call, without allocating.
// The last packet stays in the frame area until the next one overwrites it
// from the front; bytes beyond the current payload keep what earlier packets
// left there.
class PacketReceiver {
 public:
  static constexpr size_t kFrameAreaSize = 32768;
  using FrameArea = std::array<uint8_t, kFrameAreaSize>;

  ReceiverEvent Take(uint8_t byte);
  // True when this byte completed a packet.
  bool Feed(uint8_t byte) { return Take(byte) == ReceiverEvent::Packet; }
  // Every packet the bytes complete, in order.
  std::vector<ReceivedPacket> FeedAll(std::span<const uint8_t> bytes);

  // Back to hunting for a frame start; the bytes held of a frame count as
  // dropped.
  void Reset();
  // Zeroes the payload bytes still expected and the running sum, and nothing
  // else (the state and the bytes stored stay).
  void ClearLengthAndSum() {
    remainingLength = 0;
    runningSum = 0;
  }

  const ReceiverCounts& Counts() const { return counts_; }
  // Bytes taken towards the frame in progress.
  size_t PendingBytes() const { return held_; }

  // The last packet: its code, its data, its length field as received
  // (payload bytes, code included).
  uint8_t Code() const { return frame[4]; }
  const uint8_t* Data() const { return frame.data() + 5; }
  uint16_t Length() const { return static_cast<uint16_t>(frame[2] | (frame[3] << 8)); }
  ReceivedPacket Packet() const;

  // Called for every payload byte stored; the owner moves a progress gauge
  // with it. Empty: nothing is called.
  std::function<void()> onPayloadByte;

  // The receiver's variables and the frame area (A0 A2, the length bytes, the
  // payload from byte 4 on).
  ReceiverState state = ReceiverState::AwaitA0;
  uint16_t remainingLength = 0;
  uint16_t runningSum = 0;
  uint16_t payloadIndex = 0;
  FrameArea frame{};

 private:
  // Ends the frame in progress: its bytes count as dropped, and `why` in its
  // counter.
  ReceiverEvent Drop(ReceiverEvent why);

  ReceiverCounts counts_;
  size_t held_ = 0;
};

}  // namespace kelvo
