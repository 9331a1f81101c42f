// The YMODEM sender: one file image from memory to the device's boot loader,
// CRC-16 mode, 1024-byte blocks while at least 1024 bytes remain and padded
// 128-byte blocks for the tail. It does not wait for the receiver's 'C'
// before the header: the caller has already seen it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "feedback/feedback.h"
#include "protocol/serial_channel.h"

namespace kelvo {

namespace ymodem {
inline constexpr uint8_t SOH = 0x01;
inline constexpr uint8_t STX = 0x02;
inline constexpr uint8_t EOT = 0x04;
inline constexpr uint8_t ACK = 0x06;
inline constexpr uint8_t NAK = 0x15;
inline constexpr uint8_t CAN = 0x18;
inline constexpr uint8_t PAD = 0x1A;
inline constexpr uint8_t CRC_MODE = 'C';
}  // namespace ymodem

// CRC-16/XMODEM: polynomial 0x1021, initial 0, not reflected, no final XOR.
uint16_t Crc16Xmodem(const uint8_t* data, size_t n);

// The decimal digits of value, no leading zeros ("0" for 0).
std::string DecimalText(uint32_t value);

// Block 0's 128 data bytes: the name, a 0x00, the size in decimal, zeros.
// False when name, terminator and size text do not fit.
bool BuildHeaderData(std::string_view name, uint32_t size, std::array<uint8_t, 128>& data);

// What ReceiveByteTimed returns when nothing came.
inline constexpr int kNoByte = -1;

class YmodemSender {
 public:
  YmodemSender(SerialChannel& channel, Feedback& form);

  // Sends the image; 0 when the whole exchange completed, otherwise the
  // failure count that ended it (10), kRefused when name and size do not
  // fit block 0 (then nothing is sent), or kCancelled when the channel's
  // abortRequested ended it: the receiver is then told with CAN CAN, unless
  // nothing had been sent yet.
  uint8_t YmodemSend(const uint8_t* data, std::string_view name, uint32_t size);

  void YmodemPutByte(uint8_t value);
  void YmodemPutBytes(const uint8_t* bytes, uint16_t count);
  // One received byte, taken as soon as it is in the ring, or kNoByte after
  // about min(budget, 5000) / 100 + 1 steps of 10 ms; kNoByte at once when
  // an abort is requested. Pumps messages only while the channel services
  // the window by wall time.
  int ReceiveByteTimed(uint32_t budget);
  void SetUpdateProgress(int percent);
  // Told every percentage SetUpdateProgress shows, when set.
  std::function<void(int percent)> progressShown;

  static constexpr uint8_t kMaxFailures = 10;
  // How often block 0 (header or end block) is sent again because of replies
  // that are neither ACK nor a time-out.
  static constexpr int kBlock0ResendLimit = 10;
  static constexpr uint8_t kRefused = 0xFF;
  static constexpr uint8_t kCancelled = 0xFE;
  // Bytes that may follow a reply to block 0 other than ACK, looked at
  // before the block is sent again (waits of about 20 ms each).
  static constexpr int kFollowingBytes = 8;
  static constexpr uint32_t kFollowBudget = 15;
  // Reply waits of about 510 ms after the end-of-file EOT before it counts
  // as unanswered (about 1.5 s).
  static constexpr int kEndOfFileWaits = 3;

  // Counts of the last run, for the summary and the benchmark.
  struct Stats {
    uint32_t blocksSent = 0;      // every block write, resends included
    uint64_t wireBytes = 0;       // every byte written
    uint32_t failures = 0;        // failures counted over the whole run
  };
  Stats stats;

 private:
  // Writes one block (start byte, number, complement, data) and its CRC.
  void SendBlock(uint8_t start, uint8_t number, const uint8_t* data, uint16_t length);
  // The whole exchange; YmodemSend's result.
  uint8_t Transfer(const uint8_t* data, std::string_view name, uint32_t size);
  // Sends block 0 until ACK; time-outs count as failures, other replies
  // only as resends. 0, the failure count or kCancelled.
  uint8_t SendBlockZero(const uint8_t* data, uint32_t budget);
  // Reads what is waiting on the port and forgets it.
  void DropStaleReplies();
  // Sends EOT until ACK; every non-ACK counts. A time-out is `waits` reply
  // waits of about 510 ms without a byte. 0, the failure count or kCancelled.
  uint8_t SendEndOfFile(int waits);
  bool AbortRequested() const { return channel_.abortRequested; }

  SerialChannel& channel_;
  Feedback& form_;
};

}  // namespace kelvo
