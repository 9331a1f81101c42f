/*
 * Erases the device's log over the serial link after the user has confirmed it. The full and quick
 * modes share one procedure that waits first for an acknowledgement and then for a completion
 * code, while the one-step mode ends at the acknowledgement. Each path checks the port, asks,
 * empties the receive ring and only then sends. After a failed wait a lost port is told apart from
 * a silent device, because the first leaves the log's state unknown.
 */
#include "transfer/log_clear.h"

#include "feedback/operation_guard.h"
#include "protocol/codes.h"

namespace kelvo {

// The link, channel and form are borrowed from the connection, so it must outlive this object.
LogClear::LogClear(Connection& connection)
    : connection_(connection),
      link_(connection.link()),
      channel_(connection.channel()),
      form_(connection.form()) {}

namespace {

// The guard's name: the caption of the button that asks for it.
const char* OperationName(ClearMode mode) {
  switch (mode) {
    case ClearMode::Full: return "Clear Data";
    case ClearMode::Quick: return "Quick Clear";
    case ClearMode::OneStep: return "Clear Log";
  }
  return "Clear Data";
}

}  // namespace

ClearResult LogClear::ClearLog(ClearMode mode) {
  // The question to the user is asked inside the guarded operation too, not before it.
  return Guarded<ClearResult>(connection_.operations(), OperationName(mode), [&] {
    if (mode == ClearMode::OneStep) return OneStepClear();
    return ClearProcedure(mode == ClearMode::Quick ? SUB_QUICK_CLEAR : SUB_CLEAR_LOG);
  });
}

ClearResult LogClear::ClearProcedure(uint8_t mode) {
  ProgressBar& gauge = form_.receiveBar;
  gauge.SetMaxValue(kClearGaugeMax);
  gauge.SetProgress(0);
  channel_.PumpMessages();
  if (channel_.openPort == nullptr) return Boxed<ClearResult>(Outcome::NoPort, "COM port access error");
  if (!form_.Ask("Clear all logged data?")) return MakeResult<ClearResult>(Outcome::Cancelled, "not confirmed");
  form_.MemoLine("Clearing log data...");
  // Emptied before the command goes out, so bytes left from earlier traffic cannot be taken for
  // its acknowledgement.
  channel_.ClearReceiveRing(*channel_.openPort);
  link_.SendCommandArg(channel_.openPort, CMD_CONFIG, mode);
  form_.MemoLine("Clearing log data...");
  if (link_.WaitForReply(channel_.openPort, RSP_ACK, kClearAckBudget) != 0) {
    if (channel_.PortLost()) return PortLostDuringClear();
    form_.MemoLine("Timeout:No ack!");
    // A late acknowledgement must not be taken by the next operation's wait.
    link_.SettleLine(channel_.openPort);
    return MakeResult<ClearResult>(Outcome::NoAnswer, "acknowledgement");
  }
  channel_.clock().Sleep(1000);
  // The completion code is the mode byte with its top bit set, which gives 0x84 for the quick
  // clear.
  const uint8_t done = static_cast<uint8_t>(mode | 0x80);
  // At most 98 waits, each adding one to the gauge, so it stops at 98 of 100 and reads full only
  // after a confirmed completion.
  for (int wait = 0; wait < kClearGaugeMax - 2; ++wait) {
    if (link_.WaitForReply(channel_.openPort, done, kClearDoneBudget) == 0) {
      gauge.SetProgress(gauge.MaxValue());
      form_.MemoLine("Log data cleared successfully");
      // The held count must follow the erase: a log download takes its point count from here and
      // would otherwise ask for records that are gone.
      connection_.deviceInfo.pointsLogged = 0;
      connection_.ShowDeviceInfo();
      return MakeResult<ClearResult>(Outcome::Done);
    }
    if (channel_.PortLost()) return PortLostDuringClear();
    gauge.SetProgress(gauge.Progress() + 1);
    channel_.PumpMessages();
    if (channel_.abortRequested) break;
  }
  gauge.SetProgress(0);
  // Tells the two ways out of the loop apart: an abort breaks out early, while a silent device
  // uses up the waits.
  if (channel_.abortRequested) {
    // The device took the command: it may be erasing still, or be done.
    form_.MemoLine(kClearInterruptedText);
    return MakeResult<ClearResult>(Outcome::Cancelled, kClearStateUnknown);
  }
  form_.MemoLine("Time out, Failed to clear data");
  return MakeResult<ClearResult>(Outcome::NoAnswer, "completion");
}

// Shared by both clear paths. It resets the gauge and reports the state as unknown, since the
// command had already been sent when the port went.
ClearResult LogClear::PortLostDuringClear() {
  form_.receiveBar.SetProgress(0);
  form_.MemoLine(kClearPortLostText);
  return MakeResult<ClearResult>(Outcome::PortLost, kClearStateUnknown);
}

ClearResult LogClear::OneStepClear() {
  if (channel_.openPort == nullptr) return Boxed<ClearResult>(Outcome::NoPort, "Com Port Error!");
  // It erases the log as the clear procedure does, so it asks as that does.
  if (!form_.Ask("Clear all logged data?")) return MakeResult<ClearResult>(Outcome::Cancelled, "not confirmed");
  channel_.ClearReceiveRing(*channel_.openPort);
  // No completion code follows in this mode, so the acknowledgement below is the only sign of
  // success.
  link_.SendCommand(channel_.openPort, CMD_CLEAR_LOG);
  if (link_.WaitForReply(channel_.openPort, RSP_ACK, kOneStepAckBudget) != 0) {
    if (channel_.PortLost()) return PortLostDuringClear();
    form_.MemoLine("Timeout:No ack!");
    link_.SettleLine(channel_.openPort);
    return MakeResult<ClearResult>(Outcome::NoAnswer, "acknowledgement");
  }
  form_.MemoLine("Log Data Cleared OK");
  return MakeResult<ClearResult>(Outcome::Done);
}

}  // namespace kelvo
