// The high-resolution performance counter and the plain Win32 sleep.
#pragma once

#include "platform/platform.h"

namespace kelvo {

class Win32Clock : public Clock {
 public:
  int64_t Frequency() override;
  int64_t Counter() override;
  void Sleep(uint32_t ms) override;
};

}  // namespace kelvo
