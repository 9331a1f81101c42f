// The framed packet protocol: A0 A2, length (LE16), payload, checksum (LE16,
// sum of the payload mod 32768), B0 B3. Senders, the byte-at-a-time receiver,
// the wait with its budget and the link error counters.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "link/codes.h"
#include "link/serial_channel.h"

namespace kelvo {

struct LinkStats {
  uint16_t Ecks = 0;  // checksum mismatches
  uint16_t Ea0 = 0;   // 0xA0 not followed by 0xA2
  uint16_t Elen = 0;  // zero length fields
  uint32_t packetsInWait = 0;
};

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

uint16_t PacketChecksum(const uint8_t* bytes, uint16_t count);

// The complete wire image of a packet (what the senders write).
std::vector<uint8_t> FramePacket(uint8_t code, const uint8_t* data, uint16_t n);

class PacketLink {
 public:
  PacketLink(SerialChannel& channel, Form& form);

  bool SendCommand(SerialPort* port, uint8_t code);
  bool SendCommandArg(SerialPort* port, uint8_t code, uint8_t argument);
  bool SendPacket(SerialPort* port, uint8_t code, const uint8_t* data, uint16_t n);

  bool FeedReceiver(uint8_t byte);
  int AwaitPacket(SerialPort* port, uint8_t wanted, uint16_t budget);
  int WaitForReply(SerialPort* port, uint8_t wanted, uint16_t budget);
  void ResetLinkStats();
  void AdvanceUartGauge() {
    if (form_.CGauge_uart.Tag() == 0) form_.CGauge_uart.Step();
  }

  // Image of the last received packet.
  std::array<uint8_t, 32768> ReplyFrame{};
  uint8_t ReplyCode() const { return ReplyFrame[4]; }
  const uint8_t* ReplyData() const { return ReplyFrame.data() + 5; }
  // The length field as received (payload bytes, code included).
  uint16_t ReplyLength() const {
    return static_cast<uint16_t>(ReplyFrame[2] | (ReplyFrame[3] << 8));
  }

  LinkStats stats;
  int16_t lastReplyCode = 0;

  // Receiver variables; they persist across waits and connections.
  ReceiverState state = ReceiverState::AwaitA0;
  uint16_t remainingLength = 0;
  uint16_t runningSum = 0;
  uint16_t payloadIndex = 0;

  SerialChannel& channel() { return channel_; }

 private:
  SerialChannel& channel_;
  Form& form_;
};

}  // namespace kelvo
