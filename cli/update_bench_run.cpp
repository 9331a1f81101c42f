/*
 * Runs the bench for the update command: it settles which ports hold units, starts an UpdateBench
 * on a thread of its own and shows the progress from the calling thread. The ports named by the
 * user come first, and a search for answering USB ports can add more. When the bench is through,
 * the results become end lines, the JSON units array and the exit code. The runner hands its
 * results over under a lock, with a flag and a condition variable.
 */
#include "cli/update_bench_run.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "cli/command.h"
#include "cli/context.h"
#include "cli/interrupt.h"
#include "cli/json_writer.h"
#include "cli/quiet_session.h"
#include "platform/platform_factory.h"
#include "ports/com_map.h"
#include "ports/port_facts.h"
#include "protocol/codes.h"
#include "session/session.h"

namespace kelvo::cli {
namespace {

// A Kelvo's firmware (CMD_SYNC acknowledged) or its boot loader ('C') on the port.
bool Answers(const std::string& port, const UnitPlatformFactory& platforms, uint8_t baudIndex) {
  UnitPlatform platform = platforms(port);
  InterruptWatch watch(*platform.clock);
  SilentFeedback quiet;
  NoPrograms programs;
  NoDocuments documents;
  Session session(Platform{quiet, watch, watch, *platform.serial, programs, documents, nullptr});
  watch.Watch(&session.channel);
  const int number = ComNumber(port);
  session.connection.ReopenPort(
      PortSelection{static_cast<uint8_t>(number), baudIndex, number == 0 ? port : std::string()});
  SerialChannel& channel = session.channel;
  // Without an open port there is nothing to ask, so the port counts as not answering.
  if (channel.openPort == nullptr) return false;
  // Bytes still coming in from before must not be read as the reply to the sync.
  channel.DrainUntilQuiet(*channel.openPort);
  session.link.SendCommand(channel.openPort, CMD_SYNC);
  bool found = session.link.WaitForReply(channel.openPort, RSP_ACK, 500) == 0;
  // The boot loader is tried only when the firmware gave no acknowledgement, and not after an
  // abort, so that an interrupt ends the probe soon.
  if (!found && !channel.abortRequested) found = session.firmware.DetectBootloader();
  // The port is given back here because the unit's update opens it again in a session of its own.
  channel.CloseSerialPort(channel.openPort);
  channel.openPort = nullptr;
  return found;
}

// The system's pieces for a unit on `port`.
UnitPlatform SystemPlatform(const std::string&) {
  UnitPlatform p;
  p.ownSerial = MakeSerialBackend(ComMapResolver());
  p.ownClock = MakeSystemClock();
  p.ownWatch = std::make_unique<ComMapWatch>();
  // These point at the heap objects and not into the struct, so they stay valid when the struct is
  // moved.
  p.serial = p.ownSerial.get();
  p.clock = p.ownClock.get();
  p.watch = p.ownWatch.get();
  return p;
}

// "COM5" for "5" or "COM5"; a path stays a path.
std::string PortName(const std::string& given) {
  // One spelling for each COM port lets the search compare names: a given "5" matches the
  // candidate "COM5" and is not added twice.
  const std::optional<int> number = PortOptionNumber(given);
  return number && *number != 0 ? "COM" + std::to_string(*number) : given;
}

// The live table on a terminal, redrawn in place while the units run.
class LiveTable {
 public:
  // The row count must match the rows given to Draw, which moves the cursor up by it.
  LiveTable(FILE* out, size_t rows) : out_(out), rows_(rows) {}
  void Draw(const std::vector<UnitRow>& rows) {
    size_t width = 4;
    for (const UnitRow& row : rows) width = std::max(width, row.port.size());
    // The first drawing has nothing to go back over. Later ones with three units go up three lines
    // and clear each line before writing, so a shorter text leaves no remains.
    if (drawn_) std::fprintf(out_, "\x1b[%zuA", rows_);
    for (const UnitRow& row : rows) std::fprintf(out_, "\r\x1b[2K%s\n", TableLine(row, width).c_str());
    std::fflush(out_);
    drawn_ = true;
  }

