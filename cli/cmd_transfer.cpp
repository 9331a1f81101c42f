// kelvo download, kelvo clear, kelvo trk: the log memory transfers. The
// runner connects in Data Link mode as the Connect button does and
// disconnects after; each runs the button's handler.
#include <cstdio>
#include <filesystem>

#include "cli/command.h"
#include "cli/context.h"
#include "cli/download_report.h"
#include "cli/interrupt.h"
#include "cli/runner.h"
#include "files/file_kind.h"
#include "trackdata/sbp_record.h"
#include "transfer/log_clear.h"
#include "transfer/track_image.h"
#include "transfer/transfer_common.h"

namespace kelvo::cli {
namespace {

// Why a download ended early, in the words of its outcome.
std::string FailureCause(const DownloadResult& result) {
  // The count covers this run alone: a file resumed at 8000 bytes that ends at 12000 reads "after
  // 4000 bytes". The detail is not used for this outcome.
  if (result.outcome == Outcome::NoAnswer)
    return "the device stopped answering after " + std::to_string(result.bytesKept - result.resumedFrom) +
           " bytes";
  return result.detail.empty() ? "no cause given" : result.detail;
}

// A download whose target was there and not to be overwritten (the question
// answered No): said on standard error and as the detail, naming the file.
bool TellNotOverwritten(Context& ctx, const char* command, const OperationResult& result,
                        const std::string& file) {
  if (result.outcome != Outcome::Cancelled || Interrupted() || result.detail.rfind("not overwritten", 0) != 0)
    return false;
  const std::string line = "kelvo " + std::string(command) + ": " + file +
                           " was not overwritten (not confirmed; --yes answers Yes); nothing was downloaded";
  ctx.Error(line);
  ctx.detail = line;
  return true;
}

// The command that fetches the rest of `file`, on the port this run used.
void SuggestResume(Context& ctx, const std::string& file, const std::string& blockKb) {
  // The port is repeated as the user typed it; failing that, a detected number such as 3 becomes
  // "COM3". With number 0 no port was settled, and ResumeCommand gets an empty string.
  const std::string port = !ctx.options.port.empty() ? ctx.options.port
                           : ctx.portNumber != 0     ? "COM" + std::to_string(ctx.portNumber)
                                                     : std::string();
  std::fprintf(ctx.err, "to fetch the rest: %s\n",
               ResumeCommand(port, ctx.options.baud, file, blockKb).c_str());
}

// The download once connected; the run's options checked.
int DownloadRun(Context& ctx, const std::string& output, const std::string& first, const std::string& blockKb,
                int percent, uint16_t blockSize, bool yes, bool resume, bool verify) {
  Session& s = ctx.session();
  DownloadRequest request;
  request.blockSize = blockSize;
  request.file = output.empty() ? s.connection.DefaultLogFileName() : output;
  if (yes || ctx.options.yes) request.overwrite = true;
  if (percent != 0) request.firstPercent = percent;
  request.verify = verify;
  // A file to continue that does not exist yet (nor a part of it that a run
  // cut short kept) is simply written.
  std::error_code ec;
  request.resume = resume && (std::filesystem::exists(output, ec) || std::filesystem::exists(output + ".part", ec));
  const DownloadResult result = ctx.feedback.Present(s.logDownload.DownloadLog(request));
  if (ctx.options.json) {
    ctx.json()
        .Key("file").String(result.file)
        .Key("bytes").Number(result.bytesKept)
        .Key("newBytes").Number(result.bytesKept - result.resumedFrom)
        .Key("blocksRetried").Number(result.retries)
        .Key("seconds").Decimal(result.ms / 1000.0, 3);
  }
  ctx.outcome = OutcomeName(result.outcome);
  // An interrupted run's detail is the line that says what was kept.
  if (!result.ok() && result.outcome != Outcome::Cancelled) ctx.detail = FailureCause(result);
  // After the summary, the same run in plain words, read from the file as it now is.
  if (!result.summary.empty() && !result.file.empty()) {
    const LoadedFile log = LoadWholeFile(result.file);
    if (log.code == kLoadOk || log.code == kLoadNothingRead)
      ctx.feedback.MemoLine(DownloadReportLine(log.data, result.bytesKept - result.resumedFrom, result.ms,
                                           result.retries));
  }
  ctx.Disconnect();
  if (result.outcome == Outcome::Mismatch) {
    const std::string line = "kelvo download: cannot resume: " + output + " " + result.detail + "; nothing was changed";
    ctx.Error(line);
    ctx.detail = line;
    return kExitFailed;
  }
  if (TellNotOverwritten(ctx, "download", result, request.file)) return kExitFailed;
  const bool unchanged = request.resume && result.ok() && result.bytesKept == result.resumedFrom;
  if (unchanged) ctx.Note("kelvo download: " + output + " holds the whole log already");
  if (Interrupted()) {
    // What the file holds is what was kept: the blocks that arrived whole.
    if (!result.file.empty()) {
      ctx.Error("kelvo download: interrupted, " + KeptWords(result.bytesKept, result.file, result.untouched));
      SuggestResume(ctx, result.target, blockKb);
    } else {
      ctx.Error("kelvo download: interrupted, nothing was written");
    }
    return kExitInterrupted;
  }
  if (result.outcome == Outcome::NoData) return kExitNoData;
  if (result.leastPercent != 0) {
    // --first asked for a share of the log that holds no whole point.
    const std::string line = "kelvo download: --first " + first + ": " + result.detail + " (" +
                             std::to_string(result.leastPercent) + " is the least that gives one); nothing was downloaded";
    ctx.Error(line);
    ctx.detail = line;
    return kExitUsage;
  }
  // A failed download keeps the blocks that arrived whole: say where.
  if (!result.ok() && !result.file.empty() && std::filesystem::exists(result.file, ec)) {
    ctx.Error("kelvo download: failed (" + FailureCause(result) + "), " +
              KeptWords(result.bytesKept, result.file, result.untouched));
    // Only a transfer that the device or the line broke off can be continued.
    if (result.continuable) SuggestResume(ctx, result.target, blockKb);
  } else if (result.continuable) {
    ctx.Error("kelvo download: failed: " + FailureCause(result));
  }
  const std::string bytes = std::to_string(result.bytesKept);
  if (unchanged) {
    ctx.Result("kept " + result.file + " as it was (" + bytes + " bytes)");
  } else if (result.ok() && request.resume) {
    ctx.Result("saved " + result.file + " (" + bytes + " bytes, " +
               std::to_string(result.bytesKept - result.resumedFrom) + " of them new)");
  } else if (result.ok()) {
    ctx.Result("saved " + result.file + " (" + bytes + " bytes)");
  }
  return result.ok() ? kExitOk : kExitFailed;
}

Plan RunDownload(Context& ctx, const Arguments& args) {
  const std::string& output = args.Value("--output");
  const std::string& first = args.Value("--first");
  const std::string& blockKb = args.Value("--block-kb");
  const bool yes = args.Has("--yes");
  const bool resume = args.Has("--resume");
  if (!args.Positional().empty()) return Usage(ctx, "unexpected " + args.Positional()[0]);
  if (resume && output.empty()) return Usage(ctx, "--resume needs -o FILE");
  if (resume && !first.empty()) return Usage(ctx, "--resume and --first exclude each other");
  if (resume && yes) return Usage(ctx, "--resume keeps the file: --yes does not go with it");
  // A FIFO would block the download until someone reads it.
  if (!output.empty()) {
    const std::string notRegular = NonRegularFileText(output);
    if (!notRegular.empty()) return Refused(ctx, notRegular);
  }
  // Given, even empty, --first must be a percentage.
  int percent = 0;
  if (args.Has("--first")) {
    const auto p = ParseInteger(first);
    if (!p || *p < 1 || *p > 100) return Usage(ctx, "--first takes a percentage from 1 to 100");
    percent = static_cast<int>(*p);
  }
  uint16_t blockSize = kDefaultBlockSize;
  if (!blockKb.empty()) {
    std::string why;
    const auto size = BlockSizeFromKbText(blockKb, &why);
    if (!size) return Usage(ctx, why);
    blockSize = *size;
  }
  return [=, verify = args.Has("--verify")](Context& ctx) {
    return DownloadRun(ctx, output, first, blockKb, percent, blockSize, yes, resume, verify);
  };
}

// The clear once connected, and after an interrupt what the device says
// of its log.
int ClearRun(Context& ctx, bool quick, bool oneStep) {
  const ClearMode mode = oneStep ? ClearMode::OneStep : quick ? ClearMode::Quick : ClearMode::Full;
  if (ctx.options.json) ctx.json().Key("mode").String(oneStep ? "one-step" : quick ? "quick" : "full");
  // The clear's gauge follows the device's erase time.
  ctx.feedback.gaugeCountsTime = true;
  const ClearResult result = ctx.feedback.Present(ctx.session().logClear.ClearLog(mode));
  ctx.feedback.gaugeCountsTime = false;
  ctx.Disconnect();
  ctx.outcome = OutcomeName(result.outcome);
  if (!result.ok() && !result.detail.empty()) ctx.detail = result.detail;
  if (result.outcome == Outcome::Cancelled && result.detail == kClearStateUnknown && Interrupted()) {
    // The device took the clear before the interrupt: whether its log is
    // gone only the device can say. Connect once more and ask it (a second
    // interrupt ends the program).
    ClearInterrupt();
    ctx.session().channel.abortRequested = false;
    if (ctx.Connect(OperationMode::DataLink)) {
      // A device still erasing answers with the count it had: having taken
      // the clear, it may yet empty the log.
      const std::string points = std::to_string(ctx.device.pointsLogged);
      if (ctx.device.pointsLogged == 0)
        ctx.Error("kelvo clear: interrupted; the device now holds 0 points");
      else
        ctx.Error("kelvo clear: interrupted; the device reports " + points +
                  " points but took the clear, so it may still be erasing them (kelvo info tells later)");
      if (ctx.options.json) ctx.json().Key("points").Number(static_cast<long long>(ctx.device.pointsLogged));
    } else {
      ctx.Error("kelvo clear: interrupted; the device did not answer again, its log's state is unknown");
    }
    ctx.Disconnect();
    return kExitInterrupted;
  }
  return result.ok() ? kExitOk : kExitFailed;
}

// Every clear asks first; with nobody at the terminal to answer, only --yes
// can, and the device is not even connected without it (the entry's Yes).
Plan RunClear(Context& ctx, const Arguments& args) {
  const bool quick = args.Has("--quick"), oneStep = args.Has("--one-step");
  if (!args.Positional().empty()) return Usage(ctx, "unexpected " + args.Positional()[0]);
  if (quick && oneStep) return Usage(ctx, "--quick and --one-step exclude each other");
  return [=](Context& ctx) { return ClearRun(ctx, quick, oneStep); };
}

// The track memory once connected.
int TrkRun(Context& ctx, const std::string& action, int quarter) {
  Session& s = ctx.session();
  OperationResult result;
  if (action == "download" || action == "upload") {
    // Upload: every quarter erased and written.
    const TrackTransferResult moved = ctx.feedback.Present(
        action == "download" ? s.trackImage.DownloadTrackImage() : s.trackImage.UploadTrackImage());
    if (ctx.options.json) ctx.json().Key("bytes").Number(moved.bytesKept);
    if (moved.ok()) {
      const std::string bytes = " (" + std::to_string(moved.bytesKept) + " bytes)";
      ctx.Result(action == "download" ? "saved " + s.trackImage.DownloadPath() + bytes
                                      : "sent " + s.trackImage.UploadPath() + bytes);
    }
    result = moved;
    // A download cut short keeps the blocks that arrived whole: say where.
    std::error_code ec;
    if (action == "download" && !moved.ok() && moved.bytesKept > 0 && !moved.file.empty() &&
        std::filesystem::exists(moved.file, ec)) {
      const std::string kept = "kelvo trk: " +
                               (Interrupted() ? std::string("interrupted") : "failed (" + FailureCause(moved) + ")") +
                               ", " + KeptWords(moved.bytesKept, moved.file, moved.untouched);
      ctx.Error(kept);
      result.detail = kept;
    }
  } else {
    const EraseResult erased = ctx.feedback.Present(
        s.trackImage.EraseTrackImage(quarter >= 0 ? std::optional<int>(quarter) : std::nullopt));
    // Quarters may have been erased before one was not: say which.
    if (!erased.ok() && !EraseReportText(erased).empty()) ctx.Error("kelvo trk: " + EraseReportText(erased));
    result = erased;
  }
  ctx.Disconnect();
  ctx.outcome = OutcomeName(result.outcome);
  if (action == "download" && TellNotOverwritten(ctx, "trk", result, s.trackImage.DownloadPath())) return kExitFailed;
  if (!result.ok() && !result.detail.empty()) ctx.detail = result.detail;
  return result.ok() ? kExitOk : kExitFailed;
}

Plan RunTrk(Context& ctx, const Arguments& args) {
  const std::string& quarterText = args.Value("--quarter");
  if (args.Positional().size() != 1) return Usage(ctx, "give one of download, upload, erase");
  const std::string action = args.Positional()[0];
  if (action != "download" && action != "upload" && action != "erase")
    return Usage(ctx, "unknown action " + action);
  int quarter = -1;
  if (!quarterText.empty()) {
    const auto q = ParseInteger(quarterText);
    if (action != "erase") return Usage(ctx, "--quarter goes with erase only");
    if (!q || *q < 0 || *q > 3) return Usage(ctx, "--quarter takes 0, 1, 2 or 3");
    quarter = static_cast<int>(*q);
  }

  Session& s = ctx.session();
  if (ctx.options.json) {
    JsonWriter& json = ctx.json();
    json.Key("action").String(action);
    if (action == "erase") {
      json.Key("quarter");
      if (quarter >= 0)
        json.Number(quarter);
      else
        json.String("all");
    } else {
      json.Key("file").String(action == "upload" ? s.trackImage.UploadPath() : s.trackImage.DownloadPath());
    }
  }
  if (action == "upload") {
    // A missing or wrong-sized image is refused before anything is asked or sent.
    const LoadedFile image = LoadWholeFile(s.trackImage.UploadPath());
    if (image.code != kLoadOk || image.length != kTrackImageBytes) {
      ctx.feedback.Present(s.trackImage.UploadTrackImage());  // the refusal
      return kExitFailed;
    }
  }
  // An erase or an upload wipes track memory only on a Yes; with nobody at
  // the terminal to give it, only --yes can, and the device is not touched.
  return Plan([=](Context& ctx) { return TrkRun(ctx, action, quarter); })
      .AskingYesTo(action == "download" ? "" : action + " the track memory");
}

}  // namespace

Command DownloadCommand() {
  return {
      .name = "download",
      .arguments = "[-o FILE] [--resume] [--first PERCENT] [--block-kb N] [--verify] [--yes]",
      .help = "Connects in Data Link mode, downloads the device's log into an .sbp file and\n"
              "disconnects. \"saved FILE (N bytes)\" goes to standard output, the memo lines\n"
              "(progress, summary) to standard error; on a terminal a live bar with bytes, rate\n"
              "and time left instead of the per-block lines (-v shows them too).",
      .options =
          {
              {.name = "--output",
               .alias = "-o",
               .value = "FILE",
               .help = "target file (default: the name the connection proposes,\n"
                       "<serial>_<user>_<date>_<time>.sbp in the current folder)",
               .values = Values::FilesOf("sbp")},
              {.name = "--first",
               .value = "PERCENT",
               .help = "only the first PERCENT (1-100) of the records (rounded\n"
                       "down; a share that holds no whole point is refused: exit 2)"},
              {.name = "--block-kb", .value = "N", .help = "request size in KB, 1 to 31 (default 8)"},
              {.name = "--yes", .help = "overwrite an existing file without asking"},
              {.name = "--resume",
               .help = "continue FILE (-o), or FILE.part when a run cut short left\n"
                       "one: when it holds the start of this device's log in whole\n"
                       "records (the block holding its last record is read again\n"
                       "and compared), only the rest is fetched and appended; run\n"
                       "again on the last download, it fetches just the new points.\n"
                       "A file that does not match is refused with its cause and\n"
                       "left unchanged (exit 1)"},
              {.name = "--verify",
               .help = "read every block twice and compare (otherwise only the\n"
                       "blocks after a checksum, length or noise error are)"},
          },
      .more = "The log is written as FILE.part and replaces FILE only once every byte has\n"
              "arrived. A run cut short (the device, the line, Ctrl-C or SIGTERM) keeps the\n"
              "blocks that arrived whole: in FILE.part when FILE was there before (FILE is\n"
              "left as it was; the next download of FILE, or --resume, continues the part),\n"
              "as FILE when it was not. Standard error says how many bytes were kept and where.\n"
              "Exit 0 when the whole log arrived, 1 otherwise, 2 for a usage error, 3 when\n"
              "the device's log holds no points (\"No log data!\", no file is written), 130\n"
              "when stopped by Ctrl-C, 143 by SIGTERM.",
      .manual = "A per-block line reads (8192/96000); after the live bar one line with the\n"
                "totals stays.\n"
                "\n"
                "A --first share that holds no whole point is refused naming the least\n"
                "percentage that gives one.\n"
                "\n"
                "Without --verify the block before the first error is read again too; a\n"
                "block read again is read until two reads agree, and only then stored.",
      .json = {{"file", "the file written"},
               {"bytes", "the bytes it holds"},
               {"newBytes", "the bytes this run fetched (with --resume, those appended)"},
               {"blocksRetried", "the blocks read again"},
               {"seconds", "how long the transfer took"}},
      .needs = Needs::Device,
      .run = RunDownload,
  };
}

Command ClearCommand() {
  return {
      .name = "clear",
      .arguments = "[--quick|--one-step] [--yes]",
      .help = "Connects in Data Link mode and erases the device's log after a confirmation,\n"
              "waiting up to about 100 s for the device to report the erase finished.",
      .options = {{.name = "--quick", .help = "the quick clear mode"},
                  {.name = "--one-step", .help = "the one-step clear command, reported on its acknowledgement alone"},
                  {.name = "--yes",
                   .help = "answer Yes to the confirmation; needed when standard input is not\n"
                           "a terminal (nothing is touched without it: exit 2)"}},
      .more = "Exit 0 when the device reported the log cleared, 1 otherwise.",
      .json = {{"mode", "the clear's mode: full, quick or one-step"},
               {"points", "after an interrupted clear, the points the device then reports"}},
      .needs = Needs::Device,
      .yes = "clear the log",
      .run = RunClear,
  };
}

Command TrkCommand() {
  return {
      .name = "trk",
      .arguments = "download|upload|erase [--quarter Q] [--yes]",
      .help = "The 64 KB track memory image, with fixed file names in the current folder:",
      .words = {{{"download"}, "reads it into Drimo_TRK_64KB.bin (asks before overwriting)"},
                {{"upload"},
                 "erases the four quarters (a question each), then writes\n"
                 "Drimo_TRK_64KB_X.BIN (exactly 65536 bytes) in 48-byte chunks"},
                {{"erase"},
                 "erases the four quarters, a question each; --quarter Q (0-3)\n"
                 "erases only that one. When a quarter is not erased, standard\n"
                 "error says which quarters were erased and which were left as\n"
                 "they were (the detail with --json)"}},
      .options = {{.name = "--quarter", .value = "Q", .values = Values::Choices("0 1 2 3")},
                  {.name = "--yes",
                   .help = "answer Yes to every question; needed for erase and upload when\n"
                           "standard input is not a terminal (nothing is touched without it:\n"
                           "exit 2)"}},
      .more = "\"saved FILE (65536 bytes)\" or \"sent FILE (65536 bytes)\" goes to standard output.\n"
              "Exit 0 when every step succeeded, 1 otherwise.",
      .manual = "A quarter is not erased when its question is declined or a sector of it is\n"
                "not acknowledged; the line then reads, for example, \"kelvo trk: quarters 0\n"
                "and 3 erased; quarters 1 and 2 left as they were (not confirmed)\".",
      .json = {{"action", "download, upload or erase"},
               {"file", "download and upload: the image's file"},
               {"quarter", "erase: the quarter, or \"all\""},
               {"bytes", "download and upload: the bytes moved"}},
      .needs = Needs::Device,
      .run = RunTrk,
  };
}

}  // namespace kelvo::cli
