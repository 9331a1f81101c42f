/*
 * Derives one unit's options from a copy of the shared ones, replacing the faults and, with
 * several units, the identity, seed and output files.
 */
#include "sim/unit_options.h"

#include "sim/faults.h"
#include "sim/sim_device.h"

namespace kelvo::sim {

std::string UnitPath(const std::string& path, int unit, int units) {
  return units > 1 ? path + "-" + std::to_string(unit) : path;
}

Options UnitOptions(const Options& all, int unit, int units) {
  Options mine = all;
  std::vector<std::string> faults;
  for (const std::string& text : all.All("fault")) {
    const auto split = SplitUnitFault(text);
    // A text that SplitUnitFault gives no result for is dropped; unit 0 matches every unit.
    if (split && (split->unit == 0 || split->unit == unit)) faults.push_back(split->fault);
  }
  mine.Set("fault", faults);
  // The return comes after the fault filter, so a single unit also gets its faults without
  // prefixes.
  if (units == 1) return mine;

  const DeviceState defaults;
  // With the default serial number 1234, unit 3 gets 1236.
  mine.Set("serial", {std::to_string(all.Int("serial", defaults.serialNumber) + unit - 1)});
  mine.Set("seed", {std::to_string(all.Int("seed", 1) + unit - 1)});
  const std::string user = all.Text("user", defaults.userName);
  mine.Set("user", {unit == 1 ? user : user + std::to_string(unit)});
  for (const char* file : {"trace", "firmware-out", "log-out", "trk-out"}) {
    if (all.Has(file)) mine.Set(file, {UnitPath(all.Text(file), unit, units)});
  }
  return mine;
}

}  // namespace kelvo::sim
