// Connecting to and disconnecting from the device in one of three operation
// modes, the configuration query and DeviceInfo, and what a front end is told
// to show around a connection (the device's fields, the pages' state).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "device/baud_rates.h"
#include "feedback/feedback.h"
#include "feedback/operation_guard.h"
#include "feedback/operation_result.h"
#include "protocol/packet_link.h"

namespace kelvo {

enum class OperationMode : uint8_t { DataLink = 0, FirmwareUpdate = 1, Test = 2 };

struct DeviceInfo {
  std::string firmwareVersion;          // at most 32 characters
  std::string userName = "username";    // at most 18 characters
  uint32_t serialNumber = 0;
  uint32_t pointsLogged = 0;
  uint32_t logCapacity = 0;             // bytes; maximum points = logCapacity >> 5
};

inline constexpr size_t kFirmwareVersionMax = 32;
inline constexpr size_t kUserNameMax = 18;
inline constexpr const char* kProgramVersion = "V1.1V0529U";

// A serial port "COM<port>" and its line rate by its index in BaudRateTable.
// A device outside the COM map goes by its path instead (`device`, opened as
// it is given; `port` is then 0).
struct PortSelection {
  uint8_t port = 0;
  uint8_t baudIndex = kDefaultBaudIndex;
  std::string device;
};

// What a connection is made with: the port "COM<port>", the line rate by
// its index in BaudRateTable, and the operation mode; a device outside the
// COM map by its path (`device`; `port` is then 0).
struct ConnectRequest {
  uint8_t port = 0;
  uint8_t baudIndex = kDefaultBaudIndex;
  OperationMode mode = OperationMode::DataLink;
  std::string device;
};

// The name a port is opened by: its device path when it has one of its own,
// else "COM<port>".
std::string PortNameOf(uint8_t port, const std::string& device);

// A connection's end. Done: in Data Link and Test mode the device is
// connected and `info` holds what it reported; in Firmware Update mode the
// device was switched to its boot loader and the port freed again. NoPort:
// the port did not open (detail: "COM<n>"); NoAnswer: the link mode switch
// ("link mode"), the reboot ("reboot"), the sync ("sync") or the
// configuration query ("configuration") was not answered. Cancelled: an
// abort was requested (the window closing, Ctrl-C) while the step of the
// same name waited: the connection is ended as a disconnect ends it, with
// no "Device not detected" box. Nothing on the device was changed, but in
// Firmware Update mode the reboot already asked for may still come.
struct ConnectResult : OperationResult {
  DeviceInfo info;
};

// What the window shows of a connection, told at the moment it changes;
// each part may be left empty (the command line shows none of it).
struct ConnectionDisplay {
  // The port opened and the device is being reached ("Connecting device...").
  std::function<void()> connecting;
  // The device answered who it is: at connect and after an identity write
  // it confirmed (the window's caption names it, ConnectedCaption).
  std::function<void(const DeviceInfo& info)> identified;
  // The device's identity and log figures (connect, identity writes, log clear).
  std::function<void(const DeviceInfo& info)> info;
  // The firmware version as the device reported it, for display.
  std::function<void(const std::string& version)> version;
  // The device pages enabled or disabled; in Test mode the log data page
  // keeps its controls as they are.
  std::function<void(bool enabled, OperationMode mode)> pages;
  // The log file name proposed at connect.
  std::function<void(const std::string& file)> logFile;
  // The connect button's caption: "Disconnect" while up, "Connect" when down.
  std::function<void(bool up)> button;
  // The connection choices (mode, port, rate) open for a change or not.
  std::function<void(bool enabled)> choices;
  // The receive memos back to the window colour (the dump is shown again).
  std::function<void()> dumpShown;
  // The connection has ended, whichever way it ended (a Disconnect, a
  // command that ends it such as a reboot or a GPS cold start, a failed
  // connect, a port closed under it): told after the button and the choices,
  // so that nothing goes on naming the device as connected.
  std::function<void()> ended;
};

class Connection {
 public:
  // With an operation guard of its own, or sharing the session's.
  Connection(PacketLink& link, Feedback& form);
  Connection(PacketLink& link, Feedback& form, OperationGuard& operations);

