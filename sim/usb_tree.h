// What the machine shows of a USB logger, made below a folder of one's
// choice (kelvo-sim --usb-root DIR), so that the port facts of the tool can
// be tried without hardware:
//
//   DIR/dev/ttyACM<k>                      the node: a link to the unit's pty
//   DIR/dev/serial/by-id/usb-<manufacturer>_<product>_<serial>-if00 -> ../../ttyACM<k>
//   DIR/sys/class/tty/ttyACM<k>            -> ../../devices/.../usb1/1-<p>/1-<p>:1.0/tty/ttyACM<k>
//   DIR/sys/devices/.../usb1/1-<p>/        the USB device: idVendor, idProduct,
//                                          manufacturer, product, serial
//   .../1-<p>:1.0/tty/ttyACM<k>/device     -> ../../../1-<p>:1.0 (the interface)
//
// The node's link climbs out of DIR to the pty (../../../dev/pts/<n>), so
// that a view of the tree rooted at DIR stops at the node while the node
// opens the pty. Each unit sits on USB port 1-<p> of its own; a unit that
// reboots leaves the tree and comes back under the same ttyACM<k>, or the
// lowest free other one when its old node is taken as still held.
#pragma once

#include <set>
#include <string>

#include "sim/pty_wire.h"

namespace kelvo::sim {

struct UsbIdentity {
  std::string vendorId = "f055";  // made up, as is the product id
  std::string productId = "4b56";
  std::string manufacturer = "Varnhold";
  std::string product = "Kelvo";
  std::string serial;
};

class UsbTree {
 public:
  explicit UsbTree(std::string root);
  // Makes the tree's folders; false with the reason when it cannot.
  bool Prepare(std::string* error);

  // The lowest k of ttyACM<k> that is neither in DIR/dev nor held by a unit.
  int FreeNode() const;
  // A unit's node number stays its own while the unit is away.
  void Hold(int node) { held_.insert(node); }
  void Release(int node) { held_.erase(node); }

  std::string NodePath(int node) const;
  std::string ByIdPath(const UsbIdentity& id) const;
  // The unit on USB port 1-<port> appears as ttyACM<node>, leading to the
  // pty slave: its sysfs entry first, then its node and its by-id link, as
  // the kernel and udev make them.
  bool Plug(int port, int node, const UsbIdentity& id, const std::string& slavePath);
  // ... and leaves: the by-id link and the node first, then sysfs.
  void Unplug(int port, int node, const UsbIdentity& id);

 private:
  std::string UsbDevice(int port) const;

  std::string root_;
  std::string outOfTree_;  // from DIR/dev up to the machine's "/"
  std::set<int> held_;
};

// A unit's place in the tree, as its PtyWire makes and removes it.
class UsbPlace : public PortPlace {
 public:
  UsbPlace(UsbTree& tree, int port, int node, UsbIdentity id, bool newNodeOnReturn);
  std::string Attach(const std::string& slavePath) override;
  void Detach() override;
  std::string Where() const override { return tree_.NodePath(node_); }

 private:
  UsbTree& tree_;
  int port_;
  int node_;
  UsbIdentity id_;
  bool newNodeOnReturn_;
  bool attached_ = false;
  bool returning_ = false;
};

}  // namespace kelvo::sim
