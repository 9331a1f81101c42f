// One run of the program: the platform pieces a front end hands over and one
// object per core subsystem, wired together. The window and the command line
// each own exactly one Session; tests build fresh ones.
#pragma once

#include "device/connection.h"
#include "device/device_settings.h"
#include "device/self_test.h"
#include "feedback/operation_guard.h"
#include "firmware/firmware_update.h"
#include "feedback/feedback.h"
#include "protocol/packet_link.h"
#include "platform/platform.h"
#include "protocol/serial_channel.h"
#include "trackdata/conversion.h"
#include "trackdata/point_grid.h"
#include "transfer/log_clear.h"
#include "transfer/log_download.h"
#include "transfer/track_image.h"

namespace kelvo {

struct Platform {
  Feedback& form;
  Clock& clock;
  MessagePump& pump;
  SerialBackend& serial;
  ProgramRunner& programs;
  DesktopOpener& opener;
  // What the firmware update watches its port through while the device
  // reboots; none: the fixed waits.
  const PortWatch* watch = nullptr;
};

class Session {
 public:
  explicit Session(const Platform& platform);
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  Platform platform;
  Feedback& form;
  SerialChannel channel;
  PacketLink link;
  // One device operation at a time: every operation below takes it through
  // the connection.
  OperationGuard operations;
  // Connection state, DeviceInfo and the Connect button.
  Connection connection{link, form, operations};
  // Serial number and user name writes, GPS/reboot/debug commands; self-test.
  DeviceSettings deviceSettings{connection};
  SelfTest selfTest{connection};
  // Offline conversion of SBP files and its totals; stopped, as the device
  // operations are, by the channel's abort request.
  TrackConverter converter{platform.form, platform.programs, platform.opener, platform.pump,
                           channel.abortRequested};
  // The point grid StringGrid1 with its map link, fed by the log download.
  PointGrid pointGrid;
  // Log download, log clear and the track memory image.
  LogDownload logDownload{connection, pointGrid};
  LogClear logClear{connection};
  TrackImage trackImage{connection, pointGrid};
  // The firmware-update panel: Browse, Update and the YMODEM sender.
  FirmwareUpdater firmware{connection, platform.watch};
};

}  // namespace kelvo