  // State read by every device operation.
  int32_t connected = 0;
  OperationMode operationMode = OperationMode::DataLink;
  uint8_t lastConnectedPort = 0;
  uint8_t lastConnectedBaudIndex = 0;
  bool pagesEnabled = false;
  DeviceInfo deviceInfo;
  ConnectionDisplay display;

  // Connects in the request's mode (one device operation). Does nothing but
  // refuse when a connection is up.
  ConnectResult Connect(const ConnectRequest& request);
  // Ends the connection (one device operation): in Data Link mode the device
  // is told first; the port is closed and the pages disabled. Done also
  // when no connection was up (nothing happens then).
  OperationResult Disconnect();

  // The operation guard every device operation goes through.
  OperationGuard& operations() { return *operations_; }

  int SyncDevice(SerialPort* port);
  int QueryConfiguration();
  // Tells the display the device's fields (DeviceInfo).
  void ShowDeviceInfo();
  // Tells the display who is connected (display.identified): at connect and
  // after an identity write the device confirmed.
  void ShowIdentified();
  // Opens the port of `selection` as the open port (nullptr when it fails).
  void ReopenPort(const PortSelection& selection);
  // Ends a connection whose port has been closed under it (a firmware update
  // closes the port it uses): what the disconnect steps do apart from the
  // port (the pages disabled, "Device disconnected.", `connected` 0, the
  // display told that it ended). Nothing is sent. Does nothing when not
  // connected.
  void EndConnectionWithoutPort();
  // pagesEnabled, and the display told.
  void SetPagesEnabled(bool enable);
  // The log file name proposed at connect: the working directory, then
  // "%09lu_<user>_<yyyymmdd>_<hhmmss>.sbp" (local time).
  std::string DefaultLogFileName() const;

  // The steps of Connect and Disconnect without the guard, for operations
  // that connect or disconnect as one of their steps.
  ConnectResult ConnectSteps(const ConnectRequest& request);
  OperationResult DisconnectSteps();

  PacketLink& link() { return link_; }
  SerialChannel& channel() { return link_.channel(); }
  Feedback& form() { return form_; }

 private:
  // One connect step per mode on the open port.
  bool EnterDataLinkMode();
  ConnectResult SwitchToFirmwareUpdate(const std::string& portName);
  void EnterTestMode();
  // Sync, the configuration query and what a connection shows; the
  // disconnect steps when either fails.
  ConnectResult IdentifyDevice(uint8_t port, uint8_t baudIndex);
  // The four memo lines of a port that did not open or a mode not taken.
  void ShowOpenFailure();
  // The connection is down: the choices free, the button "Connect", and
  // the display told that it ended.
  void ShowEnded();
  // A connect that failed with the port open: the disconnect steps, "Device
  // not detected, ..." unless the device was detected, then `box` if any.
  ConnectResult ConnectFailed(ConnectResult result, bool detected, const std::string& box);
  // A connect that an abort ended at `step`: the disconnect steps, no box.
  ConnectResult ConnectStopped(const char* step);
  // The disconnect steps proper, when connected: CMD_LINK_END in Data Link
  // mode, the port closed, the pages disabled, "Device disconnected.", the
  // display told that it ended.
  void CloseLink();

  PacketLink& link_;
  Feedback& form_;
  OperationGuard ownOperations_;
  OperationGuard* operations_ = &ownOperations_;
};

// The window caption naming a connected device: "Drimo Link <version>
// (<serial, nine digits>::<user>)".
std::string ConnectedCaption(const DeviceInfo& info);

// Local date "%04d-%02d-%02d" (separators) or "%04d%02d%02d"; time likewise.
std::string DateText(bool withSeparators);
std::string TimeText(bool withSeparators);

// The port number in a selector text such as "COM  5": the digits after the
// first three characters, leading blanks skipped; 0 when there are none.
uint8_t PortNumberOfText(const std::string& text);

}  // namespace kelvo
