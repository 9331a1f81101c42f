/*
 * Moves bytes between the serial backend and the port's receive ring. PollPortOnce does the
 * reading, PollPortFor and DrainUntilQuiet repeat it against the clock, and TakeByte hands the
 * bytes on in order of arrival. Equal indices mean an empty ring, so one slot stays unused and
 * RingRoom limits each read. Polling goes through openPort, which OpenSerialPort leaves alone:
 * until openPort points at the opened port, polls bring nothing.
 */
#include "protocol/serial_channel.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace kelvo {

SerialChannel::SerialChannel(SerialBackend& backend, Clock& clock, MessagePump& pump, Feedback& form)
    : backend_(backend), clock_(clock), pump_(pump), form_(form) {}

SerialPort* SerialChannel::OpenSerialPort(const std::string& name, const std::string& mode,
                                          SerialPort& p, int32_t ringSize,
                                          uint32_t readBufferSize) {
  if (p.handle == HandleState::Open) backend_.Close();
  p.ringSize = ringSize;
  p.ringBuffer.assign(static_cast<size_t>(ringSize), 0);
  p.readBufferSize = readBufferSize;
  p.readBuffer.assign(readBufferSize, 0);
  p.writeIndex = p.readIndex = 0;

  if (!backend_.Open(name)) {
    p.handle = HandleState::Invalid;
    return nullptr;
  }
  p.handle = HandleState::Open;
  // Must be read before the link timeouts are set, because CloseSerialPort puts these values back.
  p.savedTimeouts = backend_.GetTimeouts();
  p.linkTimeouts = kLinkTimeouts;
  backend_.SetTimeouts(p.linkTimeouts);
  backend_.SetLineSettings(mode);
  // Only the leading digits of the mode count: "9600,n,8,1" gives 9600, and a mode that starts
  // with a letter gives 0, unknown.
  const long rate = std::strtol(mode.c_str(), nullptr, 10);
  p.lineRate = rate > 0 ? static_cast<uint32_t>(rate) : 0;
  p.writeIndex = p.readIndex = 0;
  p.readRequestSize = 16;
  p.name = name;
  return &p;
}

// The backend is closed last, as the purge and the restored timeouts need it open. openPort is not
// cleared here.
void SerialChannel::CloseSerialPort(SerialPort* p) {
  if (p == nullptr) return;
  if (p->handle == HandleState::Open) {
    backend_.PurgeReceiveAbort();
    backend_.SetTimeouts(p->savedTimeouts);
    clock_.Sleep(250);
    backend_.Close();
  }
  p->writeIndex = p->readIndex = 0;
  p->handle = HandleState::None;
}

// True only when the backend took the whole count; after false, part of the bytes may already be
// out.
bool SerialChannel::WriteBytes(SerialPort* p, const uint8_t* bytes, uint16_t count) {
  if (p == nullptr || p->handle != HandleState::Open) return false;
  return backend_.Write(bytes, count) == count;
}

// Returns -1 for an empty ring, which no byte value from 0 to 255 can be mistaken for.
int SerialChannel::TakeByte(SerialPort& p) {
  if (p.readIndex == p.writeIndex) return -1;
  const uint8_t byte = p.ringBuffer[static_cast<size_t>(p.readIndex)];
  p.ringBuffer[static_cast<size_t>(p.readIndex)] = 0;
  if (++p.readIndex >= p.ringSize) p.readIndex = 0;
  return byte;
}

void SerialChannel::ClearReceiveRing(SerialPort& p) { p.writeIndex = p.readIndex = 0; }

void SerialChannel::PurgeReceive(SerialPort& p) {
  if (p.handle == HandleState::Open) backend_.PurgeReceiveAbort();
}

void SerialChannel::PollPortOnce() {
  SerialPort* p = openPort;
  if (p == nullptr) return;
  size_t n = 0;
  if (p->handle == HandleState::Open) {
    size_t want = p->readRequestSize;
    if (want > p->readBuffer.size()) want = p->readBuffer.size();
    // Never read more than the ring can hold unread: a fast link must not
    // lap the reader and overwrite bytes nobody has taken yet.
    const size_t room = RingRoom(*p);
    // Filling the last slot would make the indices equal, and a full ring would read as empty.
    if (want > room) want = room;
    if (want > 0) n = backend_.Read(p->readBuffer.data(), want);
  }
  if (n == 0) return;
  HexDumpReceived(p->readBuffer.data(), n);
  for (size_t i = 0; i < n; ++i) {
    p->ringBuffer[static_cast<size_t>(p->writeIndex)] = p->readBuffer[i];
    if (++p->writeIndex >= p->ringSize) p->writeIndex = 0;
  }
}

