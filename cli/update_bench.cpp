/*
 * Puts one firmware image into several units in parallel, with a worker thread and a session for
 * each port. A unit has the same index in the ports, the rows and the results, so a worker fills
 * its own result without a lock, while row changes go through Change under the bench's lock.
 * RunUnit may check the battery first and then sends the image; its session reports through a
 * UnitFeedback, which turns phases and bar moves into row changes. The functions at the end turn
 * rows and results into text.
 */
#include "cli/update_bench.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "cli/interrupt.h"
#include "cli/json_writer.h"
#include "cli/quiet_session.h"
#include "device/connection.h"
#include "session/session.h"

namespace kelvo::cli {
namespace {

std::string Digits9(uint32_t serial) {
  // Ten digits is the most a uint32_t needs, so 16 bytes are enough; 1234 gives "000001234".
  char text[16];
  std::snprintf(text, sizeof text, "%09u", static_cast<unsigned>(serial));
  return text;
}

}  // namespace

// What a unit's session tells: its phase and the firmware bar go into its
// row; memo lines and boxes are the unit's own log, kept for its end line.
class UpdateBench::UnitFeedback : public Feedback {
 public:
  UnitFeedback(UpdateBench& bench, size_t index, Clock& clock, long long imageBytes)
      : bench_(bench), index_(index), clock_(clock), imageBytes_(imageBytes) {}

  void MemoLine(std::string_view) override {}
  void PortMemoLine(std::string_view) override {}
  void ReceiveDump(std::string_view) override {}
  void Notice(std::string_view text, std::string_view) override { lastBox = std::string(text); }
  // No one answers a question in the middle of a bench run.
  bool Ask(std::string_view, std::string_view) override { return false; }
  void SetPhaseText(std::string_view text) override {
    const std::string phase(text);
    bench_.Change(index_, [&](UnitRow& row) { row.phase = phase; });
  }
  // The rate is the average since the bar last stood at zero: 96000 bytes at 50 % after 2 s give
  // 24000 bytes per second. A bar at zero only restarts the clock and leaves the row alone, so the
  // row keeps its -1 until the first real percent.
  void BarMoved(const ProgressBar& bar) override {
    if (&bar != &firmwareBar) return;
    const int percent = bar.Percent();
    const double now = Seconds();
    // The bar set back at the start: the transfer has not begun.
    if (percent <= 0) {
      sendStart_ = now;
      return;
    }
    const double elapsed = now - sendStart_;
    const double rate = elapsed > 0 ? static_cast<double>(imageBytes_) * percent / 100.0 / elapsed : 0;
    bench_.Change(index_, [&](UnitRow& row) {
      row.percent = percent;
      row.rate = rate;
    });
  }

  std::string lastBox;

 private:
  double Seconds() const {
    return static_cast<double>(clock_.Counter()) / static_cast<double>(clock_.Frequency());
  }

