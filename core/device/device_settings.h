// Identity writes (serial number, user name) and the device's control
// commands: reboot, NMEA routing, GPS power, GPS cold start, debug flag.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "device/connection.h"

namespace kelvo {

// What a control command sends and what it reports.
struct ControlCommand {
  uint8_t command;
  const char* successLine;
  const char* failureLine;
};

inline constexpr ControlCommand kEnableNmea{CMD_GPS2VCOM_ON, "GPS2VCOM ON...",
                                            "GPS2VCOM on set failed!"};
inline constexpr ControlCommand kDisableNmea{CMD_GPS2VCOM_OFF,
                                             "GPS2VCOM OFF...", "GPS2VCOM off set failed!"};
inline constexpr ControlCommand kGpsPowerOn{CMD_GPS_POWER_ON, "GPS PWR On...",
                                            "GPS PWR on failed!"};
inline constexpr ControlCommand kGpsPowerOff{CMD_GPS_POWER_OFF,
                                             "GPS PWR Off...", "GPS PWR off failed!"};
inline constexpr ControlCommand kDebugFlagOn{CMD_DEBUG_FLAG_ON,
                                             "ZelkLink debug flag on ...",
                                             "ZelkLink Debug flag failed!"};

inline constexpr uint32_t kMaxSerialNumber = 999999999;
inline constexpr size_t kUserNameArea = 16;
inline constexpr size_t kUserNameInputMax = 15;

// The text with every blank removed (as typed into the identity fields).
std::string WithoutSpaces(std::string text);

// Every byte a printable ASCII character (blank to tilde); true for "".
bool PrintableAscii(const std::string& text);
// Shown when a user name holds a character outside printable ASCII (a
// letter such as ö, a control character): nothing is written.
std::string UserNameNotAsciiText(const std::string& name);

// Shown when the serial number field holds something that is not a decimal
// number (a letter, a blank mask place "_", nothing at all).
std::string SerialNotNumberText(const std::string& text);

// The payload bytes after CMD_CONFIG.
std::vector<uint8_t> SerialNumberPayload(uint32_t number);
std::vector<uint8_t> UserNamePayload(const std::string& name);

// Whether an echo of `length` data bytes (the reply's own, not what an
// earlier packet left in ReplyFrame) confirms a write. The serial number:
// four bytes equal to the number sent. The user name of L characters: at
// least L bytes and at least one (an empty echo confirms nothing), the
// first L equal to the name.
bool SerialEchoConfirms(const uint8_t* data, size_t length, const std::vector<uint8_t>& payload);
bool UserNameEchoConfirms(const uint8_t* data, size_t length, const std::vector<uint8_t>& payload);

// How a write or control command ended. Done: confirmed (a write by its
// echo, a command by its acknowledgement). Refused: the input was not
// accepted (detail: why) or another operation runs; NoPort: no connection;
// NoAnswer: no echo or acknowledgement in time; Mismatch: an echo that does
// not confirm the write.
struct SettingResult : OperationResult {};

// The device's control commands.
enum class ControlAction { EnableNmea, DisableNmea, GpsPowerOn, GpsPowerOff, ColdStart, Reboot, DebugFlagOn };

class DeviceSettings {
 public:
  explicit DeviceSettings(Connection& connection);

  // The typed operations, one device operation each.
  // Writes the serial number (0 to 999999999) and checks the echo; a
  // confirmed number goes into DeviceInfo and the identity fields.
  SettingResult WriteSerialNumber(uint32_t number);
  // Writes the user name (1 to 15 printable ASCII characters, taken as
  // given; anything else is refused with a box before anything is sent) and
  // checks the echo; a confirmed name goes into DeviceInfo, the identity
  // fields and the caption.
  SettingResult WriteUserName(const std::string& name);
  // One control command and its acknowledgement. Reboot and ColdStart end
  // the connection when acknowledged; ColdStart sends EnableNmea first.
  SettingResult RunControl(ControlAction action);

  // The serial number as typed (blanks removed already): refused with a box
  // when it has more than 9 characters or is not a decimal number, else
  // written as WriteSerialNumber does.
  SettingResult WriteSerialNumberText(const std::string& text);

 private:
  // NoPort after "Com Port Error!" when no port is open.
  bool PortReadyForWrite(SettingResult& result);
  SettingResult RunWriteSerial(uint32_t number);
  SettingResult RunWriteUserName(const std::string& name);
  struct IdentityWrite;
  // An identity write on an open port, its input accepted: the write, the
  // memo line of its end, and a confirmed value kept and shown.
  SettingResult RunIdentityWrite(const IdentityWrite& write);
  SettingResult RunControlSteps(ControlAction action);
  // One command, one wait for RSP_ACK (2500 polls), one memo line.
  SettingResult RunControlCommand(const ControlCommand& command);
  // Tells whether the data of an echo (the reply's own bytes only) confirm
  // the write.
  using EchoCheck = bool (*)(const uint8_t* data, size_t length,
                             const std::vector<uint8_t>& payload);
  // Under the hourglass, on a cleared ring: CMD_CONFIG with the payload and a
  // wait of 2000 polls for `reply`. NoAnswer when none came (or the line
  // could not be cleared of a late reply first), Done or Mismatch by the
  // echo. When a late reply was possible, an echo that does not confirm
  // may answer an earlier write: the wait goes on for a confirming one.
  Outcome WriteConfig(const std::vector<uint8_t>& payload, uint8_t reply, EchoCheck check);
  // On a cleared ring: the command and a wait of 2500 polls for RSP_ACK,
  // after making sure no late ACK is on its way.
  bool SendAndAwaitAck(uint8_t command);

  // What tells the serial number and the user name writes apart.
  struct IdentityWrite {
    std::vector<uint8_t> payload;
    uint8_t reply;
    EchoCheck check;
    const char* timeoutLine;
    const char* successLine;
    const char* failureLine;
    std::function<void(DeviceInfo&)> keep;  // the confirmed value into DeviceInfo
  };

  Connection& connection_;
};

}  // namespace kelvo
