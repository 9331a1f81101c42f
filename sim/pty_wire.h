// kelvo-sim's driver: each unit's device on a pty of its own, made
// reachable at its place (a COM link, or a node of a USB tree), on the
// steady clock, all in one poll loop that runs until every unit has quit
// or a signal comes.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sim/pty_port.h"
#include "sim/sim_device.h"

namespace kelvo::sim {

class SteadyTime : public SimTime {
 public:
  SimClock::time_point Now() const override;
};

// Where a pty's slave side is made reachable while the port is there.
class PortPlace {
 public:
  virtual ~PortPlace() = default;
  // Makes the slave reachable; the path it is reachable at, or empty when
  // that cannot be made.
  virtual std::string Attach(const std::string& slavePath) = 0;
  virtual void Detach() = 0;
  // Where the port is made, for a message.
  virtual std::string Where() const = 0;
};

// A symlink at a fixed path: COM<n> in the COM map folder, or --link.
class LinkPlace : public PortPlace {
 public:
  explicit LinkPlace(std::string linkPath) : linkPath_(std::move(linkPath)) {}
  std::string Attach(const std::string& slavePath) override;
  void Detach() override;
  std::string Where() const override { return linkPath_; }

 private:
  std::string linkPath_;
  bool linked_ = false;
};

// A pty reachable at its place while it is open. Each open prints
// "<place> <pty device>" on standard output.
class PtyWire : public SimWire {
 public:
  explicit PtyWire(std::unique_ptr<PortPlace> place) : place_(std::move(place)) {}
  ~PtyWire() override;
  bool Open() override;
  void Close() override;
  bool IsOpen() const override { return port_.IsOpen(); }
  size_t Write(const uint8_t* bytes, size_t n) override;
  long Baud() const override { return port_.Baud(); }

  int MasterFd() const { return port_.MasterFd(); }
  std::string Where() const { return place_->Where(); }

 private:
  std::unique_ptr<PortPlace> place_;
  PtyPort port_;
};

struct PtyUnit {
  SimDevice* device;
  PtyWire* wire;
};

// Opens the units' wires in order, starts their devices and runs them until
// each has quit or a signal comes. Returns the exit code: the first unit's
// that is not 0, else 0.
int RunOnPty(const std::vector<PtyUnit>& units);

}  // namespace kelvo::sim
