// Ctrl-C (SIGINT) and SIGTERM in `kelvo`: the running device operation ends
// at its next wait, as closing the window makes it do, and the normal close
// path releases the port and restores its settings.
//
// The signal handler only records the signal in a sig_atomic_t. The channel
// reads the clock on every poll cycle of every wait, so the clock the command
// line hands to the core passes a recorded signal on to
// SerialChannel::abortRequested there; its sleeps and the pump do the same.
// (The pump alone would not do: a wait pumps only every 200 poll cycles, and
// a block reply that comes sooner would let a download run to its end.)
#pragma once

#include <csignal>

#include "platform/platform.h"
#include "protocol/serial_channel.h"

namespace kelvo::cli {

// The exit status of a run that Ctrl-C ended; a run that a signal ended
// exits 128 plus its number (SIGTERM: 143).
inline constexpr int kExitInterrupted = 130;
inline constexpr int ExitForSignal(int signal) { return 128 + signal; }

// Catches SIGINT and SIGTERM once; a second one has its default effect, so a
// run that does not wind down can still be stopped.
void InstallInterruptHandlers();
// The signal caught, or 0.
int InterruptSignal();
bool Interrupted();
// Forgets a caught signal (tests).
void ClearInterrupt();

// The clock and pump `kelvo` hands to the core: `clock` with the check above.
class InterruptWatch : public Clock, public MessagePump {
 public:
  explicit InterruptWatch(Clock& clock) : clock_(clock) {}

  // The channel whose waits a signal ends; none until the session exists.
  void Watch(SerialChannel* channel) { channel_ = channel; }

  int64_t Frequency() override { return clock_.Frequency(); }
  int64_t Counter() override;
  void Sleep(uint32_t ms) override;
  void PumpMessages() override { PassOn(); }

 private:
  void PassOn();

  Clock& clock_;
  SerialChannel* channel_ = nullptr;
};

}  // namespace kelvo::cli
