/*
 * Settles the line only if a late reply is possible; otherwise succeeds.
 */
#include "device/late_reply.h"

namespace kelvo {

bool SettleLineIfNeeded(SerialChannel& channel, PacketLink& link, SerialPort* port) {
  if (!LateReplyPossible(link)) return true;
  return link.SettleLine(port);
}

}  // namespace kelvo
