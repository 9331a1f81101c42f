// Clearing the device's log: the clear procedure of "Clear Data" and
// "Quick Clear " (confirmation, acknowledgement, completion with the gauge as
// a counter of waits) and the one-step clear.
#pragma once

#include <cstdint>

#include "device/connection.h"
#include "feedback/operation_result.h"
#include "protocol/serial_channel.h"

namespace kelvo {

// The clear modes: "Clear Data" (SUB_CLEAR_LOG, completion RSP_CLEAR_DONE),
// "Quick Clear " (SUB_QUICK_CLEAR, completion 0x84), and the one-step clear
// (CMD_CLEAR_LOG, acknowledged alone). Each asks "Clear all logged data?"
// first and sends nothing unless the answer is Yes.
enum class ClearMode { Full, Quick, OneStep };

// How a clear ended. Done: the device reported the log cleared. NoPort;
// Cancelled: the question was not answered Yes ("not confirmed"), or an
// abort was requested;
// NoAnswer: no acknowledgement ("acknowledgement") or no completion in
// time ("completion"); PortLost: the port went away during a wait, so
// whether the device erased is not known.
struct ClearResult : OperationResult {};

class LogClear {
 public:
  explicit LogClear(Connection& connection);

  // Clears the log in the mode (one device operation).
  ClearResult ClearLog(ClearMode mode);

 private:
  // The clear procedure for a mode byte (SUB_CLEAR_LOG or SUB_QUICK_CLEAR).
  ClearResult ClearProcedure(uint8_t mode);
  ClearResult OneStepClear();
  // The port went away while the device was being waited for.
  ClearResult PortLostDuringClear();

  Connection& connection_;
  PacketLink& link_;
  SerialChannel& channel_;
  Feedback& form_;
};

inline constexpr int kClearGaugeMax = 100;
inline constexpr uint16_t kClearAckBudget = 2000;
inline constexpr uint16_t kClearDoneBudget = 1000;
inline constexpr uint16_t kOneStepAckBudget = 1500;
// The detail of a clear interrupted after the device took it.
inline constexpr const char* kClearStateUnknown = "the device's state is unknown";
inline constexpr const char* kClearInterruptedText =
    "Clear interrupted after the device took it: its log may be erased already. Connect again to "
    "see how many points it holds";
inline constexpr const char* kClearPortLostText =
    "Port lost while clearing: the device's log may or may not be erased";

}  // namespace kelvo
