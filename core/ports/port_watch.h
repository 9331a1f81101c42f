// Following a port through a device's reboot: whether it is on the machine
// now, and the unit behind it by its own USB identity, so that a unit that
// comes back under another node (ttyACM1 where it was ttyACM0, because the
// old node was still held) is found again.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ports/com_map.h"
#include "ports/port_facts.h"

namespace kelvo {

// A USB device's own name for itself; unknown when the system tells no
// serial number (a unit is then followed by its port alone).
struct UsbIdentity {
  std::string vendorId, productId, serial;
  bool Known() const { return !serial.empty(); }
  bool operator==(const UsbIdentity&) const = default;
};

class PortWatch {
 public:
  virtual ~PortWatch() = default;
  // Whether the port ("COM5", or a device path) is there now: its node, or
  // the node its link leads to, exists; on Windows it is in the registry's
  // list.
  virtual bool Present(const std::string& port) const = 0;
  // The USB identity of the device behind the port; unknown when the system
  // tells none (Windows, a pty, a UART).
  virtual UsbIdentity IdentityOf(const std::string& port) const = 0;
  // The node behind the port as it would be opened; empty when none is.
  virtual std::string NodeOf(const std::string& port) const = 0;
  // The port that carries the identity now, with the node to open; nullopt
  // when none does.
  virtual std::optional<ComPort> Carrying(const UsbIdentity& identity) const = 0;
};

// The watch over this machine's COM map and port facts. The map and the
// view may be a test's own (a made-up /dev and /sys below a folder); `root`
// is then put before a node's path to open it.
class ComMapWatch : public PortWatch {
 public:
  using MapReader = std::function<std::optional<std::vector<ComPort>>()>;
  ComMapWatch();
  ComMapWatch(MapReader map, std::unique_ptr<SystemView> view, std::string root);

  bool Present(const std::string& port) const override;
  UsbIdentity IdentityOf(const std::string& port) const override;
  std::string NodeOf(const std::string& port) const override;
  std::optional<ComPort> Carrying(const UsbIdentity& identity) const override;

 private:
  // The facts of the port, when the map has it (or it is a path).
  std::optional<PortFacts> FactsOf(const std::string& port) const;

  MapReader map_;
  std::unique_ptr<SystemView> view_;
  std::string root_;
};

}  // namespace kelvo
