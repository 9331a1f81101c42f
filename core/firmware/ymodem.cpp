#include "firmware/ymodem.h"

#include <cstring>
#include <vector>

namespace kelvo {

uint16_t Crc16Xmodem(const uint8_t* data, size_t n) {
  uint16_t crc = 0;
  for (size_t i = 0; i < n; ++i) {
    crc = static_cast<uint16_t>(crc ^ (static_cast<uint16_t>(data[i]) << 8));
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x1021)
                           : static_cast<uint16_t>(crc << 1);
    }
  }
  return crc;
}

std::string DecimalText(uint32_t value) {
  char digits[11];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  std::string text;
  while (n > 0) text += digits[--n];
  return text;
}

bool BuildHeaderData(std::string_view name, uint32_t size, std::array<uint8_t, 128>& data) {
  const std::string sizeText = DecimalText(size);
  data.fill(0);
  if (name.size() + 1 + sizeText.size() > data.size()) return false;
  std::memcpy(data.data(), name.data(), name.size());
  std::memcpy(data.data() + name.size() + 1, sizeText.data(), sizeText.size());
  return true;
}

YmodemSender::YmodemSender(SerialChannel& channel, Feedback& form) : channel_(channel), form_(form) {}

void YmodemSender::YmodemPutBytes(const uint8_t* bytes, uint16_t count) {
  if (channel_.openPort == nullptr) {
    form_.Notice("Y mode Error, port not ready ");
    return;
  }
  stats.wireBytes += count;
  channel_.WriteBytes(channel_.openPort, bytes, count);
}

void YmodemSender::YmodemPutByte(uint8_t value) { YmodemPutBytes(&value, 1); }

int YmodemSender::ReceiveByteTimed(uint32_t budget) {
  SerialPort* port = channel_.openPort;
  if (port == nullptr) return kNoByte;
  const uint32_t m = (budget < 5000 ? budget : 5000) / 10;
  const uint32_t steps = (m + 9) / 10 + 1;
  // The wait lasts its steps of 10 ms on the counter, but the first byte
  // ends it as soon as it is in the ring; between reads it sleeps in the port.
  Clock& clock = channel_.clock();
  const int64_t deadline = clock.Counter() + static_cast<int64_t>(steps) * 10 * channel_.TicksPerMs();
  for (;;) {
    if (AbortRequested()) return kNoByte;
    channel_.PollPortOnce();
    const int64_t now = clock.Counter();
    const int byte = channel_.TakeByte(*port);
    if (byte >= 0) return byte;
    if (now >= deadline || AbortRequested()) return kNoByte;
    channel_.SleepForInput(now, deadline);
  }
}

void YmodemSender::SetUpdateProgress(int percent) {
  form_.firmwareBar.SetProgress(percent);
  if (progressShown) progressShown(percent);
  channel_.PumpMessages();
}

void YmodemSender::SendBlock(uint8_t start, uint8_t number, const uint8_t* data, uint16_t length) {
  std::vector<uint8_t> block(static_cast<size_t>(length) + 3);
  block[0] = start;
  block[1] = number;
  block[2] = static_cast<uint8_t>(~number);
  std::memcpy(block.data() + 3, data, length);
  YmodemPutBytes(block.data(), static_cast<uint16_t>(block.size()));
  const uint16_t crc = Crc16Xmodem(data, length);
  YmodemPutByte(static_cast<uint8_t>(crc >> 8));
  YmodemPutByte(static_cast<uint8_t>(crc & 0xFF));
  ++stats.blocksSent;
}

void YmodemSender::DropStaleReplies() {
  if (channel_.openPort == nullptr) return;
  channel_.PollPortFor(0);
  channel_.ClearReceiveRing(*channel_.openPort);
}

