// kelvo update FIRMWARE.bin: the "Update" button of the firmware panel,
// headless. No Data Link connection is made first; the procedure reboots the
// device into its boot loader when its firmware answers.
#include <cstdio>
#include <filesystem>

#include "cli/command.h"
#include "cli/context.h"
#include "cli/interrupt.h"
#include "cli/runner.h"
#include "cli/update_bench_run.h"
#include "firmware/firmware_update.h"

namespace kelvo::cli {
namespace {

// The update on the chosen port.
int UpdateRun(Context& ctx, const std::string& file) {
  const PortSelection port{static_cast<uint8_t>(ctx.portNumber),
                           BaudIndexOf(static_cast<int32_t>(ctx.options.baud)), ctx.portGivenAs};
  const int64_t start = ctx.clock.Counter();
  const UpdateResult result =
      ctx.feedback.Present(ctx.session().firmware.UpdateFirmware(file, [port] { return port; }, true));
  const double seconds = static_cast<double>(ctx.clock.Counter() - start) / static_cast<double>(ctx.clock.Frequency());
  ctx.feedback.FinishProgress();
  ctx.outcome = OutcomeName(result.outcome);
  // The detail is what a person was told: the outcome's box, or for a port
  // that did not open the line naming its cause, which follows this; the
  // result's own detail names only the step.
  if (!result.ok() && result.outcome != Outcome::NoPort)
    ctx.detail = !ctx.feedback.lastBox.empty() ? ctx.feedback.lastBox : result.detail;
  // An interrupt shows no box: the detail says so, and where it left the device.
  if (Interrupted() && ctx.detail.empty())
    ctx.detail = "kelvo update: interrupted" + (result.deviceState.empty() ? "" : "; " + result.deviceState);
  // What state the device is left in belongs to the error: -q keeps it.
  if (ctx.options.quiet && !result.deviceState.empty()) ctx.Error(result.deviceState);
  if (ctx.options.json) {
    ctx.json().Key("seconds").Decimal(seconds, 1);
    if (!result.deviceState.empty()) ctx.json().Key("deviceState").String(result.deviceState);
  }
  switch (result.outcome) {
    case Outcome::Done: return kExitOk;
    case Outcome::Cancelled: return kExitInterrupted;
    default: return kExitFailed;
  }
}

Plan RunUpdate(Context& ctx, const Arguments& args) {
  if (args.Positional().size() != 1) return Usage(ctx, "give exactly one firmware file");
  const std::string file = args.Positional().front();
  // The file before any port: the search for the device opens ports too.
  if (const auto refused = ctx.session().firmware.CheckFile(file)) {
    ctx.feedback.Present(*refused);
    // A refusal's box says why; a question answered No says nothing more.
    if (refused->outcome == Outcome::Cancelled)
      ctx.detail = file + " was not sent: not confirmed (--yes answers Yes)";
    return kExitUsage;
  }
  // Several units, every unit answering, or a battery floor: the bench.
  BenchChoice bench;
  bench.all = args.Has("--all");
  bench.progressLines = args.Has("--progress");
  if (bench.progressLines && args.Value("--progress") != "jsonl") return Usage(ctx, "--progress takes jsonl");
  if (args.Has("--min-battery")) {
    const auto floor = ParseInteger(args.Value("--min-battery"));
    if (!floor || *floor < 0 || *floor > 65535) return Usage(ctx, "--min-battery takes a reading from 0 to 65535");
    bench.minBattery = static_cast<int>(*floor);
  }
  bench.ports = ctx.options.ports;
  if (bench.ports.empty() && !ctx.options.port.empty()) bench.ports.push_back(ctx.options.port);  // KELVO_PORT
  const bool onBench = bench.all || bench.progressLines || bench.minBattery || ctx.options.ports.size() > 1;
  std::error_code ec;
  const auto bytes = std::filesystem::file_size(file, ec);
  if (ctx.options.json) ctx.json().Key("file").String(file).Key("bytes").Number(ec ? 0 : static_cast<long long>(bytes));
  ctx.feedback.firmwareBytes = ec ? 0 : static_cast<long long>(bytes);
  if (onBench) {
    if (bench.ports.empty() && !bench.all) return Usage(ctx, "name the units with --port (one or more) or --all");
    return RunBenchUpdate(ctx, file, bench);
  }
  return [file](Context& ctx) { return UpdateRun(ctx, file); };
}

}  // namespace

Command UpdateCommand() {
  return {
      .name = "update",
      .arguments = "FIRMWARE.bin [--yes] [--all] [--min-battery N] [--progress jsonl]",
      .help = "Programs the device with a firmware image of 1 to 131072 bytes, as the \"Update\"\n"
              "button does. The file is looked at before any port: one that is missing, empty, a\n"
              "folder, larger than 131072 bytes or unreadable is refused (exit 2), and one whose\n"
              "name does not end in .bin, that is smaller than 1 KB, or that is named as one of\n"
              "the files this tool writes (its track memory image Drimo_TRK_64KB.bin, the image\n"
              "to upload Drimo_TRK_64KB_X.BIN, TRK_0_RMC.TXT to TRK_3_RMC.TXT) is sent only when\n"
              "the question is answered Yes (--yes answers it; exit 2 otherwise).\n"
              "If the device's firmware answers, it is rebooted into its boot loader\n"
              "(the port is closed while it restarts, at most about 14 s, and reopened, up to five\n"
              "tries: as soon as the port is seen to leave and come back, and on Linux where its\n"
              "USB serial number comes back, also under another node), the boot loader\n"
              "is woken with 'a' and '1' and must answer 'C', then the image goes by YMODEM.\n"
              "Progress marks, the outcome box and (on a terminal) a progress bar go to standard\n"
              "error; --json writes file, bytes, seconds and outcome. Exit 0 only when the firmware was\n"
              "programmed successfully; 130 when interrupted by Ctrl-C, 143 by SIGTERM (a transfer\n"
              "under way is cancelled with CAN CAN to the boot loader). A device already in its\n"
              "boot loader does not answer the port search: name its port with --port or\n"
              "KELVO_PORT.\n"
              "A bench: --port given several times, or --all, updates every unit at once with the\n"
              "same image, each on its own port; on a terminal a table shows each unit's port,\n"
              "serial number, phase, percent and rate, and at the end one line per unit gives its\n"
              "outcome on standard output. A unit that fails stops no other; exit 0 only when\n"
              "every unit was programmed, and the units not programmed are named.",
      .options = {{.name = "--yes"},
                  {.name = "--all",
                   .help = "update every USB serial port where a Kelvo answers CMD_SYNC or its\nboot loader answers 'C'"},
                  {.name = "--min-battery",
                   .value = "N",
                   .help = "read each unit's battery first (as the self-test shows it); a unit\nbelow N, or without a reading, is skipped and counts as failed"},
                  {.name = "--progress",
                   .value = "jsonl",
                   .help = "one JSON object per unit and phase change on standard error",
                   .values = Values::Choices("jsonl")}},
      .manual = "A file that is refused is refused with its cause.",
      .json = {{"units", "on a bench: each unit's port, serial, outcome, detail, deviceState, battery and seconds"},
               {"file", "the firmware file"},
               {"bytes", "its size"},
               {"seconds", "how long the update took"},
               {"deviceState", "where the run left the device, when it did not end well"}},
      .needs = Needs::Port,
      .usage = UsageLine::Plain,
      .operands = Values::FilesOf("bin"),
      .run = RunUpdate,
  };
}

}  // namespace kelvo::cli