void SerialChannel::HexDumpReceived(const uint8_t* bytes, size_t n) {
  if (rxDumpMuted) return;
  static const char kHex[] = "0123456789ABCDEF";
  for (size_t start = 0; start < n; start += 16) {
    const size_t end = start + 16 < n ? start + 16 : n;
    std::string line = "\r\n";
    line.reserve(2 + 3 * 16);
    for (size_t i = start; i < end; ++i) {
      line += kHex[bytes[i] >> 4];
      line += kHex[bytes[i] & 15];
      line += ' ';
    }
    form_.ReceiveDump(line);
  }
}

// Polls at least once, even for 0 ms. At 10,000,000 ticks a second, 5 ms is a span of 50,000
// ticks.
void SerialChannel::PollPortFor(uint16_t ms) {
  const int64_t frequency = clock_.Frequency();
  const auto span = static_cast<int64_t>(static_cast<long double>(ms) *
                                         static_cast<long double>(frequency) * 0.001L);
  const int64_t start = clock_.Counter();
  for (;;) {
    PollPortOnce();
    // A full ring ends the cycle early so that the caller drains it.
    if (openPort != nullptr && RingRoom(*openPort) == 0) break;
    const int64_t now = clock_.Counter();
    if (start + span <= now) break;
    // Nothing to do until the next byte or the end of the span.
    SleepForInput(now, start + span);
  }
}

// The lower bound of 1 keeps SleepForInput from dividing by zero on a slow counter.
int64_t SerialChannel::TicksPerMs() {
  const int64_t ticks = clock_.Frequency() / 1000;
  return ticks > 0 ? ticks : 1;
}

void SerialChannel::SleepForInput(int64_t now, int64_t wakeTick) {
  if (wakeTick <= now) return;
  const int64_t tick = TicksPerMs();
  // Rounded up, so that a remainder below one millisecond still sleeps instead of spinning: 15,000
  // ticks at 10,000 per ms give 2 ms.
  const int64_t ms = (wakeTick - now + tick - 1) / tick;
  backend_.WaitReadable(static_cast<uint32_t>(ms < 60000 ? ms : 60000));
}

size_t SerialChannel::RingRoom(const SerialPort& p) {
  if (p.ringSize <= 0) return 0;
  // Adding the ring size keeps the difference positive after a wrap: size 8320, write 10 and read
  // 8310 give 20 used and 8299 free.
  const int32_t used = (p.writeIndex - p.readIndex + p.ringSize) % p.ringSize;
  return static_cast<size_t>(p.ringSize - 1 - used);
}

void SerialChannel::PumpMessages() { pump_.PumpMessages(); }

// Sleeps in slices so that messages and the stop flag get a turn: 500 ms becomes 200, 200 and 100,
// with a pump after each of the first two.
void SerialChannel::DelayWithPump(int32_t ms) {
  while (ms > 200) {
    if (abortRequested) return;
    clock_.Sleep(200);
    PumpMessages();
    ms -= 200;
  }
  if (ms > 0 && !abortRequested) clock_.Sleep(static_cast<uint32_t>(ms));
}

}  // namespace kelvo

namespace kelvo {

void SerialChannel::DrainBeforeCommand(SerialPort* port) {
  if (!drainBeforeNextCommand || abortRequested || port == nullptr || port != openPort) return;
  // Cleared before draining, so one request causes one drain. When an abort is under way the
  // return above keeps the request for a later command.
  drainBeforeNextCommand = false;
  DrainUntilQuiet(*port);
}

bool SerialChannel::DrainUntilQuiet(SerialPort& port) {
  if (openPort != &port) return false;
  const uint64_t rate = port.lineRate != 0 ? port.lineRate : 9600;
  // A byte takes 10 bits on the line (8N1).
  const int64_t quietMs = std::max<int64_t>(20, static_cast<int64_t>(20 * 10 * 1000 / rate));
  // At 115200 bits per second this comes to 2845 + 100 ms.
  const int64_t longestMs = static_cast<int64_t>((32768 + 8) * 10 * 1000 / rate) + 100;
  const int64_t tick = TicksPerMs();
  const int64_t start = clock_.Counter();
  int64_t lastByte = start;
  for (;;) {
    const int32_t before = port.writeIndex;
    PollPortOnce();
    const int64_t now = clock_.Counter();
    // One poll adds fewer bytes than the ring has slots, so the index cannot come round to its old
    // value and hide an arrival.
    if (port.writeIndex != before) {
      lastByte = now;
      ClearReceiveRing(port);
    }
    if (now - lastByte >= quietMs * tick) return true;
    if (now - start >= longestMs * tick || abortRequested || PortLost()) return false;
    // Wakes for whichever limit comes first, the end of the quiet time or the longest wait.
    SleepForInput(now, std::min(lastByte + quietMs * tick, start + longestMs * tick));
  }
}

}  // namespace kelvo
