/*
 * Reads the steady clock in nanoseconds, matching Frequency's 1000000000 ticks per second, and
 * sleeps the calling thread.
 */
#include "platform/system_clock.h"

#include <chrono>
#include <thread>

namespace kelvo {

int64_t SteadyClock::Counter() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void SteadyClock::Sleep(uint32_t ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace kelvo
