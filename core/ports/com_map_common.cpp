// The parts of the COM map that are the same on every platform; the map
// itself comes from com_map.cpp (Linux) or com_map_win32.cpp (the registry).
#include "ports/com_map.h"

#include <cstdlib>

namespace kelvo {

std::string DeviceRoot() {
  const char* root = std::getenv("KELVO_DEVICE_ROOT");
  return root != nullptr ? std::string(root) : std::string();
}

int ComNumber(const std::string& name) {
  if (name.size() < 4 || name.compare(0, 3, "COM") != 0) return 0;
  int n = 0;
  for (size_t i = 3; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return 0;
    n = n * 10 + (name[i] - '0');
    if (n > 255) return 0;
  }
  return n;
}

PortResolver ComMapResolver() {
  return [](const std::string& name) { return ResolveComPort(name); };
}

int ReadSerialCommPorts(std::vector<std::string>& table, size_t capacity,
                        const ComMapRoots& roots) {
  auto map = ReadComMap(roots);
  if (!map) return -1;
  table.clear();
  for (const ComPort& p : *map) {
    if (table.size() >= capacity) break;
    table.push_back("COM" + std::to_string(p.number));
  }
  return static_cast<int>(table.size());
}

}  // namespace kelvo
