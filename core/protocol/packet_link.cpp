#include "protocol/packet_link.h"

namespace kelvo {

PacketLink::PacketLink(SerialChannel& channel, Feedback& form) : channel_(channel), form_(form) {
  receiver.onPayloadByte = [this] { AdvanceUartGauge(); };
}

bool PacketLink::SendCommand(SerialPort* port, uint8_t code) {
  channel_.DrainBeforeCommand(port);
  const std::vector<uint8_t> frame = FramePacket(code, nullptr, 0);
  channel_.WriteBytes(port, frame.data(), static_cast<uint16_t>(frame.size()));
  return true;
}

bool PacketLink::SendCommandArg(SerialPort* port, uint8_t code, uint8_t argument) {
  channel_.DrainBeforeCommand(port);
  const std::vector<uint8_t> frame = FramePacket(code, &argument, 1);
  channel_.WriteBytes(port, frame.data(), static_cast<uint16_t>(frame.size()));
  return true;
}

bool PacketLink::SendPacket(SerialPort* port, uint8_t code, const uint8_t* data, uint16_t n) {
  channel_.DrainBeforeCommand(port);
  // Three writes: the head up to the code, the data, the checksum and end.
  const std::vector<uint8_t> frame = FramePacket(code, data, n);
  channel_.WriteBytes(port, frame.data(), 5);
  channel_.WriteBytes(port, frame.data() + 5, n);
  channel_.WriteBytes(port, frame.data() + 5 + n, 4);
  return true;
}

uint32_t PacketLink::ReplyBudget(const SerialPort* port, uint32_t budget, uint32_t payloadBytes) {
  if (port == nullptr || port->lineRate == 0) return budget;
  // A frame adds 8 bytes to its payload; a byte takes 10 bits (8N1). The
  // budget is wider than the 16 bits of a poll count: a 31 KB block at
  // 4800 bps takes 66 s on the wire.
  const uint64_t wireMs = (static_cast<uint64_t>(payloadBytes) + 8) * 10 * 1000 / port->lineRate;
  const uint64_t needed = wireMs * 3 / 2 + 100;
  if (needed <= budget) return budget;
  return static_cast<uint32_t>(needed < UINT32_MAX ? needed : UINT32_MAX);
}

bool PacketLink::FeedReceiver(uint8_t byte) {
  switch (receiver.Take(byte)) {
    case ReceiverEvent::Packet:
      return true;
    case ReceiverEvent::StartError:
      ++stats.Ea0;
      break;
    case ReceiverEvent::ZeroLength:
      ++stats.Elen;
      break;
    case ReceiverEvent::ChecksumError:
      ++stats.Ecks;
      break;
    case ReceiverEvent::None:
    case ReceiverEvent::Oversize:
    case ReceiverEvent::BadTrailer:
      break;
  }
  return false;
}

int PacketLink::AwaitPacket(SerialPort* port, uint8_t wanted, uint32_t budget) {
  // The budget counts poll cycles of 1 ms on the counter: the wait ends once
  // budget + 1 ms have passed. Between reads it sleeps in the port until a
  // byte comes, the budget ends or the window is due, so that a reply is
  // taken as it arrives and a silent device costs no processor time.
  Clock& clock = channel_.clock();
  const int64_t tick = channel_.TicksPerMs();
  const int64_t start = clock.Counter();
  // A frame is read within one wait: what the receiver may hold of an
  // earlier one (the ring emptied since) belongs to no reply.
  ResetReceiver();
  const int64_t cycleLimit = static_cast<int64_t>(budget) + 1;
  int64_t nextPumpCycle = kPumpCycles;
  for (;;) {
    if (channel_.abortRequested) break;
    channel_.PollPortOnce();
    const int64_t now = clock.Counter();
    const int64_t cycles = (now - start) / tick;
    if (cycles >= nextPumpCycle) {
      nextPumpCycle = (cycles / kPumpCycles + 1) * kPumpCycles;
      channel_.PumpMessages();
    }
    if (port != nullptr) {
      for (int b = channel_.TakeByte(*port); b >= 0; b = channel_.TakeByte(*port)) {
        if (!FeedReceiver(static_cast<uint8_t>(b))) continue;
        lastReplyCode = ReplyCode();
        ++stats.packetsInWait;
        if (ReplyCode() == wanted || wanted == 0) return ReplyCode();
      }
    }
    // A port that has gone away will bring nothing more.
    if (cycles >= cycleLimit || channel_.abortRequested || channel_.PortLost()) break;
    channel_.SleepForInput(now, start + (cycleLimit < nextPumpCycle ? cycleLimit : nextPumpCycle) * tick);
  }
  // The rest of a frame begun in this wait would belong to a reply nobody
  // waits for any more.
  ResetReceiver();
  lastReplyCode = -1;
  return -1;
}

int PacketLink::WaitForReply(SerialPort* port, uint8_t wanted, uint32_t budget) {
  stats.packetsInWait = 0;
  if (port != nullptr) port->readRequestSize = budget < 16 ? 10 : 128;
  return AwaitPacket(port, wanted, budget) == wanted ? 0 : 1;
}

void PacketLink::ResetLinkStats() {
  stats.Ecks = stats.Ea0 = stats.Elen = 0;
  receiver.ClearLengthAndSum();
}

void PacketLink::ResetReceiver() { receiver.Reset(); }

bool PacketLink::SettleLine(SerialPort* port) {
  // SendCommandArg's frame, written here so that a query that cannot be
  // written (the device is gone) fails the settle at once instead of after
  // the whole budget.
  const uint8_t subCode = SUB_FW_VERSION;
  const std::vector<uint8_t> query = FramePacket(CMD_CONFIG, &subCode, 1);
  for (int attempt = 0; attempt < kSettleAttempts; ++attempt) {
    if (port == nullptr || channel_.abortRequested) return false;
    channel_.ClearReceiveRing(*port);
    if (!channel_.WriteBytes(port, query.data(), static_cast<uint16_t>(query.size()))) return false;
    if (WaitForReply(port, RSP_FW_VERSION, kSettleBudget) == 0) return true;
  }
  return false;
}

}  // namespace kelvo
