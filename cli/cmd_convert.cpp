// kelvo convert / show / trk-to-rmc: the track data files, no device needed.
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "cli/arguments.h"
#include "cli/command.h"
#include "cli/context.h"
#include "cli/interrupt.h"
#include "cli/runner.h"
#include "trackdata/conversion.h"
#include "files/file_kind.h"
#include "files/ascii_text.h"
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

Plan RunConvert(Context& ctx, const Arguments& args) {
  const bool split = args.Has("--split");
  const bool open = args.Has("--open");
  const std::string& folder = args.Value("--output-dir");
  const std::string writerText = args.Has("--writer") ? args.Value("--writer") : "auto";
  if (args.Positional().empty()) return Usage(ctx, "give at least one SBP file");
  ConversionFormats formats;
  if (args.Has("--formats")) {
    std::string why;
    const auto chosen = ConversionFormatsArgument(args.Value("--formats"), &why);
    if (!chosen) return Usage(ctx, why);
    formats = *chosen;
  }
  if (open && !formats.kml) return Usage(ctx, "--open needs the kml format");
  TrackWriter writer = TrackWriter::Auto;
  if (!ParseTrackWriter(writerText, &writer)) return Usage(ctx, "--writer is auto, native or gpsbabel, not '" + writerText + "'");
  std::error_code ec;
  if (!folder.empty() && !std::filesystem::is_directory(folder, ec)) return Usage(ctx, "no folder " + folder);
  // A FIFO or a device would block the conversion or never end.
  for (const std::string& file : args.Positional()) {
    const std::string notRegular = NonRegularFileText(file);
    if (!notRegular.empty()) return Usage(ctx, notRegular);
  }
  // The outputs are named after the file's base name alone: two inputs of
  // the same base name would write one over the other. Compared without
  // case, as the outputs' names are on Windows.
  for (size_t i = 0; i < args.Positional().size(); ++i) {
    for (size_t j = 0; j < i; ++j) {
      const std::string& a = args.Positional()[j];
      const std::string& b = args.Positional()[i];
      if (Lower(SplitFileName(a).base) == Lower(SplitFileName(b).base))
        return Usage(ctx, a + " and " + b + " would both write " + SplitFileName(b).base + ".*; convert them into "
                     "different folders (-o)");
    }
  }

  Session& s = ctx.session();
  ConversionOptions options;
  options.splitTracks = split;
  options.openKml = open;
  options.nmea = formats.nmea;
  options.plt = formats.plt;
  options.gpx = formats.gpx;
  options.kml = formats.kml;
  options.writer = writer;
  // Ctrl-C or SIGTERM: GPSBabel is stopped and waited for, the files not
  // yet whole are dropped, and the run ends with its JSON document.
  InstallInterruptHandlers();
  int code = kExitOk;
  std::vector<std::string> written;
  uint64_t points = 0;
  for (const std::string& file : args.Positional()) {
    if (Interrupted()) break;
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
      ctx.feedback.Box("File not exist!");  // what the Convert button says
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
    const ConversionResult result = ctx.feedback.Present(s.converter.ConvertLog(path, options));
    if (result.ok()) points += result.totals.total;
    // A file refused for its extension (code 1) was not read: no statistic.
    if (result.code != 1) ctx.Note(s.converter.StatisticText());
    // The files this run wrote whole, named as the user would reach them.
    for (const std::string& made : result.files) {
      const std::string name = std::filesystem::path(made).filename().string();
      const std::string shown = folder.empty() ? name : (std::filesystem::path(folder) / name).string();
      ctx.Result("wrote " + shown);
      written.push_back(shown);
    }
    if (result.outcome == Outcome::Cancelled) {
      std::string made;
      for (const std::string& f : result.files) made += (made.empty() ? "" : ", ") + f;
      ctx.Error("kelvo convert: interrupted while converting " + file + "; " +
                (made.empty() ? std::string("no file was written") : "wrote " + made + " whole") +
                ", no other file was changed");
      code = kExitInterrupted;
      break;
    }
    if (!result.ok()) code = kExitFailed;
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

// The header of a --degrees listing: each column with its unit.
constexpr std::array<std::string_view, kPointColumnCount> kDegreesHeaders = {
    "VUD-U2",    "HDOP",      "SVID#",     "Msec",       "UTC",      "SVID List",        "Lat (deg)",
    "Lon (deg)", "Alt (m)",   "SOG (km/h)", "COG (deg)", "Climb Rate (m/s)", "Flags", "BPM (bpm)"};

// A cell as a CSV reader wants it: without the padding the grid gives it.
std::string_view Trimmed(std::string_view cell) {
  const size_t first = cell.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return cell.substr(first, cell.find_last_not_of(' ') - first + 1);
}

// The rows of a listing, gathered in one buffer and written in large pieces.
class Listing {
 public:
  Listing(FILE* out, bool csv, const int* widths) : out_(out), csv_(csv), widths_(widths), buffer_(kBufferBytes) {}
  ~Listing() { Flush(); }
  Listing(const Listing&) = delete;
  Listing& operator=(const Listing&) = delete;

  void Header(const std::array<std::string_view, kPointColumnCount>& header) {
    std::string line;
    for (int c = 0; c < kPointColumnCount; ++c) {
      const std::string cell(header[c]);
      if (csv_) {
        if (c) line += ',';
        line += CsvField(std::string(Trimmed(cell)));
      } else {
        if (c) line += "  ";
        if (cell.size() < static_cast<size_t>(widths_[c])) line.append(widths_[c] - cell.size(), ' ');
        line += cell;
      }
    }
    line += '\n';
    if (buffer_.size() - used_ < line.size()) Flush();
    std::memcpy(buffer_.data() + used_, line.data(), line.size());
    used_ += line.size();
  }

  // A record's row: its texts never need quotes in CSV (see PointCells).
  void Row(const PointCells& cells) {
    if (buffer_.size() - used_ < kRowBytes) Flush();
    char* p = buffer_.data() + used_;
    for (int c = 0; c < kPointColumnCount; ++c) {
      if (csv_) {
        if (c) *p++ = ',';
        p += cells.CopyTo(p, c, true);
        continue;
      }
      if (c) {
        *p++ = ' ';
        *p++ = ' ';
      }
      const size_t n = cells[c].size();
      const size_t width = static_cast<size_t>(widths_[c]);
      if (n < width) {
        std::memset(p, ' ', PointCells::kCellBytes);  // widths stay below a cell's size
        p += width - n;
      }
      p += cells.CopyTo(p, c, false);
    }
    *p++ = '\n';
    used_ = static_cast<size_t>(p - buffer_.data());
  }

  // A write that a caught signal cut short goes on where it stopped, so
  // that what was listed is whole rows. Any other failure is kept (the
  // first one's cause) and nothing more is written.
  void Flush() {
    for (size_t done = 0; done < used_ && failure_ == 0;) {
      errno = 0;
      done += std::fwrite(buffer_.data() + done, 1, used_ - done, out_);
      if (done == used_) break;
      if (errno != EINTR) failure_ = errno != 0 ? errno : EIO;
      std::clearerr(out_);
    }
    used_ = 0;
  }
  // Writes what is left, stdio's own buffer included; the system's error
  // number of the first write that failed, or 0.
  int Finish() {
    Flush();
    errno = 0;
    if (failure_ == 0 && std::fflush(out_) != 0) failure_ = errno != 0 ? errno : EIO;
    return failure_;
  }

 private:
  static constexpr size_t kBufferBytes = 256 * 1024;
  // More than any row takes, with a whole cell's copy at its end.
  static constexpr size_t kRowBytes = kPointColumnCount * (2 + 2 * PointCells::kCellBytes) + 64;
  FILE* out_;
  bool csv_;
  const int* widths_;
  std::vector<char> buffer_;
  size_t used_ = 0;
  int failure_ = 0;
};

Plan RunShow(Context& ctx, const Arguments& args) {
  const bool csv = args.Has("--csv");
  const bool degrees = args.Has("--degrees");
  if (args.Positional().size() != 1) return Usage(ctx, "give one SBP file");
  const std::string& path = args.Positional()[0];
  const std::string notRegular = NonRegularFileText(path);
  if (!notRegular.empty()) return Refused(ctx, notRegular);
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
  // Ctrl-C or SIGTERM ends the listing after the rows of the batch under way.
  InstallInterruptHandlers();
  // Fixed columns wide enough for any value of their field (and its header).
  static constexpr int kWidths[kPointColumnCount] = {6, 5, 5, 5, 19, 9, 11, 11, 11, 7, 6, 10, 5, 3};
  static constexpr int kDegreesWidths[kPointColumnCount] = {6, 5, 5, 5, 20, 9, 11, 12, 12, 10, 9, 16, 5, 9};
  const int* widths = degrees ? kDegreesWidths : kWidths;
  const PointUnits units = degrees ? PointUnits::Readable : PointUnits::Grid;
  // --json: the rows as lists of the (trimmed) cells under "columns".
  JsonWriter* json = ctx.options.json ? &ctx.json() : nullptr;
  std::optional<Listing> listing;
  if (json == nullptr) listing.emplace(ctx.out, csv, widths);
  const auto& header = degrees ? kDegreesHeaders : kPointColumnHeaders;
  if (json != nullptr) {
    json->Key("file").String(path).Key("columns").BeginArray();
    for (int c = 0; c < kPointColumnCount; ++c) json->String(Trimmed(header[c]));
    json->EndArray().Key("rows").BeginArray();
  } else {
    listing->Header(header);
  }
  uint32_t row = 0;
  uint32_t impossible = 0;
  uint32_t oddMilliseconds = 0;
  PointCells cells;
  for (SbpRecordView batch = reader.Next(kWriterBatchRecords); !batch.empty() && !Interrupted();
       batch = reader.Next(kWriterBatchRecords)) {
    for (const SbpRecord r : batch) {
      if (!IsRealPointTime(FillPointCells(r, ++row, units, cells))) ++impossible;
      if (r.msec() >= kMillisecondsPerSecond) ++oddMilliseconds;
      if (json == nullptr) {
        listing->Row(cells);
        continue;
      }
      json->BeginArray();
      for (int c = 0; c < kPointColumnCount; ++c) json->String(Trimmed(cells[c]));
      json->EndArray();
    }
  }
  const int writeError = listing ? listing->Finish() : 0;
  listing.reset();
  if (json != nullptr) json->EndArray().Key("records").Number(row).Key("impossibleDates").Number(impossible);
  if (writeError != 0) {
    ctx.Error("kelvo show: cannot write the listing: " + FileErrorCause(writeError));
    return kExitFailed;
  }
  if (Interrupted()) {
    ctx.Error("kelvo show: interrupted after " + std::to_string(row) + " of " +
              std::to_string(reader.RecordCount()) + " records");
    return kExitInterrupted;
  }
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

Plan RunTrkToRmc(Context& ctx, const Arguments& args) {
  if (args.Positional().size() > 1) return Usage(ctx, "give at most one image file");
  std::vector<std::string> written;
  const bool done = ctx.feedback
                        .Present(args.Positional().empty()
                                     ? ExportCurrentTrkImageToRmc(&written)
                                     : ExportTrkImageToRmc(args.Positional()[0], &written))
                        .ok();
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
  return {
      .name = "convert",
      .arguments = "FILE... [-o DIR] [--formats LIST] [--split] [--open] [--writer W]",
      .help = "Converts each SBP log file into FILE-base.NMEA and .plt, then has GPSBabel\n"
              "(the gpsbabel program on PATH) make .gpx and .kml from the NMEA file, or\n"
              "writes them itself when GPSBabel is not found; a line says which did.\n"
              "The outputs are named after the file and written to the current directory.\n"
              "Each is written as NAME.part and replaces a file of its name only when\n"
              "whole: a step that fails, or Ctrl-C (exit 130, SIGTERM 143, GPSBabel\n"
              "stopped), leaves the earlier file as it was. Prints the progress lines,\n"
              "the files written and one statistics line [Total:n,No Fix:n,Bad:n] per\n"
              "file (No Fix: records without a fix, Bad: left out of the PLT file for an\n"
              "impossible date); exit 1 when any failed.",
      .options =
          {
              {.name = "--output-dir",
               .alias = "-o",
               .value = "DIR",
               .help = "write the outputs into DIR instead",
               .values = Values::AnyFolder()},
              {.name = "--formats",
               .value = "LIST",
               .help = "only these of nmea,plt,gpx,kml (default all four);\n"
                       "files of the other formats are not touched, and\n"
                       "GPSBabel runs only for gpx and kml",
               .values = Values::ListOf("nmea plt gpx kml")},
              {.name = "--split",
               .help = "split tracks at gaps of more than two hours (GPSBabel),\n"
                       "at each segment the logger started (native writer)"},
              {.name = "--writer",
               .value = "W",
               .help = "who writes GPX and KML: auto (GPSBabel when found,\n"
                       "the default), native (always; keeps heart rate,\n"
                       "speed, course and climb rate) or gpsbabel (fails\n"
                       "when it is missing)",
               .values = Values::Choices("auto native gpsbabel")},
              {.name = "--open",
               .help = "open the KML file with the desktop's program afterwards\n"
                       "(a line says so when no program opens KML files)"},
          },
      .manual = "Where NAME.part would pass the 255-byte limit of a file name, a shorter\n"
                "name in the same folder is used. GPSBabel's outputs too are written so and\n"
                "replace their files only when whole.\n"
                "GPSBabel reads the NMEA file, or one of the program's own, removed\n"
                "afterwards, when NMEA is not asked for or the log has records off the\n"
                "globe (which GPX cannot hold).\n"
                "\n"
                "A record without a fix is one with no satellite used or at exactly 0,0.\n"
                "Where no program opens KML files, the line names the file.",
      .json = {{"files", "the files written whole"}, {"points", "the points of the logs converted"}},
      .usage = UsageLine::SeeHelp,
      .operands = Values::FilesOf("sbp"),
      .run = RunConvert,
  };
}

Command ShowCommand() {
  return {
      .name = "show",
      .arguments = "FILE [--csv] [--degrees]",
      .help = "Lists the points of an SBP log file as the point grid shows them: a header\n"
              "row, then one row of fourteen columns per record.",
      .options = {{.name = "--csv", .help = "comma-separated values instead of aligned columns"},
                  {.name = "--degrees",
                   .help = "UTC as an ISO 8601 time (2024-05-29T10:11:12Z), Lat and Lon in\n"
                           "decimal degrees, Alt in m, SOG in km/h and Climb Rate in m/s,\n"
                           "each header naming its unit, instead of the grid's raw texts;\n"
                           "a date or time that cannot be, and a Msec of 1000 or more,\n"
                           "are left empty"}},
      .more = "A part of a record at the end of the file is ignored with a warning. Lines\n"
              "on standard error count the records whose date or time cannot be and those\n"
              "whose Msec is 1000 or more. A listing that cannot be written (a full disk)\n"
              "fails with the cause (exit 1); Ctrl-C (exit 130, SIGTERM 143) ends it after\n"
              "whole rows.",
      .manual = "A date or time that cannot be is, for example, second 60, day 0, a month\n"
                "field of 0 or 30 February. The warning of a part record is on standard\n"
                "error, as every command that reads a log gives it.",
      .json = {{"file", "the log file"},
               {"columns", "the column headers"},
               {"rows", "one list of the cells per record"},
               {"records", "the records listed"},
               {"impossibleDates", "the records whose date or time cannot be"}},
      .usage = UsageLine::Synopsis,
      .operands = Values::FilesOf("sbp"),
      .run = RunShow,
  };
}

Command TrkToRmcCommand() {
  return {
      .name = "trk-to-rmc",
      .arguments = "[IMAGE]",
      .help = "Writes the track points of a 64 KB track-memory image as NMEA text, one\n"
              "file per 16 KB quarter: TRK_0_RMC.TXT to TRK_3_RMC.TXT in the current\n"
              "directory. IMAGE defaults to Drimo_TRK_64KB.bin in the current directory\n"
              "(any case of the name).",
      .manual = "A line \"wrote FILE\" for each file written goes to standard output.",
      .json = {{"files", "the files written"}},
      .usage = UsageLine::Synopsis,
      .operands = Values::FilesOf("bin"),
      .run = RunTrkToRmc,
  };
}

}  // namespace kelvo::cli
