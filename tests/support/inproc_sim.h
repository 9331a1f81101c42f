// kelvo-sim's device (the same model, modules and fault plan) inside the test
// process: behind a SerialBackend that the core opens like a port, on the
// test's manual clock. Time moves only when the core waits (a read's
// timeout, a sleep, the counter's step); the device runs its timers and
// sends at the moments they come due on that clock, so the real programs'
// fixed waits cost no wall time here.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "fake_platform.h"
#include "platform/platform.h"
#include "sim/sim_device.h"

namespace kelvo::test {

class InProcessSim;

// The device's end of the in-memory wire: what it sent that the PC has not
// read yet. Each time the port appears it is a new one (a new generation).
class InProcessWire : public sim::SimWire {
 public:
  bool Open() override;
  void Close() override;
  bool IsOpen() const override { return open_; }
  size_t Write(const uint8_t* bytes, size_t n) override;
  long Baud() const override { return open_ ? baud_ : 0; }

  std::deque<uint8_t> toPc;
  long baud_ = 9600;  // a new port starts raw at 9600 bps, as the pty does
  int generation = 0;

 private:
  bool open_ = false;
};

// The port as the core sees it. It behaves as PosixSerialBackend does on the
// pty of kelvo-sim:
// - Open succeeds only under the sim's port name and while the device's port
//   exists (not while it is re-enumerating or after it hung up);
// - a read returns when the count has arrived, when the interval has passed
//   since the last byte, or when the total time has passed;
// - when the port goes away under an open handle, what was not read is
//   lost, reads deliver nothing once their total time has passed, and the
//   first write delivers nothing and marks the port lost; a lost port's
//   reads take their total time (at least 1 ms) and deliver nothing.
// Waiting moves the manual clock instead of the wall clock.
class InProcessSerial : public SerialBackend {
 public:
  explicit InProcessSerial(InProcessSim& sim) : sim_(sim) {}

  bool Open(const std::string& portName) override;
  void Close() override;
  CommTimeouts GetTimeouts() override { return timeouts_; }
  void SetTimeouts(const CommTimeouts& timeouts) override { timeouts_ = timeouts; }
  void SetLineSettings(const std::string& mode) override;
  size_t Read(uint8_t* buffer, size_t count) override;
  size_t Write(const uint8_t* bytes, size_t count) override;
  void PurgeReceiveAbort() override {}

  bool IsOpen() const { return open_; }
  bool Lost() const { return lost_; }
  int opens = 0;            // Open calls
  int successfulOpens = 0;  // of them, those that opened

 private:
  // The device's port is no longer the one this handle opened.
  bool Gone() const;
  size_t Take(uint8_t* buffer, size_t count);

  InProcessSim& sim_;
  bool open_ = false;
  bool lost_ = false;
  int generation_ = 0;
  long baudAtOpen_ = 0;
  CommTimeouts timeouts_{};
};

class InProcessSim {
 public:
  // args as kelvo-sim takes them, e.g. {"--points", "1000", "--fault",
  // "drop@04:2"} (the pty options --com and --link excepted); the device
  // answers on the port named portName.
  explicit InProcessSim(const std::vector<std::string>& args, std::string portName = "COM3");
  InProcessSim(const InProcessSim&) = delete;
  InProcessSim& operator=(const InProcessSim&) = delete;

  // False when the options were refused; error() tells why.
  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  const std::string& portName() const { return portName_; }

  // Hand both to the core's SerialChannel.
  ManualClock clock;
  InProcessSerial serial{*this};

  sim::SimDevice& device() { return device_; }
  InProcessWire& wire() { return wire_; }
  // Every line --trace would write: the received packets in hex, and the
  // device's remarks ("# hang-up", "# boot: NAK block 3", ...).
  std::vector<std::string> trace;
  // The received packets among them (hex lines) whose command code is `code`.
  std::vector<std::string> Requests(uint8_t code) const;

  // The device has ended (hung up for good).
  bool Finished() const { return device_.Finished(); }
  int ExitCode() const { return device_.ExitCode(); }

  // Runs the device's timers and output up to the clock's time, each at the
  // moment it is due.
  void CatchUp();
  // Moves the clock to `ticks` (never back) and catches up.
  void AdvanceTo(int64_t ticks);
  // The clock tick of a device time point, and back.
  int64_t TicksOf(sim::SimClock::time_point t);
  sim::SimClock::time_point TimeOf(int64_t ticks);

 private:
  class Time : public sim::SimTime {
   public:
    sim::SimClock::time_point Now() const override { return now; }
    sim::SimClock::time_point now{};
  };

  std::string portName_;
  std::string error_;
  sim::Options options_;
  Time time_;
  InProcessWire wire_;
  sim::SimDevice device_;
};

}  // namespace kelvo::test
