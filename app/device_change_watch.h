// What tells the port list that a device came or went, one per platform:
// on Linux the device folder and the COM map folder are watched
// (device_change_watch_posix.cpp); on Windows the window registers for the
// USB device interface's notifications and takes WM_DEVICECHANGE through a
// native event filter, and the registry's serial-port map is watched as well
// (device_change_watch_win32.cpp). Either way `changed` runs on the GUI
// thread, and the one-second rescan does the rest.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "ports/com_map.h"

class QWidget;

namespace kelvo::app {

class DeviceChangeWatch {
 public:
  virtual ~DeviceChangeWatch() = default;
  // Starts watching; false when nothing could be registered (start-up goes
  // on, with the two memo lines of a failed registration).
  virtual bool Start() = 0;
  // What is watched, for the tests and the memo: folders, or the keys and
  // the notification's class.
  virtual std::vector<std::string> Watched() const = 0;
};

// `window` receives the platform's notifications (its native handle on
// Windows); `roots` are the folders of the COM map (Linux).
std::unique_ptr<DeviceChangeWatch> MakeDeviceChangeWatch(QWidget& window, const ComMapRoots& roots,
                                                         std::function<void()> changed);

}  // namespace kelvo::app
