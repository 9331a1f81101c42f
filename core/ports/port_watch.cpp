/*
 * Answers each question about a port from a new reading of the COM map and the view, keeping no
 * result between calls, so a device that went away or came back shows at the next call. FactsOf
 * turns a name into facts for the queries by port; Carrying goes the other way, from an identity
 * through the whole map.
 */
#include "ports/port_watch.h"

namespace kelvo {
namespace {

UsbIdentity IdentityIn(const PortFacts& facts) {
  if (!facts.usb) return {};
  return {facts.vendorId, facts.productId, facts.serial};
}

}  // namespace

ComMapWatch::ComMapWatch()
    : ComMapWatch([] { return ReadComMap(); }, MakeSystemView(), DeviceRoot()) {}

// The view's paths lack the root, so root must be the folder the view was made with: "/tmp/t" and
// "/dev/ttyACM1" open as "/tmp/t/dev/ttyACM1".
ComMapWatch::ComMapWatch(MapReader map, std::unique_ptr<SystemView> view, std::string root)
    : map_(std::move(map)), view_(std::move(view)), root_(std::move(root)) {}

std::optional<PortFacts> ComMapWatch::FactsOf(const std::string& port) const {
  std::vector<ComPort> ports;
  if (const int number = ComNumber(port); number != 0) {
    const auto map = map_();
    if (!map) return std::nullopt;
    for (const ComPort& p : *map)
      if (p.number == number) ports.push_back(p);
  } else if (!port.empty()) {
    // Number 0 marks a plain path, which is described without consulting the map.
    ports.push_back({0, port});
  }
  if (ports.empty()) return std::nullopt;
  return DescribePorts(*view_, ports).front();
}

bool ComMapWatch::Present(const std::string& port) const {
  const auto facts = FactsOf(port);
  // A link whose node has gone leaves the device empty.
  return facts && !facts->device.empty();
}

UsbIdentity ComMapWatch::IdentityOf(const std::string& port) const {
  const auto facts = FactsOf(port);
  return facts ? IdentityIn(*facts) : UsbIdentity{};
}

std::string ComMapWatch::NodeOf(const std::string& port) const {
  const auto facts = FactsOf(port);
  return facts && !facts->device.empty() ? root_ + facts->device : std::string();
}

std::optional<ComPort> ComMapWatch::Carrying(const UsbIdentity& identity) const {
  // Without a serial number, every non-USB port would match the empty identity.
  if (!identity.Known()) return std::nullopt;
  const auto map = map_();
  if (!map) return std::nullopt;
  for (const PortFacts& facts : DescribePorts(*view_, *map)) {
    if (!facts.device.empty() && IdentityIn(facts) == identity) return ComPort{facts.com, root_ + facts.device};
  }
  return std::nullopt;
}

}  // namespace kelvo
