// The device's built-in self-test: send the ticked items as a 32-bit mask,
// wait for the pass mask, read the battery and show the verdict.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "device/connection.h"
#include "device/test_items.h"

namespace kelvo {

inline constexpr uint16_t kBitAckBudget = 1500;
inline constexpr uint16_t kBitResultBudget = 65500;
inline constexpr uint16_t kBitValuesBudget = 1500;
// What the battery field shows when the device gave no reading.
inline constexpr const char* kBatteryNotMeasured = "not measured";

// A set bit asks for one test item (TestItemBits).
using TestMask = uint32_t;

// The test bit of the "Battery" item.
inline constexpr uint32_t kBatteryItemBit = TestItemBits[6];

// What a run found. Done: every requested item passed, and the battery, when
// asked for, was read; Failed: some did not (detail: their captions), or the
// battery was asked for and its reading did not come (detail: "battery not
// measured"); NoPort: no connection; NoAnswer: the request
// ("acknowledgement") or the result ("result") was not answered.
struct SelfTestResult : OperationResult {
  bool started = false;      // a port was open and the request went out
  bool acknowledged = false;
  bool resultReceived = false;
  TestMask requested = 0;
  TestMask passed = 0;
  // The battery reading; none when the device did not give one ("not
  // measured"), and then a run that asked for the battery does not pass.
  std::optional<uint16_t> battery;
  int verdict = VerdictIdle;
  // Whether the item's bit was asked for and passed; false for an item
  // without a test bit.
  bool ItemPassed(const TestItem& item) const;
};

// A battery reading asked for on its own. Done: `battery` holds it; NoPort:
// no connection; NoAnswer: no reading came (or one without its two bytes).
struct BatteryResult : OperationResult {
  std::optional<uint16_t> battery;
};

// The request's data bytes: the mask, little-endian.
std::array<uint8_t, 4> TestMaskBytes(uint32_t mask);

// What the window shows of a run while it goes on, told at each step; each
// part may be left empty (the command line shows none of it).
struct SelfTestDisplay {
  std::function<void(int verdict)> verdict;  // the verdict picture (Verdict)
  std::function<void(bool running)> running;  // the run started or ended
  std::function<void(TestMask mask)> asked;    // the request goes out
  // The battery reading; none when it did not come.
  std::function<void(std::optional<uint16_t> battery)> battery;
  // The items of `requested` passed as `passed` says.
  std::function<void(TestMask requested, TestMask passed)> results;
};

class SelfTest {
 public:
  explicit SelfTest(Connection& connection);

  SelfTestDisplay display;

  // Runs the items of the mask (one device operation) and shows the
  // verdict picture, the battery and the item colours.
  SelfTestResult RunSelfTest(TestMask mask);

  // Reads the battery (CMD_BIT_VALUES, the self-test's own query) without a
  // test run (one device operation) and shows it as a run does.
  BatteryResult ReadBattery();

 private:
  SelfTestResult RunSteps(TestMask mask);
  BatteryResult ReadBatterySteps();

  Connection& connection_;
};

}  // namespace kelvo
