#include "device/late_reply.h"

#include "link/codes.h"

namespace kelvo {

bool SettleLine(SerialChannel& channel, PacketLink& link, SerialPort* port) {
  if (port == nullptr) return false;
  channel.ClearReceiveRing(*port);
  link.SendCommandArg(port, CMD_CONFIG, SUB_FW_VERSION);
  return link.WaitForReply(port, RSP_FW_VERSION, kSettleBudget) == 0;
}

bool SettleLineIfNeeded(SerialChannel& channel, PacketLink& link, SerialPort* port) {
  if (!LateReplyPossible(link)) return true;
  return SettleLine(channel, link, port);
}

}  // namespace kelvo
