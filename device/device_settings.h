// Identity writes (serial number, user name) and the device's control
// commands: reboot, NMEA routing, GPS power, GPS cold start, debug flag.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "device/connection.h"

namespace kelvo {

// What a control button sends and what it reports.
struct ControlCommand {
  const char* button;       // the sender
  uint8_t command;
  const char* successLine;
  const char* failureLine;
};

inline constexpr ControlCommand kEnableNmea{"Button_VCON_ON", CMD_GPS2VCOM_ON, "GPS2VCOM ON...",
                                            "GPS2VCOM on set failed!"};
inline constexpr ControlCommand kDisableNmea{"Button_GPSVCOM_OFF", CMD_GPS2VCOM_OFF,
                                             "GPS2VCOM OFF...", "GPS2VCOM off set failed!"};
inline constexpr ControlCommand kGpsPowerOn{"Button_GPSPWRON", CMD_GPS_POWER_ON, "GPS PWR On...",
                                            "GPS PWR on failed!"};
inline constexpr ControlCommand kGpsPowerOff{"Button_GPSPWROFF", CMD_GPS_POWER_OFF,
                                             "GPS PWR Off...", "GPS PWR off failed!"};
inline constexpr ControlCommand kDebugFlagOn{"Button_debug", CMD_DEBUG_FLAG_ON,
                                             "ZelkLink debug flag on ...",
                                             "ZelkLink Debug flag failed!"};

inline constexpr uint32_t kMaxSerialNumber = 999999999;
inline constexpr size_t kUserNameArea = 16;
inline constexpr size_t kUserNameInputMax = 15;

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

// How the last write or control command ended.
enum class SettingOutcome { NotRun, NoPort, InputRejected, NoAnswer, Mismatch, Confirmed };

class DeviceSettings {
 public:
  explicit DeviceSettings(Connection& connection);

  // The typed operations, one device operation each.
  // Writes the serial number (0 to 999999999) and checks the echo; a
  // confirmed number goes into DeviceInfo and the identity fields.
  SettingResult WriteSerialNumber(uint32_t number);
  // Writes the user name (at most 15 characters, taken as given) and checks
  // the echo; a confirmed name goes into DeviceInfo and the identity fields.
  SettingResult WriteUserName(const std::string& name);
  // One control command and its acknowledgement. Reboot and ColdStart end
  // the connection when acknowledged; ColdStart sends EnableNmea first.
  SettingResult RunControl(ControlAction action);

  void Button_update_sno_binClick();
  void Button_update_username_binClick();
  void Button_RebootClick();
  void Button_VCON_ONClick(const char* sender = kEnableNmea.button);
  void Button_GPSVCOM_OFFClick() { RunControlCommand(kDisableNmea, kDisableNmea.button); }
  void Button_GPSPWRONClick() { RunControlCommand(kGpsPowerOn, kGpsPowerOn.button); }
  void Button_GPSPWROFFClick() { RunControlCommand(kGpsPowerOff, kGpsPowerOff.button); }
  void Button_GPS_ColdStartClick();
  void Button_debugClick() { RunControlCommand(kDebugFlagOn, kDebugFlagOn.button); }

  // One command, one wait for RSP_ACK (2500 polls), one memo line; the sender
  // is disabled meanwhile. True when acknowledged; false also when no port.
  bool RunControlCommand(const ControlCommand& command, const char* sender);

  SettingOutcome lastOutcome = SettingOutcome::NotRun;

 private:
  // NoPort and "Com Port Error!" without a port; otherwise the outcome is
  // InputRejected until the write gets through.
  bool PortReadyForWrite();
  // Tells whether the data of an echo (the reply's own bytes only) confirm
  // the write.
  using EchoCheck = bool (*)(const uint8_t* data, size_t length,
                             const std::vector<uint8_t>& payload);
  // Under the hourglass, on a cleared ring: CMD_CONFIG with the payload and a
  // wait of 2000 polls for `reply`. NoAnswer when none came (or the line
  // could not be cleared of a late reply first), Confirmed or Mismatch by
  // the echo. When a late reply was possible, an echo that does not confirm
  // may answer an earlier write: the wait goes on for a confirming one.
  SettingOutcome WriteConfig(const std::vector<uint8_t>& payload, uint8_t reply, EchoCheck check);
  // On a cleared ring: the command and a wait of 2500 polls for RSP_ACK,
  // after making sure no late ACK is on its way.
  bool SendAndAwaitAck(uint8_t command);

  Connection& connection_;
};

}  // namespace kelvo
