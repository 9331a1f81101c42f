// Keeping a reply from being read as the answer to another request.
//
// A reply can come after its wait has given up; the next wait would take it
// for the answer to the next request. The device answers requests in the
// order they come, so once it has answered a request sent after the late
// one, nothing earlier is still on its way. And a reply is read only as far
// as its own length field reaches: the bytes beyond it in ReplyFrame are
// left over from earlier packets.
#pragma once

#include <cstddef>
#include <cstdint>

#include "protocol/packet_link.h"
#include "protocol/serial_channel.h"

namespace kelvo {

// True when the last wait on the link ran out of budget, so that its reply
// (or one of an earlier request) may still be on the way.
inline bool LateReplyPossible(const PacketLink& link) { return link.lastReplyCode == -1; }

// The data bytes of the last reply (its length field less the code).
inline size_t ReplyDataLength(const PacketLink& link) {
  const uint16_t length = link.ReplyLength();
  return length > 0 ? static_cast<size_t>(length) - 1 : 0;
}

// PacketLink::SettleLine (the firmware version query, whose answer none of
// the writes, control commands and self-test requests share) only when a
// late reply is possible; true when the line is clean.
bool SettleLineIfNeeded(PacketLink& link, SerialPort* port);

}  // namespace kelvo
