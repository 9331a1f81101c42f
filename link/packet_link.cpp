/*
 * Builds outgoing packets and turns the incoming byte stream back into packets, with a wait that
 * ends on a wanted reply code or a spent budget. WaitForReply runs AwaitPacket, which polls the
 * channel, takes bytes from the port's ring and hands them one at a time to FeedReceiver. The
 * receiver keeps its place in members, so a frame may arrive over several polls. Replies share the
 * one ReplyFrame buffer, so its contents must be used before more bytes are fed.
 */
#include "link/packet_link.h"

namespace kelvo {

uint16_t PacketChecksum(const uint8_t* bytes, uint16_t count) {
  // Sixteen-bit wrap-around does no harm: it drops multiples of 65536, which are also multiples of
  // 32768, so the final mask gives the same result as a wider sum.
  uint16_t sum = 0;
  for (uint16_t i = 0; i < count; ++i) sum = static_cast<uint16_t>(sum + bytes[i]);
  return sum & 0x7FFF;
}

std::vector<uint8_t> FramePacket(uint8_t code, const uint8_t* data, uint16_t n) {
  // The length counts the code byte too, so n must stay below 65535 or the field wraps to 0. Code
  // 0x10 with data 01 02 gives length 3, sum 0x13 and a frame of 11 bytes.
  const uint16_t length = static_cast<uint16_t>(n + 1);
  const uint16_t sum = (PacketChecksum(data, n) + code) & 0x7FFF;
  std::vector<uint8_t> frame;
  frame.reserve(n + 9u);
  frame.insert(frame.end(), {kFrameStart0, kFrameStart1, static_cast<uint8_t>(length & 0xFF),
                             static_cast<uint8_t>(length >> 8), code});
  frame.insert(frame.end(), data, data + n);
  frame.insert(frame.end(), {static_cast<uint8_t>(sum & 0xFF), static_cast<uint8_t>(sum >> 8),
                             kFrameEnd0, kFrameEnd1});
  return frame;
}

// Both are held by reference, so the channel and the form must outlive the link.
PacketLink::PacketLink(SerialChannel& channel, Form& form) : channel_(channel), form_(form) {}

bool PacketLink::SendCommand(SerialPort* port, uint8_t code) {
  // The code is the whole payload, so the length is 1 and the checksum is the code itself with a
  // high byte of 0.
  const uint8_t frame[9] = {kFrameStart0, kFrameStart1, 1, 0, code, code, 0, kFrameEnd0, kFrameEnd1};
  channel_.WriteBytes(port, frame, sizeof frame);
  return true;
}

bool PacketLink::SendCommandArg(SerialPort* port, uint8_t code, uint8_t argument) {
  // Two bytes add up to 510 at most, so no mask is needed: code 0x90 with argument 0x80 gives
  // 0x110, sent as 10 01.
  const unsigned sum = static_cast<unsigned>(code) + argument;
  const uint8_t frame[10] = {kFrameStart0, kFrameStart1, 2, 0, code, argument,
                             static_cast<uint8_t>(sum & 0xFF), static_cast<uint8_t>(sum >> 8),
                             kFrameEnd0, kFrameEnd1};
  channel_.WriteBytes(port, frame, sizeof frame);
  return true;
}

// Puts the same bytes on the line as FramePacket, but in three writes, so no whole frame is
// assembled here.
bool PacketLink::SendPacket(SerialPort* port, uint8_t code, const uint8_t* data, uint16_t n) {
  const uint16_t length = static_cast<uint16_t>(n + 1);
  const uint8_t head[5] = {kFrameStart0, kFrameStart1, static_cast<uint8_t>(length & 0xFF),
                           static_cast<uint8_t>(length >> 8), code};
  channel_.WriteBytes(port, head, sizeof head);
  channel_.WriteBytes(port, data, n);
  const uint16_t s = (PacketChecksum(data, n) + code) & 0x7FFF;
  const uint8_t tail[4] = {static_cast<uint8_t>(s & 0xFF), static_cast<uint8_t>(s >> 8),
                           kFrameEnd0, kFrameEnd1};
  channel_.WriteBytes(port, tail, sizeof tail);
  return true;
}

// Returns true only for the byte that completes a frame with a matching checksum; false means
// either a frame still in progress or one just dropped.
bool PacketLink::FeedReceiver(uint8_t byte) {
  switch (state) {
    case ReceiverState::AwaitA0:
      if (byte == kFrameStart0) state = ReceiverState::AwaitA2;
      return false;
    case ReceiverState::AwaitA2:
      if (byte == kFrameStart1) {
        state = ReceiverState::LengthLow;
      } else {
        ++stats.Ea0;
        state = ReceiverState::AwaitA0;
      }
      return false;
    case ReceiverState::LengthLow:
      remainingLength = byte;
      // The header takes indexes 0 to 3, which puts the code at index 4, where ReplyCode reads it.
      // From here on the previous reply is being overwritten.
      ReplyFrame[0] = kFrameStart0;
      ReplyFrame[1] = kFrameStart1;
      ReplyFrame[2] = byte;
      state = ReceiverState::LengthHigh;
      return false;
    case ReceiverState::LengthHigh:
      ReplyFrame[3] = byte;
      // Low byte first: 03 then 01 gives 3 + 256 = 259.
      remainingLength = static_cast<uint16_t>(remainingLength + byte * 256);
      if (remainingLength == 0) {
        ++stats.Elen;
        state = ReceiverState::AwaitA0;
      } else {
        runningSum = 0;
        payloadIndex = 0;
        state = ReceiverState::PayloadBytes;
      }
      return false;
    case ReceiverState::PayloadBytes:
      // Tested before the store, so that an announced length above kMaxPayload cannot push the
      // index past that limit.
      if (payloadIndex >= kMaxPayload) {
        state = ReceiverState::AwaitA0;
        return false;
      }
      AdvanceUartGauge();
      --remainingLength;
      runningSum = static_cast<uint16_t>(runningSum + byte);
      ReplyFrame[4u + payloadIndex] = byte;
      ++payloadIndex;
      if (remainingLength == 0) {
        // Masked once, after the last payload byte, to match the sender's sum; SumLow and SumHigh
        // then compare its two halves.
        runningSum &= 0x7FFF;
        state = ReceiverState::SumLow;
      }
      return false;
    case ReceiverState::SumLow:
      if (byte == (runningSum & 0xFF)) {
        state = ReceiverState::SumHigh;
      } else {
        ++stats.Ecks;
        state = ReceiverState::AwaitA0;
      }
      return false;
    case ReceiverState::SumHigh:
      if (byte == (runningSum >> 8)) {
        state = ReceiverState::AwaitB0;
      } else {
        ++stats.Ecks;
        state = ReceiverState::AwaitA0;
      }
      return false;
    case ReceiverState::AwaitB0:
      if (byte == kFrameEnd0) state = ReceiverState::AwaitB3;
      return false;
    case ReceiverState::AwaitB3:
      state = ReceiverState::AwaitA0;
      return byte == kFrameEnd1;
  }
  state = ReceiverState::AwaitA0;
  return false;
}

int PacketLink::AwaitPacket(SerialPort* port, uint8_t wanted, uint16_t budget) {
  // The budget counts poll cycles of 1 ms on the counter: the wait ends once
  // budget + 1 ms have passed. Between reads it sleeps in the port until a
  // byte comes, the budget ends or the window is due, so that a reply is
  // taken as it arrives and a silent device costs no processor time.
  Clock& clock = channel_.clock();
  const int64_t tick = channel_.TicksPerMs();
  const int64_t start = clock.Counter();
  const int64_t cycleLimit = static_cast<int64_t>(budget) + 1;
  int64_t nextPumpCycle = kPumpCycles;
  for (;;) {
    if (channel_.abortRequested) break;
    channel_.PollPortOnce();
    const int64_t now = clock.Counter();
    const int64_t cycles = (now - start) / tick;
    if (cycles >= nextPumpCycle || channel_.ServiceDue(now)) {
      // Moves to the next multiple of kPumpCycles, so a late round pumps once instead of catching
      // up. With a step of 10, a pump at cycle 37 sets the next one to 40.
      nextPumpCycle = (cycles / kPumpCycles + 1) * kPumpCycles;
      channel_.PumpMessages();
    }
    if (port != nullptr) {
      // The ring was emptied since the receiver last read from it (here, or
      // by a handler that ran while messages were pumped): what it holds of
      // a frame is gone.
      if (port->ringClears != ringClearsSeen_) {
        ResetReceiver();
        ringClearsSeen_ = port->ringClears;
      }
      // Draining comes before the budget check, so a reply already in the ring at the deadline
      // still counts. Packets with another code are counted and passed over, while a wanted value
      // of 0 accepts the first one. Bytes behind a match stay in the ring.
      for (int b = channel_.TakeByte(*port); b >= 0; b = channel_.TakeByte(*port)) {
        if (!FeedReceiver(static_cast<uint8_t>(b))) continue;
        lastReplyCode = ReplyCode();
        ++stats.packetsInWait;
        if (ReplyCode() == wanted || wanted == 0) return ReplyCode();
      }
    }
    // The abort flag is read again because a handler run by PumpMessages may have set it since the
    // top of the loop.
    if (cycles >= cycleLimit || channel_.abortRequested) break;
    int64_t wake = start + (cycleLimit < nextPumpCycle ? cycleLimit : nextPumpCycle) * tick;
    if (channel_.NextServiceTick() < wake) wake = channel_.NextServiceTick();
    channel_.SleepForInput(now, wake);
  }
  // The rest of a frame begun in this wait would belong to a reply nobody
  // waits for any more.
  ResetReceiver();
  lastReplyCode = -1;
  return -1;
}

// Returns 0 for the wanted reply and 1 when the budget or an abort ended the wait. Without a port
// it still pumps messages until the budget is spent.
int PacketLink::WaitForReply(SerialPort* port, uint8_t wanted, uint16_t budget) {
  stats.packetsInWait = 0;
  if (port != nullptr) port->readRequestSize = budget < 16 ? 10 : 128;
  return AwaitPacket(port, wanted, budget) == wanted ? 0 : 1;
}

void PacketLink::ResetLinkStats() {
  stats.Ecks = stats.Ea0 = stats.Elen = 0;
  remainingLength = 0;
  runningSum = 0;
}

// Drops a half-received frame. ReplyFrame and the error counters keep their contents.
void PacketLink::ResetReceiver() {
  state = ReceiverState::AwaitA0;
  remainingLength = 0;
  runningSum = 0;
  payloadIndex = 0;
}

bool PacketLink::SettleLine(SerialPort* port) {
  // SendCommandArg's frame; a query that cannot be written (the device is
  // gone) fails the settle at once instead of after the whole budget.
  const uint8_t query[10] = {kFrameStart0, kFrameStart1, 2, 0, CMD_CONFIG, SUB_FW_VERSION,
                             CMD_CONFIG + SUB_FW_VERSION, 0, kFrameEnd0, kFrameEnd1};
  for (int attempt = 0; attempt < kSettleAttempts; ++attempt) {
    // Checked before each attempt, since an abort also ends WaitForReply with 1 and would
    // otherwise lead to another query.
    if (port == nullptr || channel_.abortRequested) return false;
    // Empties the ring first, so that bytes left from earlier traffic are not taken for the answer
    // to this query.
    channel_.ClearReceiveRing(*port);
    if (!channel_.WriteBytes(port, query, sizeof query)) return false;
    if (WaitForReply(port, RSP_FW_VERSION, kSettleBudget) == 0) return true;
  }
  return false;
}

}  // namespace kelvo
