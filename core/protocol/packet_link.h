// The packet link: the three senders, the wait with its budget and the link
// error counters, over a PacketReceiver fed from the port's receive ring.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "protocol/codes.h"
#include "protocol/packet_receiver.h"
#include "protocol/serial_channel.h"

namespace kelvo {

struct LinkStats {
  uint16_t Ecks = 0;  // checksum mismatches
  uint16_t Ea0 = 0;   // 0xA0 not followed by 0xA2
  uint16_t Elen = 0;  // zero length fields
  uint32_t packetsInWait = 0;
};

// Polls SettleLine allows for the device's answer (as long as the connection
// allows for the answer to CMD_SYNC), and how often it asks.
inline constexpr uint16_t kSettleBudget = 2500;
inline constexpr int kSettleAttempts = 2;
// A wait pumps the front end's messages after every this many of its poll
// cycles (the command line passes on a signal there).
inline constexpr int64_t kPumpCycles = 200;

class PacketLink {
 public:
  PacketLink(SerialChannel& channel, Feedback& form);
  // The receiver's gauge hook points at this link.
  PacketLink(const PacketLink&) = delete;
  PacketLink& operator=(const PacketLink&) = delete;

  bool SendCommand(SerialPort* port, uint8_t code);
  bool SendCommandArg(SerialPort* port, uint8_t code, uint8_t argument);
  bool SendPacket(SerialPort* port, uint8_t code, const uint8_t* data, uint16_t n);

  // The polls to allow for a reply of `payloadBytes` (code included) on
  // `port`: the larger of `budget` and 1.5 times the reply frame's time on
  // the wire at the port's line rate plus 100 ms, so that a large reply at a
  // slow rate is not given up while it is still arriving.
  static uint32_t ReplyBudget(const SerialPort* port, uint32_t budget, uint32_t payloadBytes);

  bool FeedReceiver(uint8_t byte);
  int AwaitPacket(SerialPort* port, uint8_t wanted, uint32_t budget);
  int WaitForReply(SerialPort* port, uint8_t wanted, uint32_t budget);
  void ResetLinkStats();
  // Puts the receiver back to hunting for a frame start; the bytes it held of
  // a frame are forgotten. Happens by itself when the receive ring is emptied
  // and when a wait ends without its packet, so that the next reply is never
  // read as the rest of an older frame.
  void ResetReceiver();

  // Makes sure that no answer to an earlier request is still on its way, so
  // that none can be taken for the answer to a later one. Used after a wait
  // that ran out and after a reply that was not the one asked for. Empties
  // the ring, asks the device for its firmware version and drops every packet
  // that comes before that answer. The device handles its commands one at a
  // time and answers them in order, so once the answer is here every earlier
  // reply has come and gone. No transfer waits for RSP_FW_VERSION, so an
  // answer to an earlier settle that comes late is dropped as well (and the
  // connection's own version query would read the same text from it).
  // When no answer comes within kSettleBudget polls (a late reply whose
  // length field was garbled can swallow it), the query is made once more:
  // taking the first query's answer for the second's still means that every
  // reply before the first has come. False when neither was answered (or the
  // wait was aborted): the line's state is then unknown and the caller stops.
  bool SettleLine(SerialPort* port);
  void AdvanceUartGauge() {
    if (form_.receiveBar.Counting()) form_.receiveBar.Step();
  }

  // The receiver; it persists across waits and connections.
  PacketReceiver receiver;
  // Its frame area (the image of the last received packet) and its state.
  PacketReceiver::FrameArea& ReplyFrame = receiver.frame;
  ReceiverState& state = receiver.state;
  uint8_t ReplyCode() const { return receiver.Code(); }
  const uint8_t* ReplyData() const { return receiver.Data(); }
  // The length field as received (payload bytes, code included).
  uint16_t ReplyLength() const { return receiver.Length(); }

  LinkStats stats;
  int16_t lastReplyCode = 0;

  SerialChannel& channel() { return channel_; }

 private:
  SerialChannel& channel_;
  Feedback& form_;
};

}  // namespace kelvo
