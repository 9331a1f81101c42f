// The machine's monotonic clock and plain sleep; a pump for programs with no
// window.
#pragma once

#include "platform/platform.h"

namespace kelvo {

class SteadyClock : public Clock {
 public:
  int64_t Frequency() override { return 1000000000; }
  int64_t Counter() override;
  void Sleep(uint32_t ms) override;
};

class NoMessagePump : public MessagePump {
 public:
  void PumpMessages() override {}
};

}  // namespace kelvo
