// Connecting to and disconnecting from the device in one of three operation
// modes, the configuration query and DeviceInfo, the connection choices and
// the enabling of the window's pages around a connection.
#pragma once

#include <cstdint>
#include <string>

#include "device/baud_rates.h"
#include "feedback/form.h"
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
struct PortSelection {
  uint8_t port = 0;
  uint8_t baudIndex = kDefaultBaudIndex;
};

// What a connection is made with: the port "COM<port>", the line rate by
// its index in BaudRateTable, and the operation mode.
struct ConnectRequest {
  uint8_t port = 0;
  uint8_t baudIndex = kDefaultBaudIndex;
  OperationMode mode = OperationMode::DataLink;
};

// A connection's end. Done: in Data Link and Test mode the device is
// connected and `info` holds what it reported; in Firmware Update mode the
// device was switched to its boot loader and the port freed again. NoPort:
// the port did not open (detail: "COM<n>"); NoAnswer: the link mode switch
// ("link mode"), the reboot ("reboot"), the sync ("sync") or the
// configuration query ("configuration") was not answered.
struct ConnectResult : OperationResult {
  DeviceInfo info;
};

class Connection {
 public:
  // With an operation guard of its own, or sharing the session's.
  Connection(PacketLink& link, Form& form);
  Connection(PacketLink& link, Form& form, OperationGuard& operations);

  // State read by every device operation.
  int32_t connected = 0;
  OperationMode operationMode = OperationMode::DataLink;
  uint8_t lastConnectedPort = 0;
  uint8_t lastConnectedBaudIndex = 0;
  bool pagesEnabled = false;
  DeviceInfo deviceInfo;

  // The Connect button: connects with the selections of RadioGroup_Op,
  // ComboBox_COM and ComboBox_COM_Baud, or disconnects when connected, and
  // sets the connection controls after.
  OperationResult BitBtn_connectClick();

  // Connects in the request's mode (one device operation). Does nothing but
  // refuse when a connection is up.
  ConnectResult Connect(const ConnectRequest& request);
  // Ends the connection (one device operation): in Data Link mode the device
  // is told first; the port is closed and the pages disabled. Done also
  // when no connection was up (nothing happens then).
  OperationResult Disconnect();

  // The request the connection selectors (and RadioGroup_Op) make.
  ConnectRequest SelectedRequest() const;
  // The operation guard every device operation goes through.
  OperationGuard& operations() { return *operations_; }

  int SyncDevice(SerialPort* port);
  int QueryConfiguration();
  void ShowDeviceInfo();
  uint8_t SelectedPortNumber() const;
  // The baud index of ComboBox_COM_Baud, falling back to 460800 bps when
  // nothing valid is selected.
  uint8_t SelectedBaudIndex() const;
  // "COM<n>" of SelectedPortNumber.
  std::string SelectedPortName() const;
  // Opens the port of `selection` as the open port (nullptr when it fails).
  void ReopenPort(const PortSelection& selection);
  // Ends a connection whose port has been closed under it (a firmware update
  // closes the port it uses): what the disconnect steps do apart from the
  // port (the pages disabled, "Device disconnected.", `connected` 0), and the
  // connection controls as a Connect click leaves them after a disconnect.
  // Nothing is sent. Does nothing when not connected.
  void EndConnectionWithoutPort();
  void SetPagesEnabled(bool enable);
  // The log file name proposed at connect: the working directory, then
  // "%09lu_<user>_<yyyymmdd>_<hhmmss>.sbp" (local time).
  std::string DefaultLogFileName() const;

  // The Connect button's steps around a connect or disconnect: before it,
  // the button disabled, the log rate selection, the self-test item colours
  // and operationMode from RadioGroup_Op; after it, the selectors and the
  // button's caption by `connected`, 500 ms, the receive gauge stopped, the
  // button enabled.
  void BeginConnectClick();
  void SetConnectionControls();

  // The steps of Connect and Disconnect without the guard, for operations
  // that connect or disconnect as one of their steps.
  ConnectResult ConnectSteps(const ConnectRequest& request);
  OperationResult DisconnectSteps();

  PacketLink& link() { return link_; }
  SerialChannel& channel() { return link_.channel(); }
  Form& form() { return form_; }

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
  // A connect that failed with the port open: the disconnect steps, "Device
  // not detected, ..." unless the device was detected, then `box` if any.
  ConnectResult ConnectFailed(ConnectResult result, bool detected, const std::string& box);
  // The disconnect steps proper, when connected: CMD_LINK_END in Data Link
  // mode, the port closed, the pages disabled, "Device disconnected.".
  void CloseLink();

  PacketLink& link_;
  Form& form_;
  OperationGuard ownOperations_;
  OperationGuard* operations_ = &ownOperations_;
};

// Local date "%04d-%02d-%02d" (separators) or "%04d%02d%02d"; time likewise.
std::string DateText(bool withSeparators);
std::string TimeText(bool withSeparators);

// The port number in a selector text such as "COM  5": the digits after the
// first three characters, leading blanks skipped; 0 when there are none.
uint8_t PortNumberOfText(const std::string& text);

}  // namespace kelvo
