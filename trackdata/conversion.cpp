#include "trackdata/conversion.h"

#include "text/ascii_text.h"
#include <filesystem>

#include "platform/platform_texts.h"
#include "files/file_kind.h"
#include "trackdata/sbp_reader.h"
#include "trackdata/sbp_record.h"
#include "trackdata/track_file_output.h"
#include "trackdata/track_writers.h"

namespace kelvo {

namespace fs = std::filesystem;

bool FileExists(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::exists(path, ec) && !fs::is_directory(path, ec);
}

namespace {

// GPSBabel's error stream as one memo line: lines joined, ends trimmed.
std::string OneLine(const std::string& text) {
  std::string line;
  bool pendingBreak = false;
  for (char c : text) {
    if (c == '\r' || c == '\n') {
      pendingBreak = !line.empty();
      continue;
    }
    if (pendingBreak) {
      line += " | ";
      pendingBreak = false;
    }
    line += c;
  }
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.pop_back();
  return line;
}


}  // namespace

SplitName SplitFileName(const std::string& path) {
  std::string name = path;
  const size_t slash = name.find_last_of(
#ifdef _WIN32
      "/\\:"
#else
      "/"
#endif
  );
  if (slash != std::string::npos) name.erase(0, slash + 1);
  SplitName split;
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos) {
    split.base = name;
  } else {
    split.base = name.substr(0, dot);
    split.extension = name.substr(dot);
  }
  return split;
}

std::string TrackConverter::StatisticText() const {
  return "[Total:" + std::to_string(totals.total) + ",No Fix:" + std::to_string(totals.noFix) +
         ",Bad:" + std::to_string(totals.bad) + "]";
}

std::vector<std::string> TrackConverter::GpxArguments(const std::string& base, bool split) const {
  std::vector<std::string> args = {"-t", "-i", "nmea", "-f", base + ".NMEA"};
  if (split) args.insert(args.end(), {"-x", "track,split=2h"});
  args.insert(args.end(), {"-o", "gpx", "-F", base + ".gpx"});
  return args;
}

std::vector<std::string> TrackConverter::KmlArguments(const std::string& base, bool split) const {
  std::vector<std::string> args = {"-t", "-i", "nmea", "-f", base + ".NMEA"};
  if (split) args.insert(args.end(), {"-x", "track,split=2h"});
  args.insert(args.end(), {"-o", "kml,lines=1,points=0,line_width=5,line_color=A00000A0,floating=0",
                           "-F", base + ".kml"});
  return args;
}

bool TrackConverter::CheckGpsbabel(const char* step, const ProgramOutcome& outcome,
                                   const std::string& output) {
  const std::string prefix = "gpsbabel (" + std::string(step) + "): ";
  const std::string detail = OneLine(outcome.errorOutput);
  const std::string tail = detail.empty() ? std::string() : ": " + detail;
  switch (outcome.status) {
    case ProgramOutcome::Status::NotFound:
      form_.MemoLine(prefix + "program not found; GPX and KML files need GPSBabel, " + GpsbabelInstallHint() +
                     ", or choose the native writer");
      return false;
    case ProgramOutcome::Status::FailedToStart:
      form_.MemoLine(prefix + "could not be started" + tail);
      return false;
    case ProgramOutcome::Status::TimedOut:
      form_.MemoLine(prefix + "no result within " + std::to_string(gpsbabelTimeoutMs / 1000) + " s" + tail);
      return false;
    case ProgramOutcome::Status::Crashed:
      form_.MemoLine(prefix + "crashed" + tail);
      return false;
    case ProgramOutcome::Status::Exited:
      break;
  }
  if (outcome.exitCode != 0) {
    form_.MemoLine(prefix + "failed with exit code " + std::to_string(outcome.exitCode) + tail);
    return false;
  }
  if (!FileExists(output)) {
    form_.MemoLine(prefix + "wrote no " + output + tail);
    return false;
  }
  return true;
}

