#include "device/device_settings.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "device/late_reply.h"
#include "feedback/operation_guard.h"
#include "protocol/codes.h"
#include "protocol/little_endian.h"

namespace kelvo {
std::string WithoutSpaces(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
  return text;
}

namespace {

// A decimal number with an optional sign, as the field's text converts.
std::optional<int64_t> DecimalNumber(const std::string& text) {
  size_t i = (!text.empty() && (text[0] == '+' || text[0] == '-')) ? 1 : 0;
  if (i == text.size()) return std::nullopt;
  int64_t value = 0;
  for (size_t k = i; k < text.size(); ++k) {
    if (text[k] < '0' || text[k] > '9') return std::nullopt;
    value = value * 10 + (text[k] - '0');
  }
  return text[0] == '-' ? -value : value;
}

}  // namespace

bool PrintableAscii(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x20 && u <= 0x7E;
  });
}

std::string UserNameNotAsciiText(const std::string& name) {
  return "Username format Error: \"" + name +
         "\" holds characters outside printable ASCII; use A-Z, a-z, 0-9 and punctuation (1~15 char)!";
}

std::string SerialNotNumberText(const std::string& text) {
  return "SNO format Error: \"" + text +
         "\" is not a decimal number; enter up to 9 digits 0-9 (0~999999999)!";
}

std::vector<uint8_t> SerialNumberPayload(uint32_t number) {
  std::vector<uint8_t> payload(5);
  payload[0] = SUB_WRITE_SERIAL;
  PutLe32(payload.data() + 1, number);
  return payload;
}

std::vector<uint8_t> UserNamePayload(const std::string& name) {
  std::vector<uint8_t> payload(1 + kUserNameArea, 0);
  payload[0] = SUB_WRITE_USERNAME;
  const size_t n = std::min(name.size(), kUserNameArea);
  std::memcpy(payload.data() + 1, name.data(), n);
  payload[kUserNameArea] = 0;  // the last byte of the name area
  return payload;
}

bool SerialEchoConfirms(const uint8_t* data, size_t length, const std::vector<uint8_t>& payload) {
  return length >= 4 && std::memcmp(data, payload.data() + 1, 4) == 0;
}

bool UserNameEchoConfirms(const uint8_t* data, size_t length, const std::vector<uint8_t>& payload) {
  const uint8_t* area = payload.data() + 1;
  const auto nameLength = static_cast<size_t>(std::find(area, area + kUserNameArea, 0) - area);
  if (length == 0 || length < nameLength) return false;
  return std::memcmp(data, area, nameLength) == 0;
}

DeviceSettings::DeviceSettings(Connection& connection) : connection_(connection) {}

namespace {

// What each action sends and reports; the reboot and the cold start have
// steps of their own.
const ControlCommand* CommandOf(ControlAction action) {
  switch (action) {
    case ControlAction::EnableNmea: return &kEnableNmea;
    case ControlAction::DisableNmea: return &kDisableNmea;
    case ControlAction::GpsPowerOn: return &kGpsPowerOn;
    case ControlAction::GpsPowerOff: return &kGpsPowerOff;
    case ControlAction::DebugFlagOn: return &kDebugFlagOn;
    case ControlAction::ColdStart:
    case ControlAction::Reboot: break;
  }
  return nullptr;
}

// The guard's name for each action: the caption of its button.
const char* OperationName(ControlAction action) {
  switch (action) {
    case ControlAction::EnableNmea: return "Enable NMEA";
    case ControlAction::DisableNmea: return "Disable NMEA";
    case ControlAction::GpsPowerOn: return "GPS PWR ON";
    case ControlAction::GpsPowerOff: return "GPS PWR OFF";
    case ControlAction::ColdStart: return "GPS Cold Start";
    case ControlAction::Reboot: return "Reboot";
    case ControlAction::DebugFlagOn: return "ZelkLink Debug ON";
  }
  return "Control";
}

}  // namespace

