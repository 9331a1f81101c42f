/*
 * Writes the device's serial number and user name and sends it control commands such as a reboot
 * or a GPS cold start. A setting travels as a payload of a sub-code and its value; the write
 * counts as confirmed only when the device's reply echoes that value, and only then is the copy in
 * deviceInfo changed. Control commands need just an acknowledgement. Both paths need an open port,
 * settle the line and clear the receive ring before sending, and leave their result in
 * lastOutcome.
 */
#include "device/device_settings.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "device/late_reply.h"
#include "link/codes.h"
#include "link/little_endian.h"

namespace kelvo {
namespace {

// Removes blanks anywhere in the text, not only at the ends: "12 345" becomes "12345". Tabs and
// other white space stay.
std::string WithoutSpaces(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
  return text;
}

// A decimal number with an optional sign, as the field's text converts.
std::optional<int64_t> DecimalNumber(const std::string& text) {
  // An empty text and a lone sign both end with i equal to the size, so neither passes as zero.
  size_t i = (!text.empty() && (text[0] == '+' || text[0] == '-')) ? 1 : 0;
  if (i == text.size()) return std::nullopt;
  int64_t value = 0;
  for (size_t k = i; k < text.size(); ++k) {
    if (text[k] < '0' || text[k] > '9') return std::nullopt;
    // There is no overflow check here: the caller must limit the length first, as the serial
    // number handler does with 9 characters.
    value = value * 10 + (text[k] - '0');
  }
  return text[0] == '-' ? -value : value;
}

}  // namespace

std::string SerialNotNumberText(const std::string& text) {
  return "SNO format Error: \"" + text +
         "\" is not a decimal number; enter up to 9 digits 0-9 (0~999999999)!";
}

// The sub-code, then the number in little-endian order: 123456789 (0x075BCD15) gives the value
// bytes 15 CD 5B 07.
std::vector<uint8_t> SerialNumberPayload(uint32_t number) {
  std::vector<uint8_t> payload(5);
  payload[0] = SUB_WRITE_SERIAL;
  PutLe32(payload.data() + 1, number);
  return payload;
}

// The area has a fixed size and is zero-filled, so a shorter name leaves no stray bytes behind it.
// A name that fills the area loses its last byte to the terminating zero.
std::vector<uint8_t> UserNamePayload(const std::string& name) {
  std::vector<uint8_t> payload(1 + kUserNameArea, 0);
  payload[0] = SUB_WRITE_USERNAME;
  const size_t n = std::min(name.size(), kUserNameArea);
  std::memcpy(payload.data() + 1, name.data(), n);
  payload[kUserNameArea] = 0;  // the last byte of the name area
  return payload;
}

// The reply data starts directly with the number, hence the skipped sub-code. Bytes after the
// fourth are ignored.
bool SerialEchoConfirms(const uint8_t* data, size_t length, const std::vector<uint8_t>& payload) {
  return length >= 4 && std::memcmp(data, payload.data() + 1, 4) == 0;
}

// Compares the name up to its first zero, so the reply may omit the padding. The search ends
// inside the area because UserNamePayload zeroes its last byte. A reply without data never
// confirms, not even for an empty name.
bool UserNameEchoConfirms(const uint8_t* data, size_t length, const std::vector<uint8_t>& payload) {
  const uint8_t* area = payload.data() + 1;
  const auto nameLength = static_cast<size_t>(std::find(area, area + kUserNameArea, 0) - area);
  if (length == 0 || length < nameLength) return false;
  return std::memcmp(data, area, nameLength) == 0;
}

DeviceSettings::DeviceSettings(Connection& connection) : connection_(connection) {}

bool DeviceSettings::PortReadyForWrite() {
  lastOutcome = SettingOutcome::NoPort;
  if (connection_.channel().openPort == nullptr) {
    connection_.form().MessageBox("Com Port Error!");
    return false;
  }
  // Set in advance: a handler that returns because of a bad input leaves this value, and
  // WriteConfig's result replaces it otherwise.
  lastOutcome = SettingOutcome::InputRejected;
  return true;
}

// Needs an open port, and leaves the hourglass showing on every return, so the caller must restore
// the arrow.
SettingOutcome DeviceSettings::WriteConfig(const std::vector<uint8_t>& payload, uint8_t reply,
                                           EchoCheck check) {
  SerialChannel& ch = connection_.channel();
  PacketLink& link = connection_.link();
  connection_.form().SetCursor(CursorShape::Hourglass);
  // Read before settling, so that it describes the line as the previous exchange left it.
  const bool lateReplyPossible = LateReplyPossible(link);
  if (!SettleLineIfNeeded(link, ch.openPort)) return SettingOutcome::NoAnswer;
  ch.ClearReceiveRing(*ch.openPort);
  link.SendPacket(ch.openPort, CMD_CONFIG, payload.data(), static_cast<uint16_t>(payload.size()));

  constexpr uint16_t kBudget = 2000;
  Clock& clock = ch.clock();
  const int64_t start = clock.Counter();
  bool echoed = false;
  bool answered = link.WaitForReply(ch.openPort, reply, kBudget) == 0;
  while (answered) {
    if (check(link.ReplyData(), ReplyDataLength(link), payload)) return SettingOutcome::Confirmed;
    echoed = true;
    // A mismatching echo is final unless a late reply was possible; then it may belong to an
    // earlier write, and the wait goes on for the right one.
    if (!lateReplyPossible) break;
    const int64_t elapsedMs = (clock.Counter() - start) * 1000 / clock.Frequency();
    if (elapsedMs >= kBudget) break;
    // One budget covers all the replies: after 600 ms, 1400 remain. The check above keeps the rest
    // above zero, so the cast cannot wrap.
    const auto rest = static_cast<uint16_t>(kBudget - elapsedMs);
    answered = link.AwaitPacket(ch.openPort, reply, rest) == reply;
  }
  // A wrong echo followed by silence is still a mismatch, since the device did answer.
  return echoed ? SettingOutcome::Mismatch : SettingOutcome::NoAnswer;
}

// The acknowledgement's data is not examined, so a leftover one would pass for this command's;
// settling and clearing first guard against that. False also covers a line that could not be
// settled, when nothing was sent.
bool DeviceSettings::SendAndAwaitAck(uint8_t command) {
  SerialChannel& ch = connection_.channel();
  PacketLink& link = connection_.link();
  if (!SettleLineIfNeeded(link, ch.openPort)) return false;
  ch.ClearReceiveRing(*ch.openPort);
  link.SendCommand(ch.openPort, command);
  return link.WaitForReply(ch.openPort, RSP_ACK, 2500) == 0;
}

void DeviceSettings::Button_update_sno_binClick() {
  Form& form = connection_.form();
  if (!PortReadyForWrite()) return;
  const std::string text = WithoutSpaces(form.Text("MaskEdit_sno"));
  form.SetText("MaskEdit_sno", text);
  // The sign counts towards the 9 characters. This check must precede DecimalNumber, whose
  // arithmetic relies on it.
  if (text.size() > 9) {
    form.MessageBox("SNO format Error!");
    return;
  }
  const std::optional<int64_t> value = DecimalNumber(text);
  if (!value) {
    form.MessageBox(SerialNotNumberText(text));
    return;
  }
  // A negative number, taken as unsigned, is far above the range.
  const auto number = static_cast<uint32_t>(*value);
  // For example, -5 arrives here as 4294967291, and -99999999, the lowest input that fits, as
  // 4194967297.
  if (number > kMaxSerialNumber) {
    form.MessageBox("SNO format Error(0~999999999)!");
    return;
  }
  const std::vector<uint8_t> payload = SerialNumberPayload(number);

  lastOutcome = WriteConfig(payload, RSP_SERIAL_WRITTEN, SerialEchoConfirms);
  if (lastOutcome == SettingOutcome::NoAnswer) {
    form.MemoLine("Timeout Error");
  } else if (lastOutcome == SettingOutcome::Confirmed) {
    connection_.deviceInfo.serialNumber = number;
    form.MemoLine("Device Serial Number updated successfully.");
    connection_.ShowDeviceInfo();
  } else {
    form.MemoLine("Device Serial Number updated unsuccessfully!");
  }
  form.SetCursor(CursorShape::Arrow);
}

void DeviceSettings::Button_update_username_binClick() {
  Form& form = connection_.form();
  if (!PortReadyForWrite()) return;
  const std::string text = WithoutSpaces(form.Text("Edit_username"));
  form.SetText("Edit_username", text);
  if (text.size() > kUserNameInputMax) {
    form.MessageBox("Username format Error(1~15 char)!");
    return;
  }
  const std::vector<uint8_t> payload = UserNamePayload(text);

  lastOutcome = WriteConfig(payload, RSP_USERNAME_WRITTEN, UserNameEchoConfirms);
  if (lastOutcome == SettingOutcome::NoAnswer) {
    form.MemoLine("Timeout Error!");
  } else if (lastOutcome == SettingOutcome::Confirmed) {
    // Stored only after the echo matched, so the display keeps the old name when a write fails.
    connection_.deviceInfo.userName = text;
    form.MemoLine("Username updated successfully.");
    connection_.ShowDeviceInfo();
  } else {
    form.MemoLine("Username updated unsuccessfully!");
  }
  form.SetCursor(CursorShape::Arrow);
}

bool DeviceSettings::RunControlCommand(const ControlCommand& command, const char* sender) {
  Form& form = connection_.form();
  form.SetEnabled(sender, false);
  if (connection_.channel().openPort == nullptr) {
    lastOutcome = SettingOutcome::NoPort;
    form.SetEnabled(sender, true);
    return false;
  }
  const bool acked = SendAndAwaitAck(command.command);
  lastOutcome = acked ? SettingOutcome::Confirmed : SettingOutcome::NoAnswer;
  form.MemoLine(acked ? command.successLine : command.failureLine);
  form.SetEnabled(sender, true);
  return acked;
}

void DeviceSettings::Button_VCON_ONClick(const char* sender) {
  RunControlCommand(kEnableNmea, sender);
}

void DeviceSettings::Button_RebootClick() {
  Form& form = connection_.form();
  form.SetEnabled("Button_Reboot", false);
  lastOutcome = SettingOutcome::NoPort;
  if (connection_.channel().openPort == nullptr) {
    form.SetEnabled("Button_Reboot", true);
    return;
  }
  lastOutcome = SettingOutcome::NoAnswer;
  form.MemoLine("Reboot device...");
  if (!SendAndAwaitAck(CMD_REBOOT)) {
    form.MemoLine("Device reboot failed!");
  } else {
    lastOutcome = SettingOutcome::Confirmed;
    form.MemoLine("Device reboot OK...");
    form.MemoLine("Disconnect device...");
    form.SetEnabled("Button_Reboot", true);
    // The whole Connect click, not just Disconnect, so that the selectors and the button's caption
    // follow the new state.
    connection_.BitBtn_connectClick();
  }
  form.SetEnabled("Button_Reboot", true);
}

void DeviceSettings::Button_GPS_ColdStartClick() {
  const char* sender = "Button_GPS_ColdStart";
  Form& form = connection_.form();
  form.SetEnabled(sender, false);
  Button_VCON_ONClick(sender);  // its failure does not stop the cold start
  // Overwrites the outcome of the NMEA command, so that lastOutcome tells of the cold start alone.
  lastOutcome = SettingOutcome::NoPort;
  if (connection_.channel().openPort == nullptr) {
    form.SetEnabled(sender, true);
    return;
  }
  lastOutcome = SettingOutcome::NoAnswer;
  if (!SendAndAwaitAck(CMD_GPS_COLD_START)) {
    form.MemoLine("GPS Cold Start failed!");
  } else {
    lastOutcome = SettingOutcome::Confirmed;
    form.MemoLine("GPS Cold Start...");
    form.MemoLine("GPS/NMEA enabled,closing COM port...");
    connection_.ToggleConnection();
  }
  form.SetEnabled(sender, true);
}

}  // namespace kelvo
