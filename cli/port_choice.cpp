/*
 * Turns the port map into candidates with their real device nodes and sorts them for
 * auto-detection. DescribeMap resolves the links first, because the rank used by DetectionOrder
 * goes by the name of the node and not of the link.
 */
#include "cli/port_choice.h"

#include <algorithm>
#include <filesystem>

namespace kelvo::cli {
namespace fs = std::filesystem;

namespace {

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// 0 map link, 1 ttyACM, 2 ttyUSB, 3 anything else; -1 never tried.
int Rank(const PortCandidate& p) {
  const std::string node = fs::path(p.device).filename().string();
  // Tested before mapLink, so that a map link leading to such a node is dropped too.
  if (StartsWith(node, "ttyS")) return -1;
  if (p.mapLink) return 0;
  if (StartsWith(node, "ttyACM")) return 1;
  if (StartsWith(node, "ttyUSB")) return 2;
  return 3;
}

}  // namespace

std::vector<PortCandidate> DescribeMap(const std::vector<ComPort>& map, const std::string& mapFolder) {
  std::vector<PortCandidate> ports;
  std::error_code ec;
  const fs::path folder = fs::weakly_canonical(mapFolder, ec);
  for (const ComPort& c : map) {
    PortCandidate p{c.number, c.device, c.device, false};
    // Only the parent folder is resolved here: resolving the link itself would give the folder of
    // its target, and no link would match.
    p.mapLink = fs::weakly_canonical(fs::path(c.device).parent_path(), ec) == folder;
    // A link whose target cannot be resolved keeps the map's path as its device.
    if (const fs::path target = fs::canonical(c.device, ec); !ec) p.device = target.string();
    ports.push_back(std::move(p));
  }
  return ports;
}

std::vector<PortCandidate> DetectionOrder(const std::vector<PortCandidate>& ports) {
  std::vector<PortCandidate> order;
  for (const PortCandidate& p : ports)
    if (Rank(p) >= 0) order.push_back(p);
  std::stable_sort(order.begin(), order.end(), [](const PortCandidate& a, const PortCandidate& b) {
    return Rank(a) != Rank(b) ? Rank(a) < Rank(b) : a.number < b.number;
  });
  return order;
}

std::string PortLabel(int number, const std::string& device) {
  std::string label = "COM" + std::to_string(number);
  if (!device.empty()) label += " (" + device + ")";
  return label;
}

}  // namespace kelvo::cli
