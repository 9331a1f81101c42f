// Which device stands behind each port name "COM<n>" (n = 1..255) on Linux.
//
// 1. A per-user folder of symlinks, ${XDG_CONFIG_HOME:-$HOME/.config}/Varnhold/serialcomm/,
//    each named COM<n> and pointing at any device (a pty, a /dev/serial/by-id path).
//    A link whose target is gone is ignored.
// 2. The fixed rule for tty devices that exist: ttyACM<k> -> COM<k+1>,
//    ttyUSB<k> -> COM<k+65>, ttyS<k> -> COM<k+129> (ttyS only when a UART is
//    really present).
// A number named by the folder hides the fixed rule's device of that number.
//
// On Windows the map is the registry's serial-port list instead
// (com_map_win32.cpp); of the roots only registryKey applies there.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/platform_factory.h"

namespace kelvo {

struct ComPort {
  int number = 0;
  std::string device;  // the path opened for this port
};

// The folder the machine's /dev and /sys are read below: KELVO_DEVICE_ROOT
// when it is set (the USB tree of kelvo-sim --usb-root), else none.
std::string DeviceRoot();

struct ComMapRoots {
  std::string mapFolder;            // empty: the per-user folder
  std::string devFolder = DeviceRoot() + "/dev";
  std::string sysTtyFolder = DeviceRoot() + "/sys/class/tty";
  // Windows: the key that lists the ports, under HKEY_CURRENT_USER; empty:
  // the system's HKEY_LOCAL_MACHINE\HARDWARE\DEVICEMAP\SERIALCOMM. A test
  // gives a key of its own, as it gives folders of its own on Linux.
  std::string registryKey;
};

std::string DefaultComMapFolder();

// All mapped ports, ordered by number; nullopt when /dev cannot be read.
std::optional<std::vector<ComPort>> ReadComMap(const ComMapRoots& roots = {});

// The device behind "COM<n>", or nullopt when nothing is mapped there.
std::optional<std::string> ResolveComPort(const std::string& name, const ComMapRoots& roots = {});

// The number in "COM<n>" (1..255), or 0 when the text is not such a name.
int ComNumber(const std::string& name);

// ResolveComPort over the user's own map, as the serial backends take it.
PortResolver ComMapResolver();

// Fills a port table with names "COM<n>" in map order, at most `capacity`
// entries; returns the count, or -1 when the map cannot be read.
int ReadSerialCommPorts(std::vector<std::string>& table, size_t capacity = 256,
                        const ComMapRoots& roots = {});

}  // namespace kelvo
