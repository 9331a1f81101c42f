// What the machine tells about each serial port of the COM map: the device
// node behind a link, its stable /dev/serial/by-id name and, for USB devices,
// the USB identity from sysfs. Facts that the system does not give are left
// empty, never guessed.
//
// Everything is read through a SystemView, so that tests can hand in a tree
// of their own (a temporary folder standing in for "/").
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ports/com_map.h"

namespace kelvo {

struct PortFacts {
  int com = 0;           // n of COM<n>
  std::string path;      // what the COM map gives (link or device)
  std::string device;    // resolved device node, e.g. /dev/ttyUSB0; empty when the link is dangling
  std::string byId;      // /dev/serial/by-id/<name>, empty when none
  bool usb = false;
  std::string vendorId, productId, manufacturer, product, serial;  // from sysfs; empty = unknown
};

// A read-only view of the file system. Paths are absolute and name the
// machine's own places (/dev, /sys, /proc, /etc).
class SystemView {
 public:
  struct Status {
    bool exists = false;
    unsigned mode = 0;  // permission bits (0777 part)
    unsigned uid = 0;
    unsigned gid = 0;
    // The file system's device number (major, minor) and the inode: what
    // /proc/locks names a locked file by. 0 where the system does not tell.
    unsigned major = 0;
    unsigned minor = 0;
    unsigned long long inode = 0;
  };

  virtual ~SystemView() = default;
  // The stored target of a symbolic link; empty when path is not a link.
  virtual std::string ReadLink(const std::string& path) const = 0;
  // The path with every link resolved and "." and ".." removed; empty when
  // it does not lead to something that exists.
  virtual std::string Canonical(const std::string& path) const = 0;
  // A small file's content (a sysfs attribute, /proc/<pid>/comm, /etc/group);
  // nullopt when it cannot be read.
  virtual std::optional<std::string> ReadSmallFile(const std::string& path) const = 0;
  // The names in a folder, sorted; empty when it cannot be listed.
  virtual std::vector<std::string> List(const std::string& folder) const = 0;
  // Follows links.
  virtual Status Stat(const std::string& path) const = 0;
  // True for a symbolic link, dangling or not.
  virtual bool IsLink(const std::string& path) const = 0;
};

// The machine's file system; with a root, every absolute path is taken below
// that folder (links with absolute targets included). Without one, the root
// is DeviceRoot() (KELVO_DEVICE_ROOT), none unless it is set.
std::unique_ptr<SystemView> MakeSystemView(std::string root = {});

// The facts of each mapped port, in map order.
std::vector<PortFacts> DescribePorts(const SystemView& view, const std::vector<ComPort>& map);

// Ports worth probing for a Kelvo, in probing order: the links of the COM map
// folder, then ttyACM*, then ttyUSB*, each by port number. On-board UARTs
// (ttyS*) and ports whose device is gone are never candidates. On Windows,
// where names tell nothing of the hardware, every port of the list by number.
std::vector<PortFacts> DetectionCandidates(const std::vector<PortFacts>& ports);

// "1234:abcd Maker Product, serial 0042": the USB facts that are known, for a
// one-line listing; empty when none.
std::string UsbSummary(const PortFacts& facts);

// The file name of a path ("ttyUSB0" of "/dev/ttyUSB0").
std::string BaseName(const std::string& path);

}  // namespace kelvo
