// One run of the program: the platform pieces a front end hands over and one
// object per core subsystem, wired together. The window and the command line
// each own exactly one Session; tests build fresh ones.
#pragma once

#include "link/form.h"
#include "link/packet_link.h"
#include "link/platform.h"
#include "link/serial_channel.h"
#include "trackdata/conversion.h"

namespace kelvo {

struct Platform {
  Form& form;
  Clock& clock;
  MessagePump& pump;
  SerialBackend& serial;
  ProgramRunner& programs;
  DesktopOpener& opener;
};

class Session {
 public:
  explicit Session(const Platform& platform);
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  Platform platform;
  Form& form;
  SerialChannel channel;
  PacketLink link;
  // One device operation at a time.
  OperationGuard operations;
  // Offline conversion of SBP files and its totals.
  TrackConverter converter{platform.form, platform.programs, platform.opener, platform.pump};
};

}  // namespace kelvo