 private:
  FILE* out_;
  size_t rows_;
  bool drawn_ = false;
};

}  // namespace

std::vector<std::string> FindAnsweringPorts(const std::vector<std::string>& candidates,
                                            const UnitPlatformFactory& platforms, uint8_t baudIndex) {
  // Chars and not bools: vector<bool> packs its elements into shared words, which the probe
  // threads could not write at the same time without a race.
  std::vector<char> answered(candidates.size(), 0);
  std::vector<std::thread> probes;
  for (size_t i = 0; i < candidates.size(); ++i)
    probes.emplace_back([&, i] { answered[i] = Answers(candidates[i], platforms, baudIndex) ? 1 : 0; });
  for (std::thread& probe : probes) probe.join();
  std::vector<std::string> found;
  for (size_t i = 0; i < candidates.size(); ++i)
    if (answered[i]) found.push_back(candidates[i]);
  return found;
}

int RunBenchUpdate(Context& ctx, const std::string& image, const BenchChoice& choice) {
  InstallInterruptHandlers();
  const uint8_t baudIndex = BaudIndexOf(static_cast<int32_t>(ctx.options.baud));
  BenchRequest request;
  request.image = image;
  request.baudIndex = baudIndex;
  request.minBattery = choice.minBattery;
  for (const std::string& port : choice.ports) request.ports.push_back(PortName(port));
  if (choice.all) {
    // Every USB serial port of the map; what answers there is a unit.
    std::vector<std::string> candidates;
    // A map that cannot be read leaves no candidates, which is handled like a search that found
    // nothing.
    if (const auto map = ReadComMap()) {
      for (const PortFacts& facts : DetectionCandidates(DescribePorts(*MakeSystemView(), *map)))
        if (facts.usb) candidates.push_back("COM" + std::to_string(facts.com));
    }
    ctx.Note("kelvo update: looking for units on " + std::to_string(candidates.size()) + " USB serial port" +
             (candidates.size() == 1 ? "" : "s"));
    // Ports named by the user are kept without a probe; only those found in addition are appended.
    for (const std::string& port : FindAnsweringPorts(candidates, SystemPlatform, baudIndex))
      if (std::find(request.ports.begin(), request.ports.end(), port) == request.ports.end())
        request.ports.push_back(port);
    // An interrupt can cut probes short, so the list may lack units; the run stops before any
    // update starts.
    if (Interrupted()) {
      ctx.detail = "kelvo update: interrupted while looking for units; nothing was changed";
      ctx.Error(ctx.detail);
      return ExitForSignal(InterruptSignal());
    }
    if (request.ports.empty()) {
      ctx.detail = "kelvo update: no Kelvo and no boot loader answered on a USB serial port";
      ctx.Error(ctx.detail);
      return kExitFailed;
    }
  }

  UpdateBench bench(request, SystemPlatform);
  // Table and JSON lines both go to ctx.err, and the table's cursor moves would break up the
  // lines, so only one of them is used.
  const bool table = ctx.feedback.progressBars && !ctx.options.quiet && !choice.progressLines;
  if (choice.progressLines) {
    bench.rowChanged = [&ctx](size_t, const UnitRow& row) {
      std::fprintf(ctx.err, "%s\n", ProgressJson(row).c_str());
      std::fflush(ctx.err);
    };
  }
  std::vector<UnitResult> results;
  std::mutex lock;
  std::condition_variable finished;
  bool done = false;
  // The bench blocks until the last unit ends, so it runs here while the calling thread draws. The
  // captured locals outlive it because it is joined below.
  std::thread runner([&] {
    std::vector<UnitResult> r = bench.Run();
    std::lock_guard<std::mutex> hold(lock);
    results = std::move(r);
    done = true;
    finished.notify_all();
  });
  {
    LiveTable live(ctx.err, request.ports.size());
    std::unique_lock<std::mutex> hold(lock);
    while (!done) {
      if (table) {
        // Drawing is done without the lock so that the runner can hand over its results meanwhile.
        // A finish during the drawing is not missed, since wait_for checks the flag before it
        // sleeps.
        hold.unlock();
        live.Draw(bench.Rows());
        hold.lock();
      }
      finished.wait_for(hold, std::chrono::milliseconds(250), [&] { return done; });
    }
    // Rows may have changed since the last drawing, so the table is drawn once more with the final
    // states.
    if (table) {
      hold.unlock();
      live.Draw(bench.Rows());
    }
  }
  runner.join();

  std::vector<std::string> failed;
  for (const UnitResult& unit : results) {
    ctx.Result(EndLine(unit));
    // A skipped unit counts as not programmed and makes the exit code a failure.
    if (unit.outcome != Outcome::Done || unit.skipped) failed.push_back(unit.port);
  }
  if (ctx.options.json) {
    JsonWriter& json = ctx.json();
    json.Key("units").BeginArray();
    for (const UnitResult& unit : results) {
      json.BeginObject().Key("port").String(unit.port);
      if (!unit.serial.empty()) json.Key("serial").String(unit.serial);
      json.Key("outcome").String(UnitOutcomeWord(unit));
      if (!unit.detail.empty()) json.Key("detail").String(unit.detail);
      if (!unit.deviceState.empty()) json.Key("deviceState").String(unit.deviceState);
      if (unit.battery) json.Key("battery").Number(*unit.battery);
      json.Key("seconds").Decimal(unit.seconds, 1).EndObject();
    }
    json.EndArray();
  }
  // If all units were programmed the run is a success, even when an interrupt came late.
  if (failed.empty()) return kExitOk;
  std::string names;
  // With COM7 and COM9 failing out of five, the detail ends "2 of 5 units not programmed: COM7,
  // COM9".
  for (const std::string& port : failed) names += (names.empty() ? "" : ", ") + port;
  ctx.outcome = Interrupted() ? "interrupted" : "failed";
  ctx.detail = "kelvo update: " + std::to_string(failed.size()) + " of " + std::to_string(results.size()) +
               " units not programmed: " + names;
  ctx.Error(ctx.detail);
  return Interrupted() ? ExitForSignal(InterruptSignal()) : kExitFailed;
}

}  // namespace kelvo::cli
