/*
 * Takes a serial link from a closed port to an identified device and back. Connect runs
 * ConnectSteps under the operation guard: it opens the port, drains old input, switches the mode
 * and, except for a firmware update, has IdentifyDevice sync and read the configuration into
 * deviceInfo. Once the port is open, a failure or abort on that way ends in CloseLink, which acts
 * only while connected is 1. The display callbacks are optional, so each is tested before it is
 * called.
 */
#include "device/connection.h"

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "device/device_text.h"
#include "device/late_reply.h"
#include "feedback/operation_guard.h"
#include "protocol/codes.h"
#include "protocol/little_endian.h"
#include "platform/platform_factory.h"

namespace kelvo {
namespace {

// A zero-terminated text of the reply starting at `offset` of its data: up to
// the first zero byte, never beyond the data received, at most `limit`
// characters (what does not fit the field is dropped).
std::string ReplyText(const PacketLink& link, size_t offset, size_t limit) {
  const size_t dataLength = ReplyDataLength(link);
  std::string text;
  const uint8_t* data = link.ReplyData();
  // An offset at or beyond the end of the data gives an empty text, since the loop never starts.
  for (size_t i = offset; i < dataLength && text.size() < limit; ++i) {
    if (data[i] == 0) break;
    text.push_back(static_cast<char>(data[i]));
  }
  return text;
}

// Points, capacity and serial number: the bytes before the user name.
constexpr size_t kLoggerStatusNumbers = 12;

// Rate, no parity, eight data bits, one stop bit: "460800,N,8,1" for the default rate.
std::string ModeString(uint32_t rate) { return std::to_string(rate) + ",N,8,1"; }

std::tm LocalNow() {
  return LocalTime(std::time(nullptr));
}

}  // namespace

Connection::Connection(PacketLink& link, Feedback& form) : link_(link), form_(form) {}

// Points operations_ at the caller's guard instead of the connection's own, so that guard must
// outlive this object.
Connection::Connection(PacketLink& link, Feedback& form, OperationGuard& operations)
    : link_(link), form_(form), operations_(&operations) {}

std::string DateText(bool withSeparators) {
  const std::tm t = LocalNow();
  char text[32];
  std::snprintf(text, sizeof text, withSeparators ? "%04d-%02d-%02d" : "%04d%02d%02d",
                t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
  return text;
}

std::string TimeText(bool withSeparators) {
  const std::tm t = LocalNow();
  char text[32];
  std::snprintf(text, sizeof text, withSeparators ? "%02d:%02d:%02d" : "%02d%02d%02d", t.tm_hour,
                t.tm_min, t.tm_sec);
  return text;
}

uint8_t PortNumberOfText(const std::string& text) {
  // The first three characters are skipped without being compared. For "COM  5" the scan starts at
  // index 3, passes two blanks and reads 5; "COM" alone gives 0.
  if (text.size() <= 3) return 0;
  size_t i = 3;
  while (i < text.size() && text[i] == ' ') ++i;
  uint32_t number = 0;
  bool any = false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    any = true;
    // The mask keeps the next multiplication by ten within 32 bits however many digits follow. It
    // does not alter the low eight bits, which are what the function returns.
    number = (number * 10 + static_cast<uint32_t>(text[i] - '0')) & 0xFFFFFFu;
  }
  return any ? static_cast<uint8_t>(number & 0xFF) : 0;
}

std::string PortNameOf(uint8_t port, const std::string& device) {
  return device.empty() ? "COM" + std::to_string(port) : device;
}

// Replaces only the channel's open port: connected, operationMode and the display stay as they
// are, and the caller has to test openPort for nullptr afterwards.
void Connection::ReopenPort(const PortSelection& selection) {
  SerialChannel& ch = channel();
  const uint8_t baudIndex =
      selection.baudIndex < BaudRateTable.size() ? selection.baudIndex : kDefaultBaudIndex;
  ch.openPort = ch.OpenSerialPort(PortNameOf(selection.port, selection.device),
                                  ModeString(BaudRateAt(baudIndex)), ch.port, kRingSize,
                                  kReadBufferSize);
}

ConnectResult Connection::Connect(const ConnectRequest& request) {
  return Guarded<ConnectResult>(operations(), "Connect", [&] { return ConnectSteps(request); });
}

OperationResult Connection::Disconnect() {
  return Guarded<OperationResult>(operations(), "Disconnect", [&] { return DisconnectSteps(); });
}

ConnectResult Connection::ConnectSteps(const ConnectRequest& request) {
  if (connected != 0) return MakeResult<ConnectResult>(Outcome::Refused, "connected already");
  SerialChannel& ch = channel();
  // Set before the port is opened because CloseLink and SetPagesEnabled read it later; it keeps
  // the new value even when the connect fails.
  operationMode = request.mode;
  const uint8_t baudIndex =
      request.baudIndex < BaudRateTable.size() ? request.baudIndex : kDefaultBaudIndex;
  const std::string name = PortNameOf(request.port, request.device);
  ch.openPort = ch.OpenSerialPort(name, ModeString(BaudRateAt(baudIndex)), ch.port, kRingSize,
                                  kReadBufferSize);
  // Here connected is still 0 and no port is open, so there is nothing for CloseLink to undo.
  if (ch.openPort == nullptr) {
    ShowOpenFailure();
    return MakeResult<ConnectResult>(Outcome::NoPort, name);
  }
  if (display.connecting) display.connecting();
  ch.DelayWithPump(100);
  // What a device still sends of a reply it was cut off in must not meet
  // the first command.
  ch.DrainUntilQuiet(*ch.openPort);
  // Set before the device has answered anything, because CloseLink returns at once unless this is
  // 1. Set later, a failed mode switch or sync would leave the port open.
  connected = 1;
  switch (request.mode) {
    case OperationMode::DataLink:
      if (!EnterDataLinkMode()) {
        // An aborted wait returns like an unanswered one, so the flag is tested first; otherwise a
        // cancelled connect would be reported as a missing device.
        if (ch.abortRequested) return ConnectStopped("link mode");
        ShowOpenFailure();
        return ConnectFailed(MakeResult<ConnectResult>(Outcome::NoAnswer, "link mode"), false, {});
      }
      break;
    case OperationMode::FirmwareUpdate:
      // The only mode that returns from inside the switch: after the reboot the port is closed and
      // there is no device left to identify.
      return SwitchToFirmwareUpdate(name);
    case OperationMode::Test:
      EnterTestMode();
      break;
  }
  return IdentifyDevice(request.port, baudIndex);
}

bool Connection::EnterDataLinkMode() {
  SerialChannel& ch = channel();
  link_.SendCommand(ch.openPort, CMD_LINK_MODE);
  if (link_.WaitForReply(ch.openPort, RSP_ACK, 1500) != 0) {
    // A wait cut short by an abort is no failure of the device.
    if (!ch.abortRequested) form_.MemoLine("USB-MTN Failed !");
    return false;
  }
  form_.MemoLine("Device in MTN mode");
  // The sync that IdentifyDevice sends next goes out only after this pause following the mode
  // switch.
  ch.clock().Sleep(1500);
  return true;
}

ConnectResult Connection::SwitchToFirmwareUpdate(const std::string& portName) {
  SerialChannel& ch = channel();
  link_.SendCommand(ch.openPort, CMD_REBOOT);
  if (link_.WaitForReply(ch.openPort, RSP_ACK, 2500) != 0) {
    if (ch.abortRequested) return ConnectStopped("reboot");
    form_.MemoLine("USB-FW switch failed  !");
    ShowOpenFailure();
    return ConnectFailed(MakeResult<ConnectResult>(Outcome::NoAnswer, "reboot"), false, {});
  }
  // The port has to be free before the notice appears, because the notice tells the user to start
  // another program on it.
  ch.CloseSerialPort(ch.openPort);
  form_.MemoLine("USB-FW UPdate on,run hypterminal now...");
  ch.openPort = nullptr;
  form_.Notice("Start HT now, port=" + portName);
  ch.DelayWithPump(100);
  form_.MemoLine("Device disconnected");
  // This path does its own ending instead of calling CloseLink: the port is already closed, and
  // IdentifyDevice, which enables the pages, has not run.
  connected = 0;
  ShowEnded();
  return MakeResult<ConnectResult>(Outcome::Done, {});
}

void Connection::EnterTestMode() {
  // The device may stay in its mode: the answer is not required.
  SerialChannel& ch = channel();
  link_.SendCommand(ch.openPort, CMD_LINK_MODE);
  // The result is dropped on purpose; whether the connect succeeds is decided by the sync in
  // IdentifyDevice.
  link_.WaitForReply(ch.openPort, RSP_ACK, 2500);
}

ConnectResult Connection::IdentifyDevice(uint8_t port, uint8_t baudIndex) {
  // A reference, not a copy: each test below reads the flag as it stands after the wait that just
  // ended.
  const std::atomic<bool>& aborted = channel().abortRequested;
  if (SyncDevice(channel().openPort) != 0) {
    if (aborted) return ConnectStopped("sync");
    return ConnectFailed(MakeResult<ConnectResult>(Outcome::NoAnswer, "sync"), false, {});
  }
  // Remembered as soon as the sync succeeds, so both values are kept even if the configuration
  // query then fails.
  lastConnectedPort = port;
  lastConnectedBaudIndex = baudIndex;
  if (QueryConfiguration() != 0) {
    if (aborted) return ConnectStopped("configuration");
    // The device did answer the sync, so detected is true and the result carries only the query
    // box, not "Device not detected".
    return ConnectFailed(MakeResult<ConnectResult>(Outcome::NoAnswer, "configuration"), true,
                         "Failed to query configuration");
  }
  ShowDeviceInfo();
  ShowIdentified();
  if (display.version) display.version(DisplayText(deviceInfo.firmwareVersion));
  SetPagesEnabled(true);
  if (display.logFile) display.logFile(DefaultLogFileName());
  if (display.button) display.button(true);
  form_.MemoLine("Device connected ");
  ConnectResult result = MakeResult<ConnectResult>(Outcome::Done, {});
  result.info = deviceInfo;
  return result;
}

void Connection::ShowOpenFailure() {
  form_.MemoLine("Open COM port error!");
  form_.MemoLine("Check if the GPS device is in ZelkLink mode..");
  form_.MemoLine("Check if the proper com port is selected...");
  form_.MemoLine("Unplug and plug the GPS USB cable again...");
}

ConnectResult Connection::ConnectFailed(ConnectResult result, bool detected, const std::string& box) {
  // The link is taken down first; the boxes are only collected in the result for the caller to
  // show.
  CloseLink();
  if (!detected) result.boxes.push_back("Device not detected, check COM port and try again!");
  if (!box.empty()) result.boxes.push_back(box);
  return result;
}

ConnectResult Connection::ConnectStopped(const char* step) {
  // Only requests that read the device were sent; the link mode a Data Link
  // connect asked for is ended as a disconnect ends it.
  CloseLink();
  return MakeResult<ConnectResult>(Outcome::Cancelled, step);
}

OperationResult Connection::DisconnectSteps() {
  CloseLink();
  return {Outcome::Done, {}};
}

void Connection::CloseLink() {
  // Makes a repeated call harmless: a second disconnect sends nothing and tells the display
  // nothing.
  if (connected != 1) return;
  SerialChannel& ch = channel();
  // Must come before the port is closed. Test mode gets no such command, although EnterTestMode
  // also sent CMD_LINK_MODE.
  if (operationMode == OperationMode::DataLink && ch.openPort != nullptr)
    link_.SendCommand(ch.openPort, CMD_LINK_END);
  ch.rxDumpMuted = false;
  if (display.dumpShown) display.dumpShown();
  ch.DelayWithPump(500);
  ch.CloseSerialPort(ch.openPort);
  // SyncDevice and QueryConfiguration take nullptr as the sign that no port is open.
  ch.openPort = nullptr;
  ch.DelayWithPump(100);
  SetPagesEnabled(false);
  form_.MemoLine("Device disconnected.");
  // Cleared before ShowEnded, so a callback that looks at connected already finds the connection
  // down.
  connected = 0;
  ShowEnded();
}

void Connection::EndConnectionWithoutPort() {
  // Expects the caller to have closed the port already; openPort is not touched here.
  if (connected != 1) return;
  channel().rxDumpMuted = false;
  if (display.dumpShown) display.dumpShown();
  SetPagesEnabled(false);
  form_.MemoLine("Device disconnected.");
  connected = 0;
  ShowEnded();
  form_.receiveBar.SetCounting(false);
}

void Connection::ShowEnded() {
  if (display.choices) display.choices(true);
  if (display.button) display.button(false);
  if (display.ended) display.ended();
}

void Connection::ShowIdentified() {
  if (display.identified) display.identified(deviceInfo);
}

std::string ConnectedCaption(const DeviceInfo& info) {
  char tail[64];
  std::snprintf(tail, sizeof tail, " (%09lu::", static_cast<unsigned long>(info.serialNumber));
  // Serial number 1234 and user "username" give "Drimo Link V1.1V0529U (000001234::username)".
  return std::string("Drimo Link ") + kProgramVersion + tail + DisplayText(info.userName) + ")";
}

int Connection::SyncDevice(SerialPort* port) {
  if (port == nullptr) return 5;
  // Drops bytes received earlier, so that an old acknowledgement is not taken for the answer to
  // this sync.
  channel().ClearReceiveRing(*port);
  form_.MemoLine("Detecting device...");
  link_.SendCommand(port, CMD_SYNC);
  if (link_.WaitForReply(port, RSP_ACK, 2500) == 0) {
    form_.MemoLine("Device sync OK... ");
    return 0;
  }
  if (!channel().abortRequested) form_.MemoLine("Device sync failed!");
  return 5;
}

// Returns 0 on success and 5 on failure. The two queries fill deviceInfo one after the other, so a
// failed status query leaves the new firmware version beside the earlier numbers and name.
int Connection::QueryConfiguration() {
  SerialPort* port = channel().openPort;
  if (port == nullptr) {
    form_.Notice("Com Port Error!");
    return 5;
  }
  channel().ClearReceiveRing(*port);
  link_.SendCommandArg(port, CMD_CONFIG, SUB_FW_VERSION);
  if (link_.WaitForReply(port, RSP_FW_VERSION, 2000) != 0) {
    if (!channel().abortRequested) form_.MemoLine("FW Query Error:Time Out!");
    return 5;
  }
  deviceInfo.firmwareVersion = ReplyText(link_, 0, kFirmwareVersionMax);
  form_.MemoLine("FW:" + DisplayText(deviceInfo.firmwareVersion) + " ");

  link_.SendCommandArg(port, CMD_CONFIG, SUB_LOGGER_STATUS);
  // A status without its three numbers is no answer: what ReplyFrame holds
  // beyond it is left over from earlier packets.
  if (link_.WaitForReply(port, RSP_LOGGER_STATUS, 2000) != 0 ||
      ReplyDataLength(link_) < kLoggerStatusNumbers) {
    // A reply shorter than 12 bytes ends here too, with the same message as no reply at all.
    if (!channel().abortRequested) form_.MemoLine("Logger Status Query Error:Time Out!");
    return 5;
  }
  const uint8_t* data = link_.ReplyData();
  // Three little-endian 32-bit numbers at offsets 0, 4 and 8, with the name from 12 on. The length
  // test above makes these reads valid; a reply of exactly 12 bytes gives an empty name.
  deviceInfo.pointsLogged = ReadLe32(data);
  deviceInfo.logCapacity = ReadLe32(data + 4);
  deviceInfo.serialNumber = ReadLe32(data + 8);
  deviceInfo.userName = ReplyText(link_, 12, kUserNameMax);
  char line[160];
  // The shift divides the capacity by 32 bytes per point: 4194304 bytes are shown as 131072
  // points. The user name is appended as a string afterwards, so its length does not count against
  // this buffer.
  std::snprintf(line, sizeof line, "Log points:%d,Max points:%d,Dev sno:%d,User:",
                static_cast<int32_t>(deviceInfo.pointsLogged),
                static_cast<int32_t>(deviceInfo.logCapacity >> 5),
                static_cast<int32_t>(deviceInfo.serialNumber));
  form_.MemoLine(line + DisplayText(deviceInfo.userName));
  return 0;
}

void Connection::ShowDeviceInfo() {
  if (display.info) display.info(deviceInfo);
}

std::string Connection::DefaultLogFileName() const {
  std::error_code ec;
  std::string dir = std::filesystem::current_path(ec).string();
  char head[32];
  // The serial number is padded with zeros to nine digits: 1234 becomes "000001234_", followed by
  // the user, date and time.
  std::snprintf(head, sizeof head, "%09lu_", static_cast<unsigned long>(deviceInfo.serialNumber));
  return dir + std::string(1, std::filesystem::path::preferred_separator) + head +
         FileNameText(deviceInfo.userName) + "_" + DateText(false) + "_" + TimeText(false) + ".sbp";
}

void Connection::SetPagesEnabled(bool enable) {
  // Stored first, so the callback finds the new state. It also receives operationMode, since what
  // it does with the pages depends on the mode.
  pagesEnabled = enable;
  if (display.pages) display.pages(enable, operationMode);
}

}  // namespace kelvo