int TrackConverter::ConvertSbpFile(const std::string& path, const std::string& base,
                                  const ConversionOptions& options) {
  // Batch by batch: a log of any length in constant memory.
  SbpFileReader reader(path);
  if (reader.code() != kLoadOk) return reader.code();
  totals.total = static_cast<uint32_t>(reader.RecordCount());
  // A cut-off log (a partial copy, another kind of file) ends in part of a
  // record: say so rather than convert as if nothing were missing.
  if (const uint32_t trailing = reader.TrailingBytes(); trailing != 0)
    form_.MemoLine(PartRecordWarning(path, trailing));
  std::vector<char> text(kWriterBufferBytes);

  const std::string nmeaName = base + ".NMEA";
  const std::string pltName = base + ".plt";
  totals.noFix = 0;
  totals.bad = 0;
  TrackFileOutput nmea(nmeaName);
  TrackFileOutput plt(pltName);
  bool nmeaOk = nmea.ok();
  bool pltOk = plt.ok();
  bool first = true;
  for (SbpRecordView batch = reader.Next(kWriterBatchRecords); !batch.empty();
       batch = reader.Next(kWriterBatchRecords)) {
    if (nmeaOk) nmeaOk = nmea.Write(text.data(), WriteNmeaBatch(batch, text.data(), text.size()));
    if (pltOk) {
      uint32_t skipped = 0;
      const size_t n = WritePltBatch(batch, text.data(), text.size(), first, &skipped);
      totals.bad += skipped;
      pltOk = plt.Write(text.data(), n);
    }
    first = false;
  }
  if (reader.failed()) nmeaOk = pltOk = false;
  nmeaOk = nmea.Commit() && nmeaOk;
  pltOk = plt.Commit() && pltOk;
  if (!nmeaOk) form_.MemoLine("cannot write " + nmeaName);
  if (!pltOk) form_.MemoLine("cannot write " + pltName);
  text = std::vector<char>();

  // GPX and KML files of an earlier run no longer match the NMEA file: both
  // go before either step, so a step that fails leaves neither behind.
  std::error_code ec;
  fs::remove(base + ".gpx", ec);
  fs::remove(base + ".kml", ec);
  if (!options.gpx && !options.kml) return nmeaOk ? (pltOk ? 0 : kConvertPltFailed) : kConvertOutputFailed;
  bool native = options.writer == TrackWriter::Native;
  bool gpsbabelMissing = false;
  if (!native) {
    if (!nmeaOk) return kConvertOutputFailed;
    // Both runs only read the NMEA file: they run side by side.
    const bool split = options.splitTracks;
    std::unique_ptr<StartedProgram> gpx, kml;
    if (options.gpx) gpx = programs_.Start(gpsbabelProgram, GpxArguments(base, split));
    if (options.kml) kml = programs_.Start(gpsbabelProgram, KmlArguments(base, split));
    StartedProgram* first = gpx ? gpx.get() : kml.get();
    const ProgramOutcome outcome = first->Wait(gpsbabelTimeoutMs, pump_);
    gpsbabelMissing = outcome.status == ProgramOutcome::Status::NotFound;
    if (gpsbabelMissing && options.writer == TrackWriter::Auto) {
      native = true;  // without GPSBabel our own writers make the files
    } else if (gpx) {
      if (!CheckGpsbabel("GPX", outcome, base + ".gpx")) {
        // The conversion has failed: the KML run is stopped, and what it may
        // have written of its file goes with it.
        kml.reset();
        fs::remove(base + ".kml", ec);
        return kConvertGpsbabelFailed;
      }
      if (kml && !CheckGpsbabel("KML", kml->Wait(gpsbabelTimeoutMs, pump_), base + ".kml"))
        return kConvertGpsbabelFailed;
    } else if (!CheckGpsbabel("KML", outcome, base + ".kml")) {
      return kConvertGpsbabelFailed;
    }
  }
  if (native) {
    // The log is read again batch by batch, as often as the writers walk
    // it: a log of any length in constant memory here too.
    SbpFileReader again(path);
    SbpRecordSource records(again, kWriterBatchRecords);
    const std::vector<std::string> errors =
        WriteNativeTrackFiles(records, base, options.gpx, options.kml, options.splitTracks);
    for (const std::string& e : errors) form_.MemoLine(e);
    if (!errors.empty()) return kConvertTrackFileFailed;
  }
  form_.MemoLine(TrackWriterLine(options.gpx, options.kml, native, gpsbabelMissing));
  if (!nmeaOk) return kConvertOutputFailed;
  return pltOk ? 0 : kConvertPltFailed;
}

namespace {

// The step a ConvertSbpFile code names.
std::string ConversionStep(int code) {
  switch (code) {
    case 1: return "not an .sbp file";
    case kLoadCannotOpen: return "cannot open the file";
    case kConvertOutputFailed: return "NMEA file";
    case kConvertGpsbabelFailed: return "GPSBabel";
    case kConvertPltFailed: return "PLT file";
    case kConvertTrackFileFailed: return "GPX or KML file";
    default: return "cannot read the file";
  }
}

}  // namespace

ConversionResult TrackConverter::ConvertLog(const std::string& path, const ConversionOptions& options) {
  ConversionResult result;
  if (!FileExists(path)) {
    form_.SetCursor(CursorShape::Arrow);
    form_.MessageBox(path + " not found!");
    result.code = kLoadCannotOpen;
  } else {
    const SplitName name = SplitFileName(path);
    if (!name.extension.empty() && Lower(name.extension).find("sbp") == std::string::npos) {
      form_.MessageBox("Wrong .SBP file Error");
      result.code = 1;
      result.detail = ConversionStep(result.code);
      return result;
    }
    form_.SetCursor(CursorShape::Hourglass);
    form_.MemoLine("converting...");
    result.code = ConvertSbpFile(path, name.base, options);
    for (const char* extension : {".NMEA", ".plt", ".gpx", ".kml"}) {
      if (FileExists(name.base + extension)) result.files.push_back(name.base + extension);
    }
    if (result.code == 0) {
      form_.MemoLine(name.base + ".kml(plt,nmea,gpx) files generated");
      // By its absolute path: a bare relative name ("mailto:x@y.kml") could
      // be taken by the desktop for a URL of another kind.
      if (options.openKml) {
        std::error_code ec;
        const fs::path kml = fs::absolute(name.base + ".kml", ec);
        opener_.OpenFile(ec ? name.base + ".kml" : kml.string());
      }
      form_.SetCursor(CursorShape::Arrow);
    } else {
      form_.SetCursor(CursorShape::Arrow);
      // Only the PLT file missing: the box names it, not the KML file that
      // was made.
      form_.MessageBox(result.code == kConvertPltFailed ? " Failed to generate PLT file!"
                                                        : " Failed to generate KML file!");
    }
  }
  form_.SetCursor(CursorShape::Arrow);
  result.summary = StatisticText();
  result.totals = totals;
  result.outcome = result.code == 0 ? Outcome::Done : Outcome::Failed;
  if (result.code != 0) result.detail = ConversionStep(result.code);
  return result;
}

}  // namespace kelvo
