// kelvo update on a bench: several --port, or --all, or --min-battery. The
// image has been checked once already; every unit gets the same one.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/update_bench.h"

namespace kelvo::cli {

class Context;

struct BenchChoice {
  std::vector<std::string> ports;  // as given: COM<n>, <n> or a device path
  bool all = false;                // every USB serial port where a Kelvo or its boot loader answers
  std::optional<int> minBattery;
  bool progressLines = false;      // --progress jsonl
};

// Runs the bench and reports it: a live table on a terminal, one end line
// per unit, the units in the JSON document. Exit 0 only when every unit was
// programmed; 130 or 143 when a signal stopped the run.
int RunBenchUpdate(Context& ctx, const std::string& image, const BenchChoice& choice);

// Of the candidate ports, those where a Kelvo answers CMD_SYNC or a boot
// loader answers with 'C', each probed on a thread of its own, in the
// candidates' order.
std::vector<std::string> FindAnsweringPorts(const std::vector<std::string>& candidates,
                                            const UnitPlatformFactory& platforms, uint8_t baudIndex);

}  // namespace kelvo::cli