uint8_t YmodemSender::SendBlockZero(const uint8_t* data, uint32_t budget) {
  uint8_t failures = 0;
  int resends = 0;
  // What the receiver said before the first copy goes out (the 'C's it
  // repeats while waiting for the header, or one asking for the next file
  // after the EOT) answers nothing sent now; taken for the reply, it would
  // make the sender run one reply behind for the rest of the transfer, and a
  // late NAK could then pass for an ACK.
  DropStaleReplies();
  while (true) {
    SendBlock(ymodem::SOH, 0, data, 128);
    int reply = ReceiveByteTimed(budget);
    // A receiver may ask for the next file with 'C' and then answer this
    // copy: look at what follows at once before sending again, so that its
    // ACK is neither missed nor left to answer the next copy.
    for (int k = 0; k < kFollowingBytes && reply != ymodem::ACK && reply != kNoByte; ++k) {
      const int next = ReceiveByteTimed(kFollowBudget);
      if (next == kNoByte) break;
      reply = next;
    }
    if (AbortRequested()) return kCancelled;
    if (reply == ymodem::ACK) return 0;
    if (reply == kNoByte) {
      ++stats.failures;
      if (++failures >= kMaxFailures) return failures;
    } else if (++resends > kBlock0ResendLimit) {
      // The receiver keeps answering something other than ACK: give up as
      // after too many time-outs.
      return kMaxFailures;
    }
  }
}

uint8_t YmodemSender::SendEndOfFile(int waits) {
  uint8_t failures = 0;
  while (true) {
    YmodemPutByte(ymodem::EOT);
    int reply = ReceiveByteTimed(10000);
    for (int w = 1; w < waits && reply == kNoByte; ++w) reply = ReceiveByteTimed(10000);
    if (AbortRequested()) return kCancelled;
    if (reply == ymodem::ACK) return 0;
    ++stats.failures;
    if (++failures >= kMaxFailures) return failures;
  }
}

uint8_t YmodemSender::YmodemSend(const uint8_t* data, std::string_view name, uint32_t size) {
  stats = {};
  const uint8_t result = Transfer(data, name, size);
  if (result == kCancelled && stats.wireBytes > 0 && channel_.openPort != nullptr) {
    // Tell the boot loader the transfer is over rather than leave it
    // waiting for the rest.
    const uint8_t cancel[2] = {ymodem::CAN, ymodem::CAN};
    YmodemPutBytes(cancel, sizeof cancel);
  }
  return result;
}

uint8_t YmodemSender::Transfer(const uint8_t* data, std::string_view name, uint32_t size) {
  std::array<uint8_t, 128> header;
  if (!BuildHeaderData(name, size, header)) return kRefused;
  if (AbortRequested()) return kCancelled;
  SetUpdateProgress(0);

  if (uint8_t r = SendBlockZero(header.data(), 20000)) return r;

  const uint8_t* next = data;
  uint32_t remaining = size;
  uint16_t counter = 1;
  std::array<uint8_t, 1024> block;
  while (remaining != 0) {
    const uint16_t blockSize = remaining >= 1024 ? 1024 : 128;
    const uint8_t start = remaining >= 1024 ? ymodem::STX : ymodem::SOH;
    const uint32_t carried = remaining < blockSize ? remaining : blockSize;
    std::memcpy(block.data(), next, carried);
    std::memset(block.data() + carried, ymodem::PAD, blockSize - carried);

    uint8_t failures = 0;
    // Computed wide so that no size can overflow; equal to the 32-bit
    // result for every image the procedure accepts.
    SetUpdateProgress(static_cast<int>(100 - static_cast<uint64_t>(remaining) * 100 / size));
    while (true) {
      SendBlock(start, static_cast<uint8_t>(counter & 0xFF), block.data(), blockSize);
      int reply = ReceiveByteTimed(100000);
      // A standard receiver sends 'C' right after ACKing the header to ask
      // for the data. That 'C' is no answer to block 1: wait on for the real
      // one instead of sending the block again and running one reply behind.
      for (int skipped = 0; reply == ymodem::CRC_MODE && next == data && skipped < kBlock0ResendLimit;
           ++skipped)
        reply = ReceiveByteTimed(100000);
      if (AbortRequested()) return kCancelled;
      if (reply == ymodem::ACK) break;
      ++stats.failures;
      if (++failures >= kMaxFailures) return failures;
    }
    next += carried;
    if (remaining > blockSize) {
      remaining -= blockSize;
      ++counter;
    } else {
      remaining = 0;
    }
  }

  // Standard receivers accept an EOT only after the line has stayed quiet
  // for a second (so that a stray 0x04 is not taken for the end); an EOT
  // sent again sooner is never acknowledged.
  if (uint8_t r = SendEndOfFile(kEndOfFileWaits)) return r;
  const std::array<uint8_t, 128> endBlock{};
  if (uint8_t r = SendBlockZero(endBlock.data(), 10000)) return r;
  if (uint8_t r = SendEndOfFile(1)) return r;
  SetUpdateProgress(100);
  return 0;
}

}  // namespace kelvo
