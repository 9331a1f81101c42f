#include "device/late_reply.h"

namespace kelvo {

bool SettleLineIfNeeded(PacketLink& link, SerialPort* port) {
  if (!LateReplyPossible(link)) return true;
  return link.SettleLine(port);
}

}  // namespace kelvo
