// What the core needs of the machine it runs on. Each front end (window,
// command line, tests) hands the core one implementation of each.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kelvo {

// A high-resolution counter and a plain sleep that does not pump messages.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual int64_t Frequency() = 0;  // ticks per second
  virtual int64_t Counter() = 0;
  virtual void Sleep(uint32_t ms) = 0;
};

// Dispatches every window message that is waiting, then returns. Event
// handlers (clicks, timer ticks, painting) run inside this call.
class MessagePump {
 public:
  virtual ~MessagePump() = default;
  virtual void PumpMessages() = 0;
};

// The five serial timeouts, in milliseconds, in the platform's order.
struct CommTimeouts {
  uint32_t readIntervalTimeout = 0;
  uint32_t readTotalTimeoutMultiplier = 0;
  uint32_t readTotalTimeoutConstant = 0;
  uint32_t writeTotalTimeoutMultiplier = 0;
  uint32_t writeTotalTimeoutConstant = 0;
  bool operator==(const CommTimeouts&) const = default;
};

// The step of opening a port that failed: finding its device, opening it,
// taking it for this program alone, or setting the line rate.
enum class OpenStep { None, Resolve, Open, Lock, SetRate };

// One open serial device. Read and Write honour the timeouts last set:
// a read returns when the count has arrived, when the interval passes between
// two bytes, or when the total time has passed, and may deliver 0 bytes.
class SerialBackend {
 public:
  virtual ~SerialBackend() = default;
  // Opens the port by its name ("COM5"); false when it cannot be opened.
  virtual bool Open(const std::string& portName) = 0;
  virtual void Close() = 0;
  virtual CommTimeouts GetTimeouts() = 0;
  virtual void SetTimeouts(const CommTimeouts& timeouts) = 0;
  // Line settings from a mode string such as "460800,N,8,1"; no flow control.
  virtual void SetLineSettings(const std::string& mode) = 0;
  // Bytes read (0 on any failure).
  virtual size_t Read(uint8_t* buffer, size_t count) = 0;
  // Bytes written.
  virtual size_t Write(const uint8_t* bytes, size_t count) = 0;
  // Abort any read in progress; bytes already queued stay.
  virtual void PurgeReceiveAbort() = 0;
  // Blocks until a byte can be read, the port fails, or timeoutMs have
  // passed; true unless the time ran out with nothing to read. A port that
  // is already lost sleeps the whole time. Lets a wait
  // sleep between reads instead of reading in a tight loop. This default
  // returns at once, so the caller goes on reading as fast as Read's own
  // timeouts allow.
  virtual bool WaitReadable(uint32_t timeoutMs) {
    (void)timeoutMs;
    return true;
  }
  // Why the last Open failed, in words for the user ("in use by another
  // program"); empty when it succeeded or the backend does not tell.
  virtual std::string OpenFailure() const { return {}; }
  // The system's error number of that failure (0 when none or not known) and
  // the step it happened at. A rate the port refuses shows as SetRate after
  // SetLineSettings, though Open itself succeeded.
  virtual int OpenErrno() const { return 0; }
  virtual OpenStep FailedStep() const { return OpenStep::None; }
  // True once the open port has gone away (unplugged, hung up, failed):
  // nothing more will come from it, so a wait for an answer can end at once.
  virtual bool Lost() const { return false; }
};

// Starts other programs (GPSBabel) from an argument list, never a shell.
// Stopped: ended by us because the run was asked to stop.
struct ProgramOutcome {
  enum class Status { NotFound, FailedToStart, TimedOut, Crashed, Exited, Stopped };
  Status status = Status::FailedToStart;
  int exitCode = -1;
  std::string errorOutput;  // what the program wrote to its error stream
};

// A program started by ProgramRunner::Start. Destroying it before Wait
// stops the program (if it still runs) and waits for its end.
class StartedProgram {
 public:
  virtual ~StartedProgram() = default;
  // Waits for the program's end, pumping messages, at most timeoutMs
  // milliseconds counted from its start. Once `stop` is set (a pump may set
  // it: Cancel, Ctrl-C) the program is ended and waited for: Stopped.
  virtual ProgramOutcome Wait(int timeoutMs, MessagePump& pump, const std::atomic<bool>& stop) = 0;
};

class ProgramRunner {
 public:
  virtual ~ProgramRunner() = default;
  // Runs program with args and waits for it, pumping messages, at most
  // timeoutMs milliseconds, and ends it once `stop` is set (as Wait does).
  virtual ProgramOutcome Run(const std::string& program, const std::vector<std::string>& args,
                             int timeoutMs, MessagePump& pump, const std::atomic<bool>& stop) = 0;
  // Starts program with args without waiting for it, so that several can run
  // at once. This default only remembers the call: the program runs inside
  // Wait, one after the other, and not at all when it is dropped unwaited.
  virtual std::unique_ptr<StartedProgram> Start(const std::string& program,
                                                const std::vector<std::string>& args);
};

// Hands a URL or a document to the desktop (browser, Google Earth, ...).
class DesktopOpener {
 public:
  virtual ~DesktopOpener() = default;
  virtual bool OpenUrl(const std::string& url) = 0;
  virtual bool OpenFile(const std::string& path) = 0;
};

}  // namespace kelvo
