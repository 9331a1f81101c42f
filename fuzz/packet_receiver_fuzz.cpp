// Arbitrary bytes into a fresh packet receiver. Every packet it reports must
// be one that is really on the wire: A0 A2, a length of 1 to the largest
// payload, exactly those payload bytes (as stored in the reply frame), their
// checksum, and B0 B3 to end it. Every byte fed is counted once: in a
// packet, as dropped, or as held of the frame in progress.
//
// When the first input byte is odd, the rest is sent as the payload of one
// well-formed frame (cut to the largest payload): the receiver must report it
// at its last byte, whatever its length.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "protocol/packet_receiver.h"

namespace {

using namespace kelvo;
using namespace kelvo::fuzz;

// Feeds the bytes; checks every packet reported against the bytes it came
// from, and that every byte fed is counted once: in a packet, dropped, or
// held. Returns where the last packet ended (one past its B3), or 0.
size_t FeedAndCheck(PacketReceiver& receiver, const uint8_t* bytes, size_t size) {
  size_t headerAt = 0;  // where the length field of the frame in progress starts
  size_t lastEnd = 0;
  uint32_t packets = receiver.Counts().packets;
  for (size_t i = 0; i < size; ++i) {
    const ReceiverState before = receiver.state;
    const bool complete = receiver.Feed(bytes[i]);
    const ReceiverCounts& counts = receiver.Counts();
    KELVO_CHECK(counts.bytes == counts.packetBytes + counts.droppedBytes + receiver.PendingBytes());
    if (before == ReceiverState::AwaitA2 && receiver.state == ReceiverState::LengthLow) {
      KELVO_CHECK(i >= 1 && bytes[i - 1] == kFrameStart0 && bytes[i] == kFrameStart1);
      headerAt = i + 1;
    }
    if (!complete) continue;
    KELVO_CHECK(counts.packets == ++packets);
    const size_t length = receiver.Length();
    KELVO_CHECK(length >= 1 && length <= kMaxPayload, std::to_string(length));
    KELVO_CHECK(receiver.frame[0] == kFrameStart0 && receiver.frame[1] == kFrameStart1);
    // length field, payload and checksum lie before the closing B0 B3.
    KELVO_CHECK(headerAt + 2 + length + 2 <= i - 1);
    KELVO_CHECK(bytes[i - 1] == kFrameEnd0 && bytes[i] == kFrameEnd1);
    KELVO_CHECK(receiver.frame[2] == bytes[headerAt] && receiver.frame[3] == bytes[headerAt + 1]);
    const uint8_t* payload = bytes + headerAt + 2;
    KELVO_CHECK(std::memcmp(receiver.frame.data() + 4, payload, length) == 0);
    const uint16_t sum = PacketChecksum(payload, static_cast<uint16_t>(length));
    KELVO_CHECK(payload[length] == (sum & 0xFF) && payload[length + 1] == (sum >> 8));
    KELVO_CHECK(receiver.Code() == payload[0]);
    lastEnd = i + 1;
  }
  return lastEnd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto receiver = std::make_unique<PacketReceiver>();
  if (size == 0 || (data[0] & 1) == 0) {
    FeedAndCheck(*receiver, data, size);
    return 0;
  }
  // One frame carrying the rest of the input.
  const uint8_t* rest = data + 1;
  const size_t restSize = size - 1;
  if (restSize == 0) return 0;
  const uint8_t code = rest[0];
  const size_t n = restSize - 1 < kMaxPayload - 1u ? restSize - 1 : kMaxPayload - 1u;
  const std::vector<uint8_t> wire = FramePacket(code, rest + 1, static_cast<uint16_t>(n));
  const size_t end = FeedAndCheck(*receiver, wire.data(), wire.size());
  KELVO_CHECK(end == wire.size(), "a frame of " + std::to_string(n + 1) + " payload bytes was not taken");
  KELVO_CHECK(receiver->Length() == n + 1 && receiver->Code() == code);
  KELVO_CHECK(receiver->Packet().data == std::vector<uint8_t>(rest + 1, rest + 1 + n));
  return 0;
}
