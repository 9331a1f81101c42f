// kelvo update FIRMWARE.bin: the "Update" button of the firmware panel,
// headless. No Data Link connection is made first; the procedure reboots the
// device into its boot loader when its firmware answers.
#include <cstdio>
#include <filesystem>

#include "cli/command.h"
#include "cli/context.h"
#include "cli/interrupt.h"
#include "cli/runner.h"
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
  std::error_code ec;
  const auto bytes = std::filesystem::file_size(file, ec);
  if (ctx.options.json) ctx.json().Key("file").String(file).Key("bytes").Number(ec ? 0 : static_cast<long long>(bytes));
  ctx.feedback.firmwareBytes = ec ? 0 : static_cast<long long>(bytes);
  return [file](Context& ctx) { return UpdateRun(ctx, file); };
}

}  // namespace

Command UpdateCommand() {
  return {
      .name = "update",
      .arguments = "FIRMWARE.bin [--yes]",
      .help = "Programs the device with a firmware image of 1 to 131072 bytes, as the \"Update\"\n"
              "button does. The file is looked at before any port: one that is missing, empty, a\n"
              "folder, larger than 131072 bytes or unreadable is refused (exit 2), and one whose\n"
              "name does not end in .bin, that is smaller than 1 KB, or that is named as one of\n"
              "the files this tool writes (its track memory image Drimo_TRK_64KB.bin, the image\n"
              "to upload Drimo_TRK_64KB_X.BIN, TRK_0_RMC.TXT to TRK_3_RMC.TXT) is sent only when\n"
              "the question is answered Yes (--yes answers it; exit 2 otherwise).\n"
              "If the device's firmware answers, it is rebooted into its boot loader\n"
              "(the port is closed for about 14 s and reopened, up to five tries), the boot loader\n"
              "is woken with 'a' and '1' and must answer 'C', then the image goes by YMODEM.\n"
              "Progress marks, the outcome box and (on a terminal) a progress bar go to standard\n"
              "error; --json writes file, bytes, seconds and outcome. Exit 0 only when the firmware was\n"
              "programmed successfully; 130 when interrupted by Ctrl-C, 143 by SIGTERM (a transfer\n"
              "under way is cancelled with CAN CAN to the boot loader). A device already in its\n"
              "boot loader does not answer the port search: name its port with --port or\n"
              "KELVO_PORT.",
      .options = {{.name = "--yes"}},
      .manual = "A file that is refused is refused with its cause.",
      .json = {{"file", "the firmware file"},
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
