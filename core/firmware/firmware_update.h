// The firmware-update panel: pick a .bin file, press "Update": the device is
// brought into its boot loader if it is not there already, the boot loader is
// found on the serial port and the image goes to it by YMODEM.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "device/connection.h"
#include "firmware/ymodem.h"
#include "protocol/packet_link.h"
#include "ports/port_watch.h"
#include "protocol/serial_channel.h"

namespace kelvo {

// Largest image the boot loader takes.
inline constexpr uint32_t kMaxFirmwareBytes = 0x20000;

// What the "Browse" button asks of the window's open-file dialog.
struct FirmwareFileRequest {
  std::string filter = "Binary files (*.bin)|*.BIN";
  std::string initialName = "*.BIN";
  bool pathMustExist = true;
  bool readOnlyTicked = true;
};
// The port to open, asked at each try: the device may come back elsewhere
// after its reboot, so the window's choice reads the selectors of that
// moment; the command line's gives its one port.
using PortChoice = std::function<PortSelection()>;

// How an update ended. Done: the firmware was programmed. Refused: the file
// cannot be an image ("file"; nothing was sent). Failed: the file could not
// be loaded ("file") or the YMODEM transfer failed ("transfer");
// NoPort: the port did not open ("open") or did not reopen after the
// reboot ("reopen"); NoAnswer: the boot loader was not found ("boot
// loader"); Cancelled: the user did not confirm a file that may not be an
// image ("not confirmed"), or an abort was requested (the window closing,
// Ctrl-C).
// `deviceState` says, after any other outcome once the device was touched,
// in what state the device was left and what to do next (also written to
// the memo); empty otherwise.
struct UpdateResult : OperationResult {
  std::string deviceState;
  // The steps after the file check ran: ports were opened, the device may
  // have been touched.
  bool ran = false;
};

// How far an update got, for the advice after one that did not succeed.
enum class UpdateStage { Checking, Probing, Rebooting, Detecting, Sending };

// The device's state after an update that ended at `stage` with `outcome`,
// and what to do; empty when the device was not touched (or all went well).
std::string DeviceStateAfter(UpdateStage stage, Outcome outcome);

class FirmwareUpdater {
 public:
  // With a watch, the reboot waits end as soon as the device has left its
  // port and come back, and a device that comes back under another node is
  // found by its USB identity; without one (or when the watch cannot see the
  // port) the waits are the fixed ones.
  explicit FirmwareUpdater(Connection& connection, const PortWatch* watch = nullptr);

  // Programs the image file (one device operation). The port of the
  // connection is used when one is open, else the port `choosePort` names.
  // The file is checked first (CheckFile) unless the caller has done so.
  UpdateResult UpdateFirmware(const std::string& path, const PortChoice& choosePort, bool fileChecked = false);
  // The look at the file that comes before any port is touched: a file that
  // cannot be an image gets a box naming the cause (Refused); one that may
  // not be an image a question whose default is No (Cancelled when not
  // answered Yes). Nothing when the file may be sent.
  std::optional<UpdateResult> CheckFile(const std::string& path);

  bool DetectBootloader();

  YmodemSender sender;

  static constexpr const char* kOperationName = "Firmware update";

 private:
  // A wait that keeps moving received bytes into the ring while a port is
  // open; with no port it only lets the time pass.
  void Wait(uint16_t ms);
  // Closes the port if one is open; a connection made on it ends with it.
  void CloseIfOpen();
  UpdateResult RunFirmwareUpdate(const std::string& path, const PortChoice& choosePort);
  UpdateResult RunSteps(const std::string& path, const PortChoice& choosePort);
  // `seconds` times: pump, then wait 1000 ms. False when the window is closing.
  // While the reboot waits run, each second is shown as a phase text.
  bool PumpedWaits(int seconds);
  // The reboot waits while the watch sees the port: until the device has
  // left `port` and come back (there, or under its identity elsewhere), at
  // most the fixed waits' time. False when the window is closing. *back: it
  // returned.
  bool WatchedRebootWaits(const std::string& port, const UsbIdentity& identity, bool* back);
  // The run ends so, with the box that says it.
  UpdateResult Finish(Outcome outcome, std::string detail, std::string box);

  Connection& connection_;
  const PortWatch* watch_;
  SerialChannel& channel_;
  PacketLink& link_;
  Feedback& form_;
  // Seconds of the reboot waits passed so far; -1 outside them.
  int rebootSecond_ = -1;
  UpdateStage stage_ = UpdateStage::Checking;
  // The last detection heard the boot loader's 'C', if not twice in a row.
  bool bootloaderHeard_ = false;
};

}  // namespace kelvo
