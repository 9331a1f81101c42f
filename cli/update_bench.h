// The service bench: one firmware image into many loggers at once. Each unit
// has its own port, session and worker thread (the core keeps no state
// between sessions), is followed through its reboot by its port watch, and
// ends on its own: a unit that fails never stops the others. While they run,
// what each is doing is kept in a row the front end draws (a live table on a
// terminal, a JSON line per change for a production line's own tools).
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "feedback/operation_result.h"
#include "platform/platform.h"
#include "ports/port_watch.h"

namespace kelvo::cli {

// What a unit runs on: its serial port and clock, and the watch that follows
// it through its reboot (none: the fixed waits).
struct UnitPlatform {
  std::unique_ptr<SerialBackend> ownSerial;
  std::unique_ptr<Clock> ownClock;
  std::unique_ptr<PortWatch> ownWatch;
  SerialBackend* serial = nullptr;  // ownSerial's, or one the caller keeps
  Clock* clock = nullptr;
  const PortWatch* watch = nullptr;
};
// Makes the platform of the unit on `port` ("COM5" or a device path).
using UnitPlatformFactory = std::function<UnitPlatform(const std::string& port)>;

struct BenchRequest {
  std::string image;               // checked (and confirmed) by the caller
  std::vector<std::string> ports;  // "COM5" or device paths, one per unit
  uint8_t baudIndex = 7;
  // The least battery reading a unit may have to be updated; none: not read.
  std::optional<int> minBattery;
};

// What a unit is doing now, as the table shows it.
struct UnitRow {
  std::string port;
  std::string serial;  // the logger's serial number, else its USB one; empty when not known
  std::string phase;
  int percent = -1;    // of the image sent; -1 before the transfer
  double rate = 0;     // bytes per second of the transfer
  bool ended = false;
};

struct UnitResult {
  std::string port;
  std::string serial;
  Outcome outcome = Outcome::Failed;
  std::string detail;       // what went wrong, in words
  std::string deviceState;  // where the unit was left, and what to do
  std::optional<int> battery;
  bool skipped = false;     // below --min-battery or no reading: not touched
  double seconds = 0;
};

class UpdateBench {
 public:
  UpdateBench(BenchRequest request, UnitPlatformFactory platforms);

  // Called from the units' threads each time a row changes (under the
  // bench's lock, so one at a time).
  std::function<void(size_t unit, const UnitRow& row)> rowChanged;

  // Runs every unit to its end; the results in the order of the ports.
  std::vector<UnitResult> Run();
  // A copy of the rows as they are now (for a table drawn on a timer).
  std::vector<UnitRow> Rows() const;

 private:
  class UnitFeedback;
  UnitResult RunUnit(size_t index);
  void Change(size_t index, const std::function<void(UnitRow&)>& change);

  BenchRequest request_;
  UnitPlatformFactory platforms_;
  mutable std::mutex lock_;
  std::vector<UnitRow> rows_;
};

// "COM5  000001234  Sending 42 %  42 %  44.1 KB/s": one row of the table,
// its columns at the widths given.
std::string TableLine(const UnitRow& row, size_t portWidth);
// The end line of a unit: "COM5 000001234: programmed (12.4 s)", or how it
// ended and where it was left.
std::string EndLine(const UnitResult& result);
// One JSON object of a row, for --progress jsonl.
std::string ProgressJson(const UnitRow& row);
// The outcome's word in the documents ("done", "failed", "skipped"...).
std::string UnitOutcomeWord(const UnitResult& result);

}  // namespace kelvo::cli
