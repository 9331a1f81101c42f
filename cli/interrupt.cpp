#include "cli/interrupt.h"

#include <signal.h>

namespace kelvo::cli {
namespace {

// The only state a signal handler may touch.
volatile std::sig_atomic_t caughtSignal = 0;

void OnInterrupt(int signal) { caughtSignal = signal; }

}  // namespace

void InstallInterruptHandlers() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a question waiting for the terminal returns (and is
  // answered No) instead of waiting on.
  action.sa_flags = SA_RESETHAND;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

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
