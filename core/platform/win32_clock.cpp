/*
 * Wraps the performance counter, whose Counter differences divided by Frequency give seconds.
 */
#include "platform/win32_clock.h"

#include <windows.h>

namespace kelvo {

int64_t Win32Clock::Frequency() {
  LARGE_INTEGER f{};
  QueryPerformanceFrequency(&f);
  return f.QuadPart;
}

int64_t Win32Clock::Counter() {
  LARGE_INTEGER c{};
  QueryPerformanceCounter(&c);
  return c.QuadPart;
}

// Without the :: this would call itself.
void Win32Clock::Sleep(uint32_t ms) { ::Sleep(ms); }

}  // namespace kelvo
