/*
 * Asks the device to erase its log and turns the replies into a ClearOutcome. The two mode-driven
 * buttons pass through RunButton, which holds the operation scope around ClearProcedure; that
 * waits first for an acknowledgement and then for a completion code derived from the mode. The
 * one-step clear finishes at the acknowledgement. The button handlers leave their result in
 * lastOutcome, while a direct call to ClearProcedure only returns it.
 */
#include "transfer/log_clear.h"

#include "link/codes.h"

namespace kelvo {

LogClear::LogClear(Connection& connection, OperationGuard& operations)
    : connection_(connection),
      link_(connection.link()),
      channel_(connection.channel()),
      form_(connection.form()),
      operations_(operations) {}

void LogClear::Button_clearlogClick() { RunButton("Button_clearlog", "Clear Data", SUB_CLEAR_LOG); }

void LogClear::Button_QuickClearClick() {
  RunButton("Button_QuickClear", "Quick Clear", SUB_QUICK_CLEAR);
}

void LogClear::RunButton(const char* button, const char* operation, uint8_t mode) {
  OperationScope scope(operations_, form_, operation);
  if (!scope) {
    lastOutcome = ClearOutcome::Refused;
    return;
  }
  form_.SetEnabled(button, false);
  lastOutcome = ClearProcedure(mode);
  // ClearProcedure sets the hourglass and returns by several paths without undoing it, so the
  // cursor is restored here for all of them.
  form_.SetCursor(CursorShape::Arrow);
  form_.SetEnabled(button, true);
}

ClearOutcome LogClear::ClearProcedure(uint8_t mode) {
  Gauge& gauge = form_.CGauge_uart;
  gauge.SetMaxValue(kClearGaugeMax);
  gauge.SetProgress(0);
  channel_.PumpMessages();
  if (channel_.openPort == nullptr) {
    form_.MessageBox("COM port access error");
    return ClearOutcome::NoPort;
  }
  if (!form_.AskYesNo("Clear all logged data?")) return ClearOutcome::Cancelled;
  form_.MemoLine("Clearing log data...");
  form_.SetCursor(CursorShape::Hourglass);
  // Emptied before the command goes out, so that bytes already received cannot pass for its
  // acknowledgement.
  channel_.ClearReceiveRing(*channel_.openPort);
  link_.SendCommandArg(channel_.openPort, CMD_CONFIG, mode);
  form_.MemoLine("Clearing log data...");
  if (link_.WaitForReply(channel_.openPort, RSP_ACK, kClearAckBudget) != 0) {
    form_.MemoLine("Timeout:No ack!");
    // A late acknowledgement must not be taken by the next operation's wait.
    link_.SettleLine(channel_.openPort);
    return ClearOutcome::NoAck;
  }
  channel_.clock().Sleep(1000);
  // The completion code is the mode with its top bit set: a mode of 0x04 is answered by 0x84.
  const uint8_t done = static_cast<uint8_t>(mode | 0x80);
  // At most 98 waits (100 - 2). Each miss moves the gauge by one, so it stops short of its end
  // unless the completion fills it. An abort leaves the loop early and also returns TimedOut.
  for (int wait = 0; wait < kClearGaugeMax - 2; ++wait) {
    if (link_.WaitForReply(channel_.openPort, done, kClearDoneBudget) == 0) {
      gauge.SetProgress(gauge.MaxValue());
      form_.MemoLine("Log data cleared successfully");
      // The local count has to follow the device, or a later log download would still ask for the
      // erased points.
      connection_.deviceInfo.pointsLogged = 0;
      connection_.ShowDeviceInfo();
      return ClearOutcome::Cleared;
    }
    gauge.SetProgress(gauge.Progress() + 1);
    channel_.PumpMessages();
    if (channel_.abortRequested) break;
  }
  gauge.SetProgress(0);
  form_.MemoLine("Time out, Failed to clear data");
  return ClearOutcome::TimedOut;
}

void LogClear::Button_Clear_LogClick() {
  OperationScope scope(operations_, form_, "Clear Log");
  if (!scope) {
    lastOutcome = ClearOutcome::Refused;
    return;
  }
  if (channel_.openPort == nullptr) {
    form_.MessageBox("Com Port Error!");
    lastOutcome = ClearOutcome::NoPort;
    return;
  }
  channel_.ClearReceiveRing(*channel_.openPort);
  link_.SendCommand(channel_.openPort, CMD_CLEAR_LOG);
  if (link_.WaitForReply(channel_.openPort, RSP_ACK, kOneStepAckBudget) != 0) {
    form_.MemoLine("Timeout:No ack!");
    link_.SettleLine(channel_.openPort);
    lastOutcome = ClearOutcome::NoAck;
  } else {
    form_.MemoLine("Log Data Cleared OK");
    lastOutcome = ClearOutcome::Cleared;
  }
}

}  // namespace kelvo