bool DeviceSettings::PortReadyForWrite(SettingResult& result) {
  if (connection_.channel().openPort != nullptr) return true;
  result = Boxed<SettingResult>(Outcome::NoPort, "Com Port Error!");
  return false;
}

Outcome DeviceSettings::WriteConfig(const std::vector<uint8_t>& payload, uint8_t reply,
                                    EchoCheck check) {
  SerialChannel& ch = connection_.channel();
  PacketLink& link = connection_.link();
  const bool lateReplyPossible = LateReplyPossible(link);
  if (!SettleLineIfNeeded(link, ch.openPort)) return Outcome::NoAnswer;
  ch.ClearReceiveRing(*ch.openPort);
  link.SendPacket(ch.openPort, CMD_CONFIG, payload.data(), static_cast<uint16_t>(payload.size()));

  constexpr uint16_t kBudget = 2000;
  Clock& clock = ch.clock();
  const int64_t start = clock.Counter();
  bool echoed = false;
  bool answered = link.WaitForReply(ch.openPort, reply, kBudget) == 0;
  while (answered) {
    if (check(link.ReplyData(), ReplyDataLength(link), payload)) return Outcome::Done;
    echoed = true;
    if (!lateReplyPossible) break;
    const int64_t elapsedMs = (clock.Counter() - start) * 1000 / clock.Frequency();
    if (elapsedMs >= kBudget) break;
    const auto rest = static_cast<uint16_t>(kBudget - elapsedMs);
    answered = link.AwaitPacket(ch.openPort, reply, rest) == reply;
  }
  return echoed ? Outcome::Mismatch : Outcome::NoAnswer;
}

bool DeviceSettings::SendAndAwaitAck(uint8_t command) {
  SerialChannel& ch = connection_.channel();
  PacketLink& link = connection_.link();
  if (!SettleLineIfNeeded(link, ch.openPort)) return false;
  ch.ClearReceiveRing(*ch.openPort);
  link.SendCommand(ch.openPort, command);
  return link.WaitForReply(ch.openPort, RSP_ACK, 2500) == 0;
}

SettingResult DeviceSettings::WriteSerialNumber(uint32_t number) {
  return Guarded<SettingResult>(connection_.operations(), "Update SNo",
                                [&] { return RunWriteSerial(number); });
}

SettingResult DeviceSettings::WriteUserName(const std::string& name) {
  return Guarded<SettingResult>(connection_.operations(), "Update Username",
                                [&] { return RunWriteUserName(name); });
}

SettingResult DeviceSettings::RunControl(ControlAction action) {
  return Guarded<SettingResult>(connection_.operations(), OperationName(action),
                                [&] { return RunControlSteps(action); });
}

SettingResult DeviceSettings::RunWriteSerial(uint32_t number) {
  SettingResult result;
  if (!PortReadyForWrite(result)) return result;
  if (number > kMaxSerialNumber) {
    return Boxed<SettingResult>(Outcome::Refused, "SNO format Error(0~999999999)!", "serial number above 999999999");
  }
  return RunIdentityWrite({SerialNumberPayload(number), RSP_SERIAL_WRITTEN, SerialEchoConfirms,
                           "Timeout Error", "Device Serial Number updated successfully.",
                           "Device Serial Number updated unsuccessfully!",
                           [number](DeviceInfo& info) { info.serialNumber = number; }});
}

SettingResult DeviceSettings::RunWriteUserName(const std::string& name) {
  SettingResult result;
  if (!PortReadyForWrite(result)) return result;
  // The device keeps bytes, not letters: a name beyond printable ASCII
  // would come back as another one, and an empty one is no name.
  if (!PrintableAscii(name)) {
    return Boxed<SettingResult>(Outcome::Refused, UserNameNotAsciiText(name), "user name not printable ASCII");
  }
  if (name.empty() || name.size() > kUserNameInputMax) {
    return Boxed<SettingResult>(Outcome::Refused, "Username format Error(1~15 char)!",
                                name.empty() ? "user name empty" : "user name longer than 15 characters");
  }
  return RunIdentityWrite({UserNamePayload(name), RSP_USERNAME_WRITTEN, UserNameEchoConfirms,
                           "Timeout Error!", "Username updated successfully.",
                           "Username updated unsuccessfully!",
                           [&name](DeviceInfo& info) { info.userName = name; }});
}

