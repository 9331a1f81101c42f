// Clearing the device's log: the clear procedure of "Clear Data" and
// "Quick Clear " (confirmation, acknowledgement, completion with the gauge as
// a counter of waits) and the one-step clear.
#pragma once

#include <cstdint>

#include "device/connection.h"
#include "link/serial_channel.h"

namespace kelvo {

enum class ClearOutcome { NotRun, Refused, NoPort, Cancelled, NoAck, TimedOut, Cleared };

class LogClear {
 public:
  LogClear(Connection& connection, OperationGuard& operations);

  // "Clear Data": mode SUB_CLEAR_LOG, completion RSP_CLEAR_DONE.
  void Button_clearlogClick();
  // "Quick Clear ": mode SUB_QUICK_CLEAR, completion 0x84.
  void Button_QuickClearClick();
  // The one-step clear (CMD_CLEAR_LOG, acknowledged alone).
  void Button_Clear_LogClick();

  // The clear procedure for a mode byte; the buttons wrap it.
  ClearOutcome ClearProcedure(uint8_t mode);

  ClearOutcome lastOutcome = ClearOutcome::NotRun;

 private:
  void RunButton(const char* button, const char* operation, uint8_t mode);

  Connection& connection_;
  PacketLink& link_;
  SerialChannel& channel_;
  Form& form_;
  OperationGuard& operations_;
};

inline constexpr int kClearGaugeMax = 100;
inline constexpr uint16_t kClearAckBudget = 2000;
inline constexpr uint16_t kClearDoneBudget = 1000;
inline constexpr uint16_t kOneStepAckBudget = 1500;

}  // namespace kelvo
