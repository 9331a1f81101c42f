#include "cli/interrupt.h"

#include "cli/signal_handlers.h"

namespace kelvo::cli {
namespace {

// The only state a signal handler may touch.
volatile std::sig_atomic_t caughtSignal = 0;

void OnInterrupt(int signal) { caughtSignal = signal; }

}  // namespace

void InstallInterruptHandlers() { InstallSignalHandlers(&OnInterrupt); }

int InterruptSignal() { return caughtSignal; }
bool Interrupted() { return caughtSignal != 0; }
void ClearInterrupt() { caughtSignal = 0; }

void InterruptWatch::PassOn() {
  if (caughtSignal != 0 && channel_ != nullptr) channel_->abortRequested = true;
}

int64_t InterruptWatch::Counter() {
  PassOn();
  return clock_.Counter();
}

void InterruptWatch::Sleep(uint32_t ms) {
  // A sleep keeps its length (the port's settling times need it); the signal
  // takes effect at the wait that follows.
  PassOn();
  clock_.Sleep(ms);
  PassOn();
}

}  // namespace kelvo::cli