SettingResult DeviceSettings::RunIdentityWrite(const IdentityWrite& write) {
  Feedback& form = connection_.form();
  const Outcome outcome = WriteConfig(write.payload, write.reply, write.check);
  if (outcome == Outcome::NoAnswer) {
    form.MemoLine(write.timeoutLine);
  } else if (outcome == Outcome::Done) {
    write.keep(connection_.deviceInfo);
    form.MemoLine(write.successLine);
    connection_.ShowDeviceInfo();
    // The window names the device as it is now.
    if (connection_.connected == 1) connection_.ShowIdentified();
  } else {
    form.MemoLine(write.failureLine);
  }
  return MakeResult<SettingResult>(outcome, outcome == Outcome::Mismatch ? "echo differs" : "");
}

SettingResult DeviceSettings::WriteSerialNumberText(const std::string& text) {
  return Guarded<SettingResult>(connection_.operations(), "Update SNo", [&] {
    SettingResult result;
    if (!PortReadyForWrite(result)) return result;
    if (text.size() > 9) return Boxed<SettingResult>(Outcome::Refused, "SNO format Error!", "more than 9 digits");
    const std::optional<int64_t> value = DecimalNumber(text);
    if (!value) return Boxed<SettingResult>(Outcome::Refused, SerialNotNumberText(text), "not a decimal number");
    // A negative number, taken as unsigned, is far above the range.
    return RunWriteSerial(static_cast<uint32_t>(*value));
  });
}

SettingResult DeviceSettings::RunControlCommand(const ControlCommand& command) {
  if (connection_.channel().openPort == nullptr) return MakeResult<SettingResult>(Outcome::NoPort);
  const bool acked = SendAndAwaitAck(command.command);
  connection_.form().MemoLine(acked ? command.successLine : command.failureLine);
  return MakeResult<SettingResult>(acked ? Outcome::Done : Outcome::NoAnswer);
}

SettingResult DeviceSettings::RunControlSteps(ControlAction action) {
  if (const ControlCommand* command = CommandOf(action)) return RunControlCommand(*command);
  Feedback& form = connection_.form();
  if (action == ControlAction::ColdStart) {
    RunControlCommand(kEnableNmea);  // its failure does not stop the cold start
    if (connection_.channel().openPort == nullptr) return MakeResult<SettingResult>(Outcome::NoPort);
    if (!SendAndAwaitAck(CMD_GPS_COLD_START)) {
      form.MemoLine("GPS Cold Start failed!");
      return MakeResult<SettingResult>(Outcome::NoAnswer);
    }
    form.MemoLine("GPS Cold Start...");
    form.MemoLine("GPS/NMEA enabled,closing COM port...");
    // The port is freed for a program that reads the NMEA output; the
    // connection has ended, and the display is told so.
    connection_.DisconnectSteps();
    return MakeResult<SettingResult>(Outcome::Done);
  }
  // Reboot.
  if (connection_.channel().openPort == nullptr) return MakeResult<SettingResult>(Outcome::NoPort);
  form.MemoLine("Reboot device...");
  if (!SendAndAwaitAck(CMD_REBOOT)) {
    form.MemoLine("Device reboot failed!");
    return MakeResult<SettingResult>(Outcome::NoAnswer);
  }
  form.MemoLine("Device reboot OK...");
  form.MemoLine("Disconnect device...");
  connection_.DisconnectSteps();
  return MakeResult<SettingResult>(Outcome::Done);
}

}  // namespace kelvo
