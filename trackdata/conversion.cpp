#include "trackdata/conversion.h"

#include <filesystem>

#include "link/platform_texts.h"
#include "trackdata/sbp_record.h"
#include "trackdata/track_writers.h"

namespace kelvo {

namespace fs = std::filesystem;

namespace {

bool FileExists(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::exists(path, ec) && !fs::is_directory(path, ec);
}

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

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

}  // namespace

bool OutputFile::Write(const char* data, size_t n) {
  if (!file_) return false;
  return n == 0 || std::fwrite(data, 1, n, file_.get()) == n;
}

bool OutputFile::Close() {
  if (!file_) return false;
  const bool ok = std::fclose(file_.release()) == 0;
  return ok;
}

OutputFile CreateOutputFile(const std::string& name, bool replace) {
  std::error_code ec;
  if (fs::exists(name, ec)) {
    if (!replace) return OutputFile();
    fs::remove(name, ec);
  }
  return OutputFile(std::fopen(name.c_str(), "wb"));
}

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
  LoadedFile file = LoadWholeFile(path);
  if (file.code != kLoadOk) return file.code;

  const SbpRecordView records = SbpFileRecords(file.data.data(), file.length);
  totals.total = static_cast<uint32_t>(records.size());
  std::vector<char> text(kWriterBufferBytes);

  auto writeAll = [&](const std::string& name, auto&& writeBatch) {
    OutputFile out = CreateOutputFile(name, true);
    bool ok = out.valid();
    for (size_t first = 0; ok && first < records.size(); first += kWriterBatchRecords) {
      const SbpRecordView batch = records.Slice(first, kWriterBatchRecords);
      const size_t n = writeBatch(batch, first == 0);
      ok = out.Write(text.data(), n);
    }
    ok = out.Close() && ok;
    if (!ok) form_.MemoLine("cannot write " + name);
    return ok;
  };

  const std::string nmeaName = base + ".NMEA";
  totals.noFix = 0;
  totals.bad = 0;
  const bool nmeaOk = writeAll(nmeaName, [&](SbpRecordView batch, bool) {
    return WriteNmeaBatch(batch, text.data(), text.size());
  });
  const bool pltOk = writeAll(base + ".plt", [&](SbpRecordView batch, bool first) {
    uint32_t skipped = 0;
    const size_t n = WritePltBatch(batch, text.data(), text.size(), first, &skipped);
    totals.bad += skipped;
    return n;
  });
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
    const std::vector<std::string> errors =
        WriteNativeTrackFiles(records, base, options.gpx, options.kml, options.splitTracks);
    for (const std::string& e : errors) form_.MemoLine(e);
    if (!errors.empty()) return kConvertTrackFileFailed;
  }
  form_.MemoLine(TrackWriterLine(options.gpx, options.kml, native, gpsbabelMissing));
  if (!nmeaOk) return kConvertOutputFailed;
  return pltOk ? 0 : kConvertPltFailed;
}

ConversionOptions TrackConverter::SelectedOptions() const {
  ConversionOptions options;
  options.splitTracks = form_.Checked("CheckBox_splite_track");
  options.openKml = form_.Checked("CheckBox_Google_Earth_View");
  options.writer = form_.Checked("CheckBox_native_writer") ? TrackWriter::Native : TrackWriter::Auto;
  return options;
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
      if (options.openKml) opener_.OpenFile(name.base + ".kml");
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
  form_.SetText("Label_convert_statistic", StatisticText());
  result.totals = totals;
  result.outcome = result.code == 0 ? Outcome::Done : Outcome::Failed;
  if (result.code != 0) result.detail = ConversionStep(result.code);
  return result;
}

int TrackConverter::BitBtn_MapViewClick() {
  return ConvertLog(form_.Text("Edit_StringGrid"), SelectedOptions()).code;
}

int TrackConverter::BitBtn_offline_convertClick() {
  const std::string path = form_.Text("Edit_Filename");
  if (!FileExists(path)) {
    form_.MessageBox("File not exist!");
    return kLoadCannotOpen;
  }
  form_.SetText("Edit_StringGrid", path);
  return BitBtn_MapViewClick();
}

}  // namespace kelvo
