/*
 * Builds the wire image of a packet and rebuilds packets from received bytes. Take is a state
 * machine fed one byte per call, with Feed and FeedAll on top of it; a failed check goes through
 * Drop, which returns it to hunting for 0xA0. held_ counts the bytes of the frame in progress,
 * which end up in either packetBytes or droppedBytes. A finished packet stays readable in the
 * frame area until the length field of the next frame begins to overwrite it.
 */
#include "protocol/packet_receiver.h"

#include <algorithm>

#include "protocol/little_endian.h"

namespace kelvo {

uint16_t PacketChecksum(const uint8_t* bytes, uint16_t count) {
  uint16_t sum = 0;
  for (uint16_t i = 0; i < count; ++i) sum = static_cast<uint16_t>(sum + bytes[i]);
  return sum & 0x7FFF;
}

std::vector<uint8_t> FramePacket(uint8_t code, const uint8_t* data, uint16_t n) {
  std::vector<uint8_t> frame(n + 9u);
  frame[0] = kFrameStart0;
  frame[1] = kFrameStart1;
  PutLe16(&frame[2], static_cast<uint16_t>(n + 1));
  frame[4] = code;
  for (uint16_t i = 0; i < n; ++i) frame[5u + i] = data[i];
  // The checksum covers the code as well as the data: code 0x10 with data 01 02 sums to 0x13, sent
  // as 13 00, in a frame of 11 bytes whose length field is 3.
  PutLe16(&frame[5u + n], static_cast<uint16_t>((PacketChecksum(data, n) + code) & 0x7FFF));
  frame[7u + n] = kFrameEnd0;
  frame[8u + n] = kFrameEnd1;
  return frame;
}

// Take has already counted the current byte in held_, so A0 followed by 55 adds 2 to droppedBytes.
// Noise between frames comes here as None and raises no error counter.
ReceiverEvent PacketReceiver::Drop(ReceiverEvent why) {
  counts_.droppedBytes += held_;
  held_ = 0;
  state = ReceiverState::AwaitA0;
  switch (why) {
    case ReceiverEvent::StartError: ++counts_.startErrors; break;
    case ReceiverEvent::ZeroLength: ++counts_.zeroLengths; break;
    case ReceiverEvent::Oversize: ++counts_.oversize; break;
    case ReceiverEvent::ChecksumError: ++counts_.checksumErrors; break;
    case ReceiverEvent::BadTrailer: ++counts_.badTrailers; break;
    case ReceiverEvent::None:
    case ReceiverEvent::Packet: break;
  }
  return why;
}

ReceiverEvent PacketReceiver::Take(uint8_t byte) {
  ++counts_.bytes;
  ++held_;
  switch (state) {
    case ReceiverState::AwaitA0:
      if (byte != kFrameStart0) return Drop(ReceiverEvent::None);
      state = ReceiverState::AwaitA2;
      return ReceiverEvent::None;
    case ReceiverState::AwaitA2:
      // The byte is not looked at again, even when it is another 0xA0.
      if (byte != kFrameStart1) return Drop(ReceiverEvent::StartError);
      state = ReceiverState::LengthLow;
      return ReceiverEvent::None;
    case ReceiverState::LengthLow:
      remainingLength = byte;
      // The start bytes are stored only now, so noise or a false start leaves the last packet's
      // image intact.
      frame[0] = kFrameStart0;
      frame[1] = kFrameStart1;
      frame[2] = byte;
      state = ReceiverState::LengthHigh;
      return ReceiverEvent::None;
    case ReceiverState::LengthHigh:
      frame[3] = byte;
      remainingLength = static_cast<uint16_t>(remainingLength + byte * 256);
      if (remainingLength == 0) return Drop(ReceiverEvent::ZeroLength);
      runningSum = 0;
      payloadIndex = 0;
      state = ReceiverState::PayloadBytes;
      return ReceiverEvent::None;
    case ReceiverState::PayloadBytes:
      // A length field that is too large shows up only at the first byte past the limit; what
      // remains of that frame is then searched for a new start.
      if (payloadIndex >= kMaxPayload) return Drop(ReceiverEvent::Oversize);
      if (onPayloadByte) onPayloadByte();
      --remainingLength;
      runningSum = static_cast<uint16_t>(runningSum + byte);
      frame[4u + payloadIndex] = byte;
      ++payloadIndex;
      if (remainingLength == 0) {
        // Masking once at the end is enough, because the 16-bit wrap is a multiple of 32768.
        runningSum &= 0x7FFF;
        state = ReceiverState::SumLow;
      }
      return ReceiverEvent::None;
    case ReceiverState::SumLow:
      if (byte != (runningSum & 0xFF)) return Drop(ReceiverEvent::ChecksumError);
      state = ReceiverState::SumHigh;
      return ReceiverEvent::None;
    case ReceiverState::SumHigh:
      if (byte != (runningSum >> 8)) return Drop(ReceiverEvent::ChecksumError);
      state = ReceiverState::AwaitB0;
      return ReceiverEvent::None;
    case ReceiverState::AwaitB0:
      // Bytes between the checksum and 0xB0 are skipped.
      if (byte == kFrameEnd0) state = ReceiverState::AwaitB3;
      return ReceiverEvent::None;
    case ReceiverState::AwaitB3:
      if (byte != kFrameEnd1) return Drop(ReceiverEvent::BadTrailer);
      state = ReceiverState::AwaitA0;
      ++counts_.packets;
      counts_.packetBytes += held_;
      held_ = 0;
      return ReceiverEvent::Packet;
  }
  return Drop(ReceiverEvent::None);
}

// Each packet is copied out at once, since the next frame reuses the frame area. A frame cut off
// at the end of the span goes on with the next call.
std::vector<ReceivedPacket> PacketReceiver::FeedAll(std::span<const uint8_t> bytes) {
  std::vector<ReceivedPacket> packets;
  for (uint8_t b : bytes)
    if (Feed(b)) packets.push_back(Packet());
  return packets;
}

void PacketReceiver::Reset() {
  counts_.droppedBytes += held_;
  held_ = 0;
  state = ReceiverState::AwaitA0;
  remainingLength = 0;
  runningSum = 0;
  payloadIndex = 0;
}

ReceivedPacket PacketReceiver::Packet() const {
  // Never beyond the frame area, whatever the length bytes hold.
  const size_t length = std::min<size_t>(Length(), kMaxPayload);
  return {Code(), std::vector<uint8_t>(Data(), Data() + (length > 0 ? length - 1 : 0))};
}

}  // namespace kelvo
