// kelvo convert / show / trk-to-rmc: the track data files, no device needed.
#include <array>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "cli/arguments.h"
#include "cli/command.h"
#include "cli/commands.h"
#include "cli/context.h"
#include "trackdata/conversion.h"
#include "files/file_kind.h"
#include "text/ascii_text.h"
#include "trackdata/point_columns.h"
#include "trackdata/sbp_reader.h"
#include "trackdata/sbp_record.h"
#include "trackdata/track_writers.h"
#include "trackdata/trk_rmc.h"
#include "trackdata/xml_fields.h"

namespace kelvo::cli {
namespace {

// Makes `folder` the working directory for as long as it lives (the
// conversion names its outputs relative to it, as the window does).
class WorkingDirectory {
 public:
  explicit WorkingDirectory(const std::string& folder, std::error_code& ec) {
    if (folder.empty()) return;
    previous_ = std::filesystem::current_path(ec);
    if (!ec) std::filesystem::current_path(folder, ec);
    if (ec) previous_.clear();
  }
  ~WorkingDirectory() {
    std::error_code ec;
    if (!previous_.empty()) std::filesystem::current_path(previous_, ec);
  }
  WorkingDirectory(const WorkingDirectory&) = delete;
  WorkingDirectory& operator=(const WorkingDirectory&) = delete;

