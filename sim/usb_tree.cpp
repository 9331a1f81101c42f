/*
 * Builds and removes the folders, attribute files and links that make a unit look like a
 * plugged-in USB serial device. Prepare must succeed before the first Plug, since it makes the
 * fixed folders and works out the climb that the node links need. UsbPlace drives Plug and Unplug
 * for one unit, while the set of held nodes in the shared UsbTree keeps units from taking each
 * other's numbers.
 */
#include "sim/usb_tree.h"

#include <filesystem>
#include <fstream>
#include <vector>

namespace kelvo::sim {
namespace fs = std::filesystem;

namespace {

// The USB bus the units are on, below /sys.
const char kBus[] = "devices/pci0000:00/0000:00:14.0/usb1";

// The old entry goes first because create_symlink fails on an existing path. A path that was not
// there is no error, and only the result of the link creation counts.
bool ReplaceLink(const std::string& target, const std::string& path) {
  std::error_code ec;
  fs::remove(path, ec);
  fs::create_symlink(target, path, ec);
  return !ec;
}

bool WriteAttribute(const std::string& path, const std::string& value) {
  std::ofstream out(path, std::ios::trunc);
  out << value << "\n";
  return static_cast<bool>(out);
}

}  // namespace

UsbTree::UsbTree(std::string root) : root_(std::move(root)) {
  while (root_.size() > 1 && root_.back() == '/') root_.pop_back();
}

bool UsbTree::Prepare(std::string* error) {
  std::error_code ec;
  fs::create_directories(root_, ec);
  const fs::path root = fs::canonical(root_, ec);
  if (ec) {
    *error = "cannot make " + root_ + ": " + ec.message();
    return false;
  }
  // A root of "/" would put the made-up entries into the machine's own /dev and /sys.
  if (root == root.root_path()) {
    *error = "--usb-root takes a folder of its own, not " + root.string();
    return false;
  }
  for (const std::string& folder : std::vector<std::string>{"/dev/serial/by-id", "/sys/class/tty", "/sys/" + std::string(kBus)}) {
    fs::create_directories(root_ + folder, ec);
    if (ec) {
      *error = "cannot make " + root_ + folder + ": " + ec.message();
      return false;
    }
  }
  // As many steps up as DIR/dev lies below "/" (a link's ".." goes by the
  // real folders, so the canonical path counts).
  outOfTree_.clear();
  // For the root /tmp/usb the path /tmp/usb/dev has three names below "/", which gives
  // "../../../".
  for (const auto& name : root / "dev")
    if (name != root.root_directory()) outOfTree_ += "../";
  return true;
}

int UsbTree::FreeNode() const {
  for (int k = 0;; ++k) {
    std::error_code ec;
    // symlink_status looks at the link itself, so a node whose pty is gone still counts as taken.
    if (held_.count(k) == 0 && !fs::exists(fs::symlink_status(NodePath(k), ec))) return k;
  }
}

std::string UsbTree::NodePath(int node) const { return root_ + "/dev/ttyACM" + std::to_string(node); }

std::string UsbTree::ByIdPath(const UsbIdentity& id) const {
  return root_ + "/dev/serial/by-id/usb-" + id.manufacturer + "_" + id.product + "_" + id.serial + "-if00";
}

std::string UsbTree::UsbDevice(int port) const {
  return "/sys/" + std::string(kBus) + "/1-" + std::to_string(port);
}

// A failure can leave part of the entry behind; Attach clears it with Unplug.
bool UsbTree::Plug(int port, int node, const UsbIdentity& id, const std::string& slavePath) {
  const std::string tty = "ttyACM" + std::to_string(node);
  const std::string usb = UsbDevice(port);
  const std::string interface = "1-" + std::to_string(port) + ":1.0";
  const std::string ttyBelowUsb = "/" + interface + "/tty/" + tty;
  const std::string ttyFolder = usb + ttyBelowUsb;
  std::error_code ec;
  fs::create_directories(root_ + ttyFolder, ec);
  if (ec) return false;
  bool ok = true;
  for (const auto& [name, value] : {std::pair{"idVendor", id.vendorId}, {"idProduct", id.productId},
                                    {"manufacturer", id.manufacturer}, {"product", id.product},
                                    {"serial", id.serial}})
    ok = WriteAttribute(root_ + usb + "/" + name, value) && ok;
  ok = ok && ReplaceLink("../../../" + interface, root_ + ttyFolder + "/device");
  ok = ok && ReplaceLink("../../" + std::string(kBus) + "/1-" + std::to_string(port) + ttyBelowUsb,
                         root_ + "/sys/class/tty/" + tty);
  // Dropping the leading slash makes the path relative: "../../../" and /dev/pts/5 join to
  // ../../../dev/pts/5.
  ok = ok && ReplaceLink(outOfTree_ + slavePath.substr(1), NodePath(node));  // slavePath: /dev/pts/<n>
  ok = ok && ReplaceLink("../../" + tty, ByIdPath(id));
  return ok;
}

// Errors are ignored so that it also clears a half-made entry. The id must be the one given to
// Plug, because the by-id name is built from it.
void UsbTree::Unplug(int port, int node, const UsbIdentity& id) {
  std::error_code ec;
  fs::remove(ByIdPath(id), ec);
  fs::remove(NodePath(node), ec);
  fs::remove(root_ + "/sys/class/tty/ttyACM" + std::to_string(node), ec);
  fs::remove_all(root_ + UsbDevice(port), ec);
}

UsbPlace::UsbPlace(UsbTree& tree, int port, int node, UsbIdentity id, bool newNodeOnReturn)
    : tree_(tree), port_(port), node_(node), id_(std::move(id)), newNodeOnReturn_(newNodeOnReturn) {
  // The node is reserved from construction, before the first Attach, so FreeNode does not offer it
  // to another unit.
  tree_.Hold(node_);
}

std::string UsbPlace::Attach(const std::string& slavePath) {
  // The first Attach keeps the node given. With units on 0 and 1, the unit on 0 returns as 2 if
  // that is free, and 0 is then open to others.
  if (returning_ && newNodeOnReturn_) {
    // The old node is still held while the new one is chosen.
    const int next = tree_.FreeNode();
    tree_.Hold(next);
    tree_.Release(node_);
    node_ = next;
  }
  // Set before Plug, so an Attach that fails also makes the next one count as a return.
  returning_ = true;
  attached_ = tree_.Plug(port_, node_, id_, slavePath);
  if (!attached_) {
    tree_.Unplug(port_, node_, id_);
    return {};
  }
  return tree_.NodePath(node_);
}

void UsbPlace::Detach() {
  // After a failed Attach or an earlier Detach the entry is already removed, so a repeated call
  // does nothing.
  if (!attached_) return;
  tree_.Unplug(port_, node_, id_);
  attached_ = false;
}

}  // namespace kelvo::sim
