// Which port `kelvo` uses: --port, else KELVO_PORT, else the first port of
// the map that answers CMD_SYNC, tried in the order below.
#pragma once

#include <string>
#include <vector>

#include "link/com_map.h"

namespace kelvo::cli {

struct PortCandidate {
  int number = 0;
  std::string path;    // what the map gives: a link of the map folder or a /dev node
  std::string device;  // the node behind it (the link's target)
  bool mapLink = false;
};

// The map with every link resolved to its device.
std::vector<PortCandidate> DescribeMap(const std::vector<ComPort>& map, const std::string& mapFolder);

// The ports auto-detection tries, in order: the links of the map folder
// (set up for this device), then ttyACM*, then ttyUSB*, each by number. An
// on-board UART (ttyS*, also behind a link) is never tried: it would be sent
// frames at the device's rate for nothing.
std::vector<PortCandidate> DetectionOrder(const std::vector<PortCandidate>& ports);

// "COM5 (/dev/ttyACM4)"; just "COM5" when the device is not known.
std::string PortLabel(int number, const std::string& device);

}  // namespace kelvo::cli
