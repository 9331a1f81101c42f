// kelvo stats: the summary of each SBP log as a track, no device needed.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <filesystem>
#include <string>

#include "cli/command.h"
#include "cli/context.h"
#include "cli/json_writer.h"
#include "cli/runner.h"
#include "files/file_kind.h"
#include "trackdata/sbp_reader.h"
#include "trackdata/sbp_record.h"
#include "trackdata/sbp_record_source.h"
#include "trackdata/track_writers.h"
#include "trackdata/track_stats.h"
#include "trackdata/track_stats_text.h"

namespace kelvo::cli {
namespace {

// Turns the text of UtcText into ISO 8601 by overwriting the separator after the date: index 10 is
// the character that follows the ten of YYYY-MM-DD. The text must therefore have at least 11
// characters and start with a date in that form.
std::string IsoUtc(int64_t ms) {
  std::string text = UtcText(ms);
  text[10] = 'T';
  return text + "Z";
}

// Why a log gives no bytes to summarise, in words: "no such file", "empty
// file", "a folder, not a regular file", "permission denied"... A file that
// is not a regular one is never opened (a FIFO would wait for a writer).
std::string UnreadableCause(const std::string& path, const LoadedFile* loaded) {
  namespace fs = std::filesystem;
  // The overload with an error code does not throw. Only a path that is not there ends here;
  // another failure of status falls through to the checks below.
  std::error_code ec;
  if (fs::status(path, ec).type() == fs::file_type::not_found) return "no such file";
  // A kind such as "a folder" becomes "a folder, not a regular file"; the general kind already
  // says so and is returned as it stands.
  if (const std::string kind = NonRegularKind(path); !kind.empty())
    return kind == "not a regular file" ? kind : kind + ", not a regular file";
  // RunStats calls this twice. The first call, with nullptr, comes before opening and ends here:
  // an empty result means that nothing speaks against trying to read. The second passes the code
  // of the failed read.
  if (loaded == nullptr) return {};
  // This code alone does not tell an empty file from a failed read, so the size decides. If the
  // size cannot be had either, it counts as a read error.
  if (loaded->code == kLoadNothingRead) return fs::file_size(path, ec) == 0 && !ec ? "empty file" : "read error";
  // The file is opened again only to learn the cause. errno is cleared first, as a successful
  // fopen need not reset it, and copied before fclose, which may change it. If this second try
  // succeeds, the cause is gone and the general wording is used.
  errno = 0;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  const int error = errno;
  if (f != nullptr) std::fclose(f);
  return f == nullptr && error != 0 ? FileErrorCause(error) : "cannot be opened";
}

// Writes one complete object into the array that RunStats has opened. Everything after "position"
// is present only when that is true, so a reader of the JSON has to test it first.
void WriteStatsJson(JsonWriter& json, const std::string& path, const TrackStats& s) {
  json.BeginObject();
  json.Key("file").String(path);
  json.Key("points").Number(s.points);
  json.Key("used").Number(s.used);
  json.Key("leftOut").BeginObject();
  json.Key("total").Number(s.LeftOut());
  json.Key("noFix").Number(s.noFix);
  json.Key("impossibleDate").Number(s.badDate);
  json.Key("jumps").Number(s.jumps);
  json.Key("altitudeOutOfRange").Number(s.badAltitude);
  json.Key("positionOutOfRange").Number(s.badPosition);
  json.EndObject();
  json.Key("position").Bool(s.HasPosition());
  if (s.HasPosition()) {
    json.Key("segments").Number(s.segments);
    json.Key("firstUtc").String(IsoUtc(s.firstUtcMs));
    json.Key("lastUtc").String(IsoUtc(s.lastUtcMs));
    // Dividing by 1000.0 keeps the milliseconds: 90500 ms gives 90.500, where an integer division
    // would give 90.
    json.Key("durationS").Decimal(s.DurationMs() / 1000.0, 3);
    json.Key("movingS").Decimal(s.movingMs / 1000.0, 3);
    json.Key("distanceM").Decimal(s.distanceM, 1);
    json.Key("maxSpeedKmh").Decimal(s.maxSpeedKmh, 2);  // over ground, as the logger wrote it
    json.Key("avgSpeedKmh").Decimal(s.avgSpeedKmh, 2);  // from the positions
    json.Key("maxPositionSpeedKmh").Decimal(s.maxPositionSpeedKmh, 2);
    // The key is written before the choice, so a log with positions always has "altitude", as null
    // when there is none. "heartRate" below works the same way.
    json.Key("altitude");
    if (s.hasAltitude) {
      json.BeginObject();
      json.Key("minM").Decimal(s.altMinM, 2);
      json.Key("maxM").Decimal(s.altMaxM, 2);
      json.Key("climbM").Decimal(s.climbM, 2);
      json.EndObject();
    } else {
      json.Null();
    }
    json.Key("heartRate");
    if (s.hrCount > 0) {
      json.BeginObject();
      json.Key("min").Number(s.hrMin);
      json.Key("avg").Decimal(s.hrAvg, 1);
      json.Key("max").Number(s.hrMax);
      json.Key("readings").Number(s.hrCount);
      json.EndObject();
    } else {
      json.Null();
    }
    json.Key("box").BeginObject();
    // Seven decimals of a degree are about 1 cm of latitude.
    json.Key("south").Decimal(s.box.south, 7);
    json.Key("north").Decimal(s.box.north, 7);
    json.Key("west").Decimal(s.box.west, 7);
    json.Key("east").Decimal(s.box.east, 7);
    json.EndObject();
  }
  json.EndObject();
}

// Does the whole job here and returns an exit code, where the device commands return a function to
// run once connected. Files are handled one by one, and one that fails does not stop the rest.
Plan RunStats(Context& ctx, const Arguments& args) {
  if (args.Positional().empty()) return Usage(ctx, "give at least one SBP file");
  const bool json = ctx.options.json;  // a global option, taken before or after the command
  // Collects the JSON of all files and is printed once after the loop, so the array is closed
  // whatever fails. In text mode it is built but not printed.
  JsonWriter out;
  out.BeginArray();
  // Only ever changes from kExitOk to kExitFailed: a good file after a bad one does not reset it.
  int code = kExitOk;
  bool first = true;
  for (const std::string& path : args.Positional()) {
    // A file that cannot be read keeps its place in the list, with the cause.
    std::string cause = UnreadableCause(path, nullptr);
    // Read in pieces as it is summed: a log of any length, in memory that
    // does not grow with it.
    std::optional<SbpFileReader> reader;
    // The reader is created only for a path that passed the first check. Each later use of it must
    // stay behind cause.empty(), as the optional may hold nothing.
    if (cause.empty()) {
      reader.emplace(path);
      if (reader->code() != kLoadOk) {
        // UnreadableCause takes a LoadedFile but looks only at its code, so the reader's code is
        // all that needs copying.
        LoadedFile failed;
        failed.code = reader->code();
        cause = UnreadableCause(path, &failed);
      }
    }
    // Trailing bytes are no failure: the warning is given and the file is still summed.
    if (cause.empty()) {
      if (const uint32_t trailing = reader->TrailingBytes(); trailing != 0)
        ctx.feedback.MemoLine(PartRecordWarning(path, trailing));
    }
    TrackStats stats;
    if (cause.empty()) {
      SbpRecordSource records(*reader, kWriterBatchRecords);
      // Records are read while the sum runs, so a read error shows only afterwards. Setting the
      // cause then discards the partial figures instead of reporting them as the whole log.
      stats = ComputeTrackStats(records);
      if (records.failed()) cause = "read error";
    }
    // All three kinds of failure meet here. The error line is given in both modes; with JSON the
    // file also gets an object with "read" false.
    if (!cause.empty()) {
      ctx.Error("kelvo stats: " + path + " cannot be read (" + cause + ")");
      if (json) out.BeginObject().Key("file").String(path).Key("read").Bool(false).Key("error").String(cause).EndObject();
      code = kExitFailed;
      continue;
    }
    if (json) {
      WriteStatsJson(out, path, stats);
      continue;
    }
    // The blank line goes between summaries only. Failed files never reach this point, so bad,
    // good, good prints one blank line.
    if (!first) std::fputc('\n', ctx.out);
    first = false;
    std::fprintf(ctx.out, "%s\n", path.c_str());
    const auto rows = TrackStatsRows(stats);
    // A first pass finds the longest label so that the values line up: with labels of 6 and 14
    // bytes, the shorter is padded by 8, then two spaces follow.
    size_t width = 0;
    for (const StatsRow& row : rows) width = std::max(width, row.first.size());
    for (const StatsRow& row : rows)
      std::fprintf(ctx.out, "  %-*s  %s\n", static_cast<int>(width), row.first.c_str(),
                   row.second.c_str());
  }
  out.EndArray();
  if (json) {
    std::fprintf(ctx.out, "%s\n", out.Text().c_str());
    ctx.JsonWritten();
  }
  std::fflush(ctx.out);
  return code;
}

}  // namespace

Command StatsCommand() {
  return {
      .name = "stats",
      .arguments = "FILE... [--json]",
      .help = "Summarises each SBP log file as a track: points used and left out (no fix,\n"
              "impossible date, jumps over 1000 km/h, altitudes outside -500..10000 m),\n"
              "first and last UTC, duration, moving time (above 1.8 km/h), distance along\n"
              "the great circle within each segment, maximum speed over ground (as the\n"
              "logger wrote it) and from the positions, average speed from the positions,\n"
              "altitude and climb, heart rate (0 bpm left out) and the area covered. A log\n"
              "without a valid fix says \"no position in this log\". A part of a record at\n"
              "the end of a file is ignored with a warning. Exit 1 when a file cannot be\n"
              "read (its cause on standard error).",
      .options = {{.name = "--json",
                   .help = "a list with one object per file instead of the text; a file that\n"
                           "cannot be read has file, read (false) and error (the cause)",
                   .global = true}},
      .manual = "A log of any length is read in pieces. A file that cannot be read keeps its\n"
                "place in the list; its cause is, for example, no such file, empty file, a\n"
                "folder, not a regular file or permission denied.",
      .json = {{"file", "the log file"},
               {"read", "false for a file that cannot be read"},
               {"error", "why it cannot be read"},
               {"points", "the records"},
               {"used", "the points the figures use"},
               {"leftOut", "the points left out: total, noFix, impossibleDate, jumps, altitudeOutOfRange and "
                           "positionOutOfRange"},
               {"position", "whether the log has a valid fix; the members below only when it has"},
               {"segments", "the segments the logger started"},
               {"firstUtc", "the first UTC, ISO 8601"},
               {"lastUtc", "the last UTC, ISO 8601"},
               {"durationS", "the duration in s"},
               {"movingS", "the moving time in s"},
               {"distanceM", "the distance in m"},
               {"maxSpeedKmh", "the maximum speed over ground as the logger wrote it, km/h"},
               {"avgSpeedKmh", "the average speed from the positions, km/h"},
               {"maxPositionSpeedKmh", "the maximum speed from the positions, km/h"},
               {"altitude", "minM, maxM and climbM, or null"},
               {"heartRate", "min, avg, max and readings, or null"},
               {"box", "the area covered: south, north, west and east"}},
      .document = Document::List,
      .usage = UsageLine::Synopsis,
      .operands = Values::FilesOf("sbp"),
      .run = RunStats,
  };
}

}  // namespace kelvo::cli