  UpdateBench& bench_;
  size_t index_;
  Clock& clock_;
  long long imageBytes_;
  double sendStart_ = 0;
};

UpdateBench::UpdateBench(BenchRequest request, UnitPlatformFactory platforms)
    : request_(std::move(request)), platforms_(std::move(platforms)) {
  // The rows follow the order of the ports, and -1 keeps percent and rate out of the table until
  // the transfer moves.
  for (const std::string& port : request_.ports) rows_.push_back(UnitRow{port, {}, "Waiting\u2026", -1, 0, false});
}

std::vector<UnitRow> UpdateBench::Rows() const {
  std::lock_guard<std::mutex> hold(lock_);
  return rows_;
}

// The lock is held through the callback as well, so the callback sees the row just as it was
// changed. It must not call Rows(), which takes the same non-recursive lock.
void UpdateBench::Change(size_t index, const std::function<void(UnitRow&)>& change) {
  std::lock_guard<std::mutex> hold(lock_);
  change(rows_[index]);
  if (rowChanged) rowChanged(index, rows_[index]);
}

// Set rowChanged before calling this, since the workers read it. The results have their full size
// before the first thread starts, so no element moves while the workers write, and all threads are
// joined before the vector is returned.
std::vector<UnitResult> UpdateBench::Run() {
  std::vector<UnitResult> results(request_.ports.size());
  std::vector<std::thread> workers;
  for (size_t i = 0; i < request_.ports.size(); ++i)
    workers.emplace_back([this, i, &results] { results[i] = RunUnit(i); });
  for (std::thread& worker : workers) worker.join();
  return results;
}

UnitResult UpdateBench::RunUnit(size_t index) {
  const std::string& port = request_.ports[index];
  UnitResult result;
  result.port = port;
  // Declared before the watch and the session that refer to its clock and serial port, so it is
  // destroyed after them.
  UnitPlatform platform = platforms_(port);
  InterruptWatch watch(*platform.clock);
  std::error_code ec;
  // The error_code form does not throw for a file that cannot be read; the size is then 0 and the
  // rate shows as 0.
  const auto imageBytes = std::filesystem::file_size(request_.image, ec);
  UnitFeedback form(*this, index, *platform.clock, ec ? 0 : static_cast<long long>(imageBytes));
  NoPrograms programs;
  NoDocuments documents;
  Session session(Platform{form, watch, watch, *platform.serial, programs, documents, platform.watch});
  watch.Watch(&session.channel);
  const int64_t start = platform.clock->Counter();
  const auto seconds = [&] {
    return static_cast<double>(platform.clock->Counter() - start) / static_cast<double>(platform.clock->Frequency());
  };
  // Each return of RunUnit goes through here: it stamps the time, marks the row as ended and
  // returns a copy of the result, so the other fields must be set before the call.
  const auto end = [&](const std::string& phase) {
    result.seconds = seconds();
    Change(index, [&](UnitRow& row) {
      row.phase = phase;
      row.ended = true;
    });
    return result;
  };

  if (platform.watch != nullptr) {
    const UsbIdentity identity = platform.watch->IdentityOf(port);
    if (identity.Known()) {
      result.serial = identity.serial;
      Change(index, [&](UnitRow& row) { row.serial = identity.serial; });
    }
  }
  // A device path goes to the port as it is; a COM name by its number.
  const int number = ComNumber(port);
  const PortSelection selection{static_cast<uint8_t>(number), request_.baudIndex,
                                number == 0 ? port : std::string()};

  if (request_.minBattery) {
    Change(index, [&](UnitRow& row) { row.phase = "Reading the battery\u2026"; });
    const ConnectResult connected = session.connection.Connect(
        ConnectRequest{selection.port, selection.baudIndex, OperationMode::DataLink, selection.device});
    std::optional<uint16_t> reading;
    if (connected.ok()) {
      result.serial = Digits9(connected.info.serialNumber);
      Change(index, [&](UnitRow& row) { row.serial = result.serial; });
      reading = session.selfTest.ReadBattery().battery;
    }
    // No reading counts as too low. With a minimum of 40, a reading of 35 gives "battery 35 is
    // below 40; not updated", while 40 itself passes. The connection is closed only if it was
    // made.
    if (!reading || *reading < *request_.minBattery) {
      if (session.connection.connected == 1) session.connection.Disconnect();
      result.skipped = true;
      result.outcome = Outcome::Refused;
      result.detail = reading ? "battery " + std::to_string(*reading) + " is below " +
                                    std::to_string(*request_.minBattery) + "; not updated"
                              : "the battery could not be read; not updated";
      // An interrupt can be the reason for the missing reading, so it replaces the battery
      // message; the unit still counts as skipped.
      if (Interrupted()) {
        result.outcome = Outcome::Cancelled;
        result.detail = "interrupted before the update; not updated";
      }
      return end("Skipped");
    }
    result.battery = *reading;
  }

  const UpdateResult update =
      session.firmware.UpdateFirmware(request_.image, [selection] { return selection; }, true);
  result.outcome = update.outcome;
  result.deviceState = update.deviceState;
  if (!update.ok()) {
    result.detail = !form.lastBox.empty() ? form.lastBox : update.detail;
    // The last box of the result wins over the last notice, which wins over the plain detail.
    for (const std::string& box : update.boxes) result.detail = box;
    // UnitOutcomeWord and EndLine compare with this exact word; change it in all three places.
    if (Interrupted() && update.outcome == Outcome::Cancelled) result.detail = "interrupted";
  }
  if (update.ok()) return end("Programmed");
  return end(Interrupted() && update.outcome == Outcome::Cancelled
                 ? "Interrupted"
                 : "Not programmed (" + std::string(OutcomeName(update.outcome)) + ")");
}

std::string TableLine(const UnitRow& row, size_t portWidth) {
  std::string line = row.port;
  // The larger of the two widths is taken so that resize only pads and never cuts a long name.
  line.resize(std::max(portWidth, row.port.size()), ' ');
  std::string serial = row.serial.empty() ? "-" : row.serial;
  serial.resize(std::max<size_t>(12, serial.size()), ' ');
  line += "  " + serial + "  ";
  std::string phase = row.phase;
  line += phase;
  if (row.percent >= 0) {
    char tail[48];
    std::snprintf(tail, sizeof tail, "  %3d %%  %.1f KB/s", row.percent, row.rate / 1024.0);
    line += tail;
  }
  return line;
}

std::string UnitOutcomeWord(const UnitResult& result) {
  // Tested first because a skipped unit also carries an outcome, Refused or Cancelled.
  if (result.skipped) return "skipped";
  if (result.outcome == Outcome::Cancelled && result.detail == "interrupted") return "interrupted";
  return std::string(OutcomeName(result.outcome));
}

std::string EndLine(const UnitResult& result) {
  std::string line = result.port;
  if (!result.serial.empty()) line += " " + result.serial;
  char time[32];
  std::snprintf(time, sizeof time, " (%.1f s)", result.seconds);
  if (result.outcome == Outcome::Done && !result.skipped) return line + ": programmed" + time;
  // Line breaks become spaces so that each unit keeps to one line. The detail "interrupted" is not
  // added, as the outcome word already says it: "COM5: interrupted (3.2 s)".
  std::string detail = result.detail;
  for (char& c : detail)
    if (c == '\r' || c == '\n') c = ' ';
  line += ": " + UnitOutcomeWord(result);
  if (!detail.empty() && detail != "interrupted") line += ": " + detail;
  if (!result.deviceState.empty()) line += "; " + result.deviceState;
  return line + time;
}

// A serial that is not known and a transfer not yet begun leave their keys out; the rate is cut to
// whole bytes per second.
std::string ProgressJson(const UnitRow& row) {
  JsonWriter json;
  json.BeginObject().Key("unit").String(row.port);
  if (!row.serial.empty()) json.Key("serial").String(row.serial);
  json.Key("phase").String(row.phase);
  if (row.percent >= 0) json.Key("percent").Number(row.percent).Key("rate").Number(static_cast<long long>(row.rate));
  json.Key("ended").Bool(row.ended).EndObject();
  return json.Text();
}

}  // namespace kelvo::cli
