// The device's built-in self-test: send the ticked items as a 32-bit mask,
// wait for the pass mask, read the battery and show the verdict.
#pragma once

#include <cstdint>

#include "device/connection.h"
#include "device/test_items.h"

namespace kelvo {

inline constexpr uint16_t kBitAckBudget = 1500;
inline constexpr uint16_t kBitResultBudget = 65500;
inline constexpr uint16_t kBitValuesBudget = 1500;

// What the last run found, for a front end that reports it in words.
struct SelfTestRun {
  bool started = false;      // a port was open and the request went out
  bool acknowledged = false;
  bool resultReceived = false;
  uint32_t requested = 0;
  uint32_t passed = 0;
  uint16_t battery = 0;
  int verdict = VerdictIdle;
};

// The request's data bytes: the mask, little-endian.
std::array<uint8_t, 4> TestMaskBytes(uint32_t mask);

class SelfTest {
 public:
  explicit SelfTest(Connection& connection);

  void BitBtn_TestClick();
  void Button2Click();

  SelfTestRun lastRun;

 private:
  Connection& connection_;
};

}  // namespace kelvo