 private:
  std::filesystem::path previous_;
};

int RunConvert(Context& ctx, const std::vector<std::string>& args) {
  bool split = false;
  bool open = false;
  std::string folder, formatsText, writerText = "auto";
  ArgParser parser;
  parser.Flag("--split", &split).Flag("--open", &open);
  parser.Option("--output-dir", &folder, "-o").Option("--formats", &formatsText).Option("--writer", &writerText);
  auto usage = [&](const std::string& why) { return Usage(ctx, "convert", why); };
  if (!parser.Parse(args)) return usage(parser.Error());
  if (parser.Positional().empty()) return usage("give at least one SBP file");
  ConversionFormats formats;
  for (const std::string& a : args) {
    if (a.rfind("--formats", 0) != 0) continue;
    std::string why;
    const auto chosen = ConversionFormatsArgument(formatsText, &why);
    if (!chosen) return usage(why);
    formats = *chosen;
  }
  if (open && !formats.kml) return usage("--open needs the kml format");
  TrackWriter writer = TrackWriter::Auto;
  if (!ParseTrackWriter(writerText, &writer)) return usage("--writer is auto, native or gpsbabel, not '" + writerText + "'");
  std::error_code ec;
  if (!folder.empty() && !std::filesystem::is_directory(folder, ec))
    return usage("no folder " + folder);
  // A FIFO or a device would block the conversion or never end.
  for (const std::string& file : parser.Positional()) {
    const std::string notRegular = NonRegularFileText(file);
    if (!notRegular.empty()) return usage(notRegular);
  }
  // The outputs are named after the file's base name alone: two inputs of
  // the same base name would write one over the other. Compared without
  // case, as the outputs' names are on Windows.
  for (size_t i = 0; i < parser.Positional().size(); ++i) {
    for (size_t j = 0; j < i; ++j) {
      const std::string& a = parser.Positional()[j];
      const std::string& b = parser.Positional()[i];
      if (Lower(SplitFileName(a).base) == Lower(SplitFileName(b).base))
        return usage(a + " and " + b + " would both write " + SplitFileName(b).base + ".*; convert them into "
                     "different folders (-o)");
    }
  }

  Session& s = ctx.session();
  ConversionOptions options;
  options.splitTracks = split;
  options.openKml = open;
  options.gpx = formats.gpx;
  options.kml = formats.kml;
  options.writer = writer;
  int code = kExitOk;
  std::vector<std::string> written;
  uint64_t points = 0;
  for (const std::string& file : parser.Positional()) {
    // The file as named from here, before the outputs' folder is entered.
    const std::string path = std::filesystem::absolute(file, ec).string();
    ec.clear();
    const WorkingDirectory here(folder, ec);
    if (ec) {
      ctx.Error("kelvo convert: cannot write into " + folder + ": " + ec.message());
      code = kExitFailed;
      break;
    }
    if (!std::filesystem::exists(path, ec)) {
      ctx.feedback.MessageBox("File not exist!");  // what the Convert button says
      ctx.Error("kelvo convert: " + file + " does not exist");
      code = kExitFailed;
      continue;
    }
    // Fewer bytes than one record: there is no point to write.
    const auto size = std::filesystem::file_size(path, ec);
    if (!ec && size < kSbpRecordSize) {
      ctx.Error("kelvo convert: " + file + " holds no records (" + std::to_string(size) +
                " bytes): nothing to convert");
      code = kExitFailed;
      continue;
    }
    ec.clear();
    const ConversionResult result = s.converter.ConvertLog(path, options);
    const bool done = result.ok();
    if (done) points += result.totals.total;
    // A file refused for its extension (code 1) was not read: no statistic.
    if (result.code != 1) ctx.Note(s.converter.StatisticText());
    if (!done) {
      code = kExitFailed;
      continue;
    }
    // The NMEA file is GPSBabel's input, so it is written even when not asked for.
    const std::string base = SplitFileName(path).base;
    if (!formats.nmea) std::filesystem::remove(base + ".NMEA", ec);
    if (!formats.plt) std::filesystem::remove(base + ".plt", ec);
    // The files this run leaves, named as the user would reach them.
    const struct {
      bool asked;
      const char* extension;
    } outputs[] = {{formats.nmea, ".NMEA"}, {formats.plt, ".plt"}, {formats.gpx, ".gpx"}, {formats.kml, ".kml"}};
    for (const auto& o : outputs) {
      if (!o.asked || !std::filesystem::exists(base + o.extension, ec)) continue;
      const std::string name = std::filesystem::path(base + o.extension).filename().string();
      const std::string shown = folder.empty() ? name : (std::filesystem::path(folder) / name).string();
      ctx.Result("wrote " + shown);
      written.push_back(shown);
    }
  }
  if (ctx.options.json) {
    JsonWriter& json = ctx.json();
    json.Key("files").BeginArray();
    for (const std::string& f : written) json.String(f);
    json.EndArray().Key("points").Number(static_cast<long long>(points));
  }
  return code;
}

// A CSV field, quoted only when it has to be.
std::string CsvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

// The grid's row in units a reader knows, for programs that read the
// listing: the time as ISO 8601 UTC, the position in decimal degrees, the
// altitude in metres, the speed in km/h, the climb rate in m/s.
// A time that cannot be (second 60, day 0, a month field of 0, 30 February)
// is no time at all here, not the grid's stand-in for it: the cell is empty.
// So is a millisecond field of 1000 or more.
std::array<std::string, kPointColumnCount> DegreesColumnTexts(const SbpRecord& r, uint32_t row) {
  std::array<std::string, kPointColumnCount> cells = PointColumnTexts(r, row);
  if (IsRealPointTime(DecodePackedDateTime(r.utc()))) {
    cells[4][10] = 'T';  // "2024-05-29 10:11:12" -> "2024-05-29T10:11:12Z"
    cells[4] += 'Z';
  } else {
    cells[4].clear();
  }
  if (r.msec() >= kMillisecondsPerSecond) cells[3].clear();
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.7f", RawToDegrees(r.lat()));
  cells[6] = buf;
  std::snprintf(buf, sizeof buf, "%.7f", RawToDegrees(r.lon()));
  cells[7] = buf;
  std::snprintf(buf, sizeof buf, "%.2f", r.alt() / 100.0);  // cm
  cells[8] = buf;
  std::snprintf(buf, sizeof buf, "%.2f", r.sog() * 0.036);  // cm/s
  cells[9] = buf;
  std::snprintf(buf, sizeof buf, "%.2f", r.climbRate() / 100.0);  // cm/s
  cells[11] = buf;
  return cells;
}

// The header of a --degrees listing: each column with its unit.
constexpr std::array<std::string_view, kPointColumnCount> kDegreesHeaders = {
    "VUD-U2",    "HDOP",      "SVID#",     "Msec",       "UTC",      "SVID List",        "Lat (deg)",
    "Lon (deg)", "Alt (m)",   "SOG (km/h)", "COG (deg)", "Climb Rate (m/s)", "Flags", "BPM (bpm)"};

// A cell as a CSV reader wants it: without the padding the grid gives it.
std::string Trimmed(const std::string& cell) {
  const size_t first = cell.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return cell.substr(first, cell.find_last_not_of(' ') - first + 1);
}

int RunShow(Context& ctx, const std::vector<std::string>& args) {
  bool csv = false;
  bool degrees = false;
  ArgParser parser;
  parser.Flag("--csv", &csv).Flag("--degrees", &degrees);
  if (!parser.Parse(args) || parser.Positional().size() != 1) {
    ctx.Error("kelvo show: " + (parser.Error().empty() ? std::string("give one SBP file") : parser.Error()));
    std::fputs("usage: kelvo show FILE [--csv] [--degrees]\n", ctx.err);
    return kExitUsage;
  }
  const std::string& path = parser.Positional()[0];
  const std::string notRegular = NonRegularFileText(path);
  if (!notRegular.empty()) {
    ctx.Error("kelvo show: " + notRegular);
    return kExitUsage;
  }
  // Batch by batch: a log of any length in constant memory.
  SbpFileReader reader(path);
  if (reader.code() == kLoadCannotOpen) {
    ctx.Error("kelvo show: " + path + " cannot be opened");
    return kExitFailed;
  }
  if (reader.code() != kLoadOk) {
    ctx.Error("kelvo show: nothing could be read from " + path);
    return kExitFailed;
  }
  // A part of a record at the end is said and left out, as every reader of
  // a log does; the whole records before it are listed.
  if (const uint32_t trailing = reader.TrailingBytes(); trailing != 0)
    ctx.feedback.MemoLine(PartRecordWarning(path, trailing));
  // Fixed columns wide enough for any value of their field (and its header).
  static constexpr int kWidths[kPointColumnCount] = {6, 5, 5, 5, 19, 9, 11, 11, 11, 7, 6, 10, 5, 3};
  static constexpr int kDegreesWidths[kPointColumnCount] = {6, 5, 5, 5, 20, 9, 11, 12, 12, 10, 9, 16, 5, 9};
  const int* widths = degrees ? kDegreesWidths : kWidths;
  // --json: the rows as lists of the (trimmed) cells under "columns".
  JsonWriter* json = ctx.options.json ? &ctx.json() : nullptr;
  auto print = [&](auto cellAt) {
    if (json != nullptr) {
      json->BeginArray();
      for (int c = 0; c < kPointColumnCount; ++c) json->String(Trimmed(std::string(cellAt(c))));
      json->EndArray();
      return;
    }
    std::string line;
    for (int c = 0; c < kPointColumnCount; ++c) {
      const std::string cell(cellAt(c));
      if (csv) {
        if (c) line += ',';
        line += CsvField(Trimmed(cell));
      } else {
        if (c) line += "  ";
        if (static_cast<int>(cell.size()) < widths[c]) line.append(widths[c] - cell.size(), ' ');
        line += cell;
      }
    }
    line += '\n';
    std::fputs(line.c_str(), ctx.out);
  };
  if (json != nullptr) json->Key("file").String(path).Key("columns");
  print([degrees](int c) { return degrees ? kDegreesHeaders[c] : kPointColumnHeaders[c]; });
  if (json != nullptr) json->Key("rows").BeginArray();
  uint32_t row = 0;
  uint32_t impossible = 0;
  uint32_t oddMilliseconds = 0;
  for (SbpRecordView batch = reader.Next(kWriterBatchRecords); !batch.empty();
       batch = reader.Next(kWriterBatchRecords)) {
    for (const SbpRecord r : batch) {
      if (!IsRealPointTime(DecodePackedDateTime(r.utc()))) ++impossible;
      if (r.msec() >= kMillisecondsPerSecond) ++oddMilliseconds;
      const auto cells = degrees ? DegreesColumnTexts(r, ++row) : PointColumnTexts(r, ++row);
      print([&](int c) -> const std::string& { return cells[c]; });
    }
  }
  if (json != nullptr) json->EndArray().Key("records").Number(row).Key("impossibleDates").Number(impossible);
  if (reader.failed()) {
    ctx.Error("kelvo show: " + path + " could not be read to its end");
    return kExitFailed;
  }
  if (impossible != 0) {
    ctx.Note("kelvo show: " + std::to_string(impossible) + " of " + std::to_string(row) +
             " records have an impossible date or time" +
             (degrees ? " (their UTC left empty)" : " (shown as the grid shows them)"));
  }
  if (oddMilliseconds != 0) {
    ctx.Note("kelvo show: " + std::to_string(oddMilliseconds) + " of " + std::to_string(row) +
             " records have a millisecond field of 1000 or more" + (degrees ? " (left empty)" : " (shown as stored)"));
  }
  return kExitOk;
}

int RunTrkToRmc(Context& ctx, const std::vector<std::string>& args) {
  ArgParser parser;
  if (!parser.Parse(args) || parser.Positional().size() > 1) {
    ctx.Error("kelvo trk-to-rmc: " +
              (parser.Error().empty() ? std::string("give at most one image file") : parser.Error()));
    std::fputs("usage: kelvo trk-to-rmc [IMAGE]\n", ctx.err);
    return kExitUsage;
  }
  std::vector<std::string> written;
  const bool done = parser.Positional().empty()
                        ? ExportCurrentTrkImageToRmc(ctx.feedback, &written)
                        : ExportTrkImageToRmc(ctx.feedback, parser.Positional()[0], &written);
  for (const std::string& file : written) ctx.Result("wrote " + file);
  if (ctx.options.json) {
    JsonWriter& json = ctx.json();
    json.Key("files").BeginArray();
    for (const std::string& file : written) json.String(file);
    json.EndArray();
  }
  return done ? kExitOk : kExitFailed;
}

}  // namespace

Command ConvertCommand() {
  return {"convert", "convert FILE... [-o DIR] [--formats LIST] [--split] [--open] [--writer W]",
          "Converts each SBP log file into FILE-base.NMEA and .plt, then has GPSBabel\n"
          "(the gpsbabel program on PATH) make .gpx and .kml from the NMEA file, or\n"
          "writes them itself when GPSBabel is not found; a line says which did.\n"
          "The outputs are named after the file and written to the current directory,\n"
          "replacing files of the same names. Prints the progress lines and one\n"
          "statistics line [Total:n,No Fix:n,Bad:n] per file; exit 1 when any failed.\n"
          "  -o, --output-dir DIR  write the outputs into DIR instead\n"
          "  --formats LIST        only these of nmea,plt,gpx,kml (default all four);\n"
          "                        GPSBabel runs only for gpx and kml\n"
          "  --split               split tracks at gaps of more than two hours (GPSBabel),\n"
          "                        at each segment the logger started (native writer)\n"
          "  --writer W            who writes GPX and KML: auto (GPSBabel when found,\n"
          "                        the default), native (always; keeps heart rate,\n"
          "                        speed, course and climb rate) or gpsbabel (fails\n"
          "                        when it is missing)\n"
          "  --open                open the KML file with the desktop's program afterwards",
          RunConvert};
}

Command ShowCommand() {
  return {"show", "show FILE [--csv] [--degrees]",
          "Lists the points of an SBP log file as the point grid shows them: a header\n"
          "row, then one row of fourteen columns per record.\n"
          "  --csv      comma-separated values instead of aligned columns\n"
          "  --degrees  UTC as an ISO 8601 time (2024-05-29T10:11:12Z), Lat and Lon in\n"
          "             decimal degrees, Alt in m, SOG in km/h and Climb Rate in m/s,\n"
          "             each header naming its unit, instead of the grid's raw texts;\n"
          "             a date or time that cannot be, and a Msec of 1000 or more,\n"
          "             are left empty\n"
          "A part of a record at the end of the file is ignored with a warning. Lines\n"
          "on standard error count the records whose date or time cannot be and those\n"
          "whose Msec is 1000 or more.",
          RunShow};
}

Command TrkToRmcCommand() {
  return {"trk-to-rmc", "trk-to-rmc [IMAGE]",
          "Writes the track points of a 64 KB track-memory image as NMEA text, one\n"
          "file per 16 KB quarter: TRK_0_RMC.TXT to TRK_3_RMC.TXT in the current\n"
          "directory. IMAGE defaults to Drimo_TRK_64KB.bin in the current directory\n"
          "(any case of the name).",
          RunTrkToRmc};
}

}  // namespace kelvo::cli
