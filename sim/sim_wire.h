// What the simulated device needs of the world around it: its end of the
// wire to the PC and the time. kelvo-sim gives it a pty and the steady clock;
// a test gives it an in-memory wire and the test's manual clock, so that the
// same device, modules and faults run either way.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace kelvo::sim {

// The device's time. It has no now() of its own: the time is whatever the
// device's SimTime says, so time points of the pty and of a test never mix.
struct SimClock {
  using rep = int64_t;
  using period = std::nano;
  using duration = std::chrono::nanoseconds;
  using time_point = std::chrono::time_point<SimClock>;
  static constexpr bool is_steady = true;
};

class SimTime {
 public:
  virtual ~SimTime() = default;
  virtual SimClock::time_point Now() const = 0;
};

// The device's end of the serial line.
class SimWire {
 public:
  virtual ~SimWire() = default;
  // The port appears (at start, or again after a re-enumeration); false when
  // it cannot be made.
  virtual bool Open() = 0;
  // The port vanishes: the PC's open handle is hung up and what it has not
  // read yet is lost.
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;
  // Bytes toward the PC; how many the wire took now (0 when it is full).
  virtual size_t Write(const uint8_t* bytes, size_t n) = 0;
  // The line rate the PC last set on its port, in bits per second.
  virtual long Baud() const = 0;
};

}  // namespace kelvo::sim
