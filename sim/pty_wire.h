// kelvo-sim's driver: the device on a pty linked as a COM port, on the
// steady clock, in a poll loop that runs until the device quits or a signal.
#pragma once

#include <string>

#include "sim/pty_port.h"
#include "sim/sim_device.h"

namespace kelvo::sim {

class SteadyTime : public SimTime {
 public:
  SimClock::time_point Now() const override;
};

// A pty whose slave side is linked at linkPath while it is open. Each open
// prints "<link> <pty device>" on standard output.
class PtyWire : public SimWire {
 public:
  explicit PtyWire(std::string linkPath) : linkPath_(std::move(linkPath)) {}
  bool Open() override;
  void Close() override;
  bool IsOpen() const override { return port_.IsOpen(); }
  size_t Write(const uint8_t* bytes, size_t n) override;
  long Baud() const override { return port_.Baud(); }

  int MasterFd() const { return port_.MasterFd(); }
  const std::string& LinkPath() const { return linkPath_; }

 private:
  std::string linkPath_;
  PtyPort port_;
};

// Opens the wire, starts the device and runs it until it quits or a signal
// comes. Returns the exit code.
int RunOnPty(SimDevice& device, PtyWire& wire);

}  // namespace kelvo::sim
