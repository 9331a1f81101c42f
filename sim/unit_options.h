// The options of one unit of a kelvo-sim that simulates several loggers
// (--units N): each unit its own identity, track, faults and files,
// derived from the options given for all of them.
#pragma once

#include "sim/sim_options.h"

namespace kelvo::sim {

// The options unit `unit` (1..units) runs with:
// - its faults: those without a unit prefix and those prefixed with its
//   number (the prefix taken off);
// - with more than one unit, unit i has the serial number and track seed
//   given plus i - 1 and the user name given followed by i (unit 1 keeps
//   the user name as given), and each file it writes (--trace,
//   --firmware-out, --log-out, --trk-out) is named FILE-i.
// With one unit nothing else changes.
Options UnitOptions(const Options& all, int unit, int units);

// "PATH-i" for a path of unit i when there are several units, else PATH.
std::string UnitPath(const std::string& path, int unit, int units);

}  // namespace kelvo::sim
