// The byte channel to the device: one serial port, its receive ring, and the
// two waiting primitives (a timed poll of the port and a sleep that pumps the
// front end's messages). Everything runs on the thread of the operation (the
// window's device worker, the command line's main thread); only the stop
// flag and the dump's mute are set from another.
#pragma once

#include <atomic>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "feedback/feedback.h"
#include "feedback/operation_result.h"
#include "platform/platform.h"

namespace kelvo {

enum class HandleState { None, Invalid, Open };

struct SerialPort {
  int32_t writeIndex = 0;
  int32_t readIndex = 0;
  std::vector<uint8_t> ringBuffer;
  int32_t ringSize = 0;
  std::vector<uint8_t> readBuffer;
  uint32_t readBufferSize = 0;
  HandleState handle = HandleState::None;
  CommTimeouts savedTimeouts;
  CommTimeouts linkTimeouts;
  uint16_t readRequestSize = 0;
  // The line rate in bits per second the port was opened with (0: unknown).
  uint32_t lineRate = 0;
  // The name it was opened by ("COM5", or a device path).
  std::string name;
};

inline constexpr int32_t kRingSize = 8320;
inline constexpr uint32_t kReadBufferSize = 8320;

// The working timeouts: a read gives up 1 ms after it began or after 2 ms
// between bytes; a write of n bytes gives up after 10 + n ms.
inline constexpr CommTimeouts kLinkTimeouts{2, 0, 1, 1, 10};

class SerialChannel {
 public:
  SerialChannel(SerialBackend& backend, Clock& clock, MessagePump& pump, Feedback& form);

  SerialPort* OpenSerialPort(const std::string& name, const std::string& mode, SerialPort& port,
                             int32_t ringSize, uint32_t readBufferSize);
  void CloseSerialPort(SerialPort* port);
  bool WriteBytes(SerialPort* port, const uint8_t* bytes, uint16_t count);
  int TakeByte(SerialPort& port);
  void ClearReceiveRing(SerialPort& port);
  void PurgeReceive(SerialPort& port);
  void PollPortOnce();
  void HexDumpReceived(const uint8_t* bytes, size_t n);
  void PollPortFor(uint16_t ms);
  void PumpMessages();
  // Counter ticks in one millisecond (at least 1).
  int64_t TicksPerMs();
  // Sleeps in the port until a byte may be read or the counter reaches
  // wakeTick (now is the counter as last read). Reads nothing itself.
  void SleepForInput(int64_t now, int64_t wakeTick);

  void DelayWithPump(int32_t ms);
  // Reads and drops what the device still sends until the line has been
  // quiet for a while (20 byte times at the port's rate, at least 20 ms), or
  // until the time a whole reply of the largest block takes on the wire has
  // passed: a device that was cut off in the middle of a reply (a Ctrl-C, a
  // program that ended) sends the rest of it first, and a command written
  // meanwhile would go unanswered. True when the line was quiet.
  bool DrainUntilQuiet(SerialPort& port);
  // Set when an operation was stopped while the device may still be sending
  // (a Cancel in the middle of a block): the next command first drains the
  // line (DrainBeforeCommand).
  bool drainBeforeNextCommand = false;
  // Before a command is written: the pending drain, when one is due and no
  // abort is under way.
  void DrainBeforeCommand(SerialPort* port);
  // True when the open port has gone away (the device was unplugged or hung
  // up): nothing more can come, and waits end at once.
  bool PortLost() const {
    return openPort != nullptr && openPort->handle == HandleState::Open && backend_.Lost();
  }
  // Bytes the ring can still take before the writer would lap the reader.
  static size_t RingRoom(const SerialPort& port);

  // The port in use, or nullptr.
  SerialPort* openPort = nullptr;
  // Set from the window's thread while the worker dumps.
  std::atomic<bool> rxDumpMuted{false};
  // The one port object of the program.
  SerialPort port;

  // The stop flag: set when the operation is to stop (Cancel, the window
  // closing, Ctrl-C), from any thread. Every wait ends at once, so that the
  // operation in progress winds down.
  std::atomic<bool> abortRequested{false};

  Clock& clock() { return clock_; }
  Feedback& form() { return form_; }

 private:
  SerialBackend& backend_;
  Clock& clock_;
  MessagePump& pump_;
  Feedback& form_;
};

}  // namespace kelvo
