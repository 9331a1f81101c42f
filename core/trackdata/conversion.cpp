#include "trackdata/conversion.h"

#include <filesystem>
#include <optional>

#include "files/part_file.h"
#include "files/ascii_text.h"

#include "platform/platform_texts.h"
#include "files/file_kind.h"
#include "trackdata/sbp_reader.h"
#include "trackdata/sbp_record.h"
#include "trackdata/track_file_output.h"
#include "trackdata/track_writers.h"
#include "trackdata/xml_fields.h"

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

std::vector<std::string> TrackConverter::GpxArguments(const std::string& input, const std::string& output,
                                                      bool split) const {
  std::vector<std::string> args = {"-t", "-i", "nmea", "-f", input};
  if (split) args.insert(args.end(), {"-x", "track,split=2h"});
  args.insert(args.end(), {"-o", "gpx", "-F", output});
  return args;
}

std::vector<std::string> TrackConverter::KmlArguments(const std::string& input, const std::string& output,
                                                      bool split) const {
  std::vector<std::string> args = {"-t", "-i", "nmea", "-f", input};
  if (split) args.insert(args.end(), {"-x", "track,split=2h"});
  args.insert(args.end(), {"-o", "kml,lines=1,points=0,line_width=5,line_color=A00000A0,floating=0",
                           "-F", output});
  return args;
}

bool TrackConverter::CheckGpsbabel(const char* step, const ProgramOutcome& outcome, const std::string& part,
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
    case ProgramOutcome::Status::Stopped:
      return false;  // the run was stopped: said once, by the caller
    case ProgramOutcome::Status::Exited:
      break;
  }
  if (outcome.exitCode != 0) {
    form_.MemoLine(prefix + "failed with exit code " + std::to_string(outcome.exitCode) + tail);
    return false;
  }
  if (!FileExists(part)) {
    form_.MemoLine(prefix + "wrote no " + output + tail);
    return false;
  }
  return true;
}

bool TrackConverter::StopRequested() {
  if (!abortRequested_) pump_.PumpMessages();
  return abortRequested_;
}

int TrackConverter::RunGpsbabel(const std::string& input, const std::string& base,
                                const ConversionOptions& options, bool fallBack) {
  // GPSBabel writes each file under its part name; it takes the file's name
  // only once GPSBabel has ended well. The part files go when this returns,
  // after the programs (declared later, so ended and waited for first).
  PartFile gpxFile(base + ".gpx");
  PartFile kmlFile(base + ".kml");
  for (const PartFile* f : {options.gpx ? &gpxFile : nullptr, options.kml ? &kmlFile : nullptr}) {
    if (f == nullptr) continue;
    if (const std::string refusal = f->Refusal(); !refusal.empty()) {
      form_.MemoLine("cannot write " + f->name() + ": " + refusal);
      return kConvertTrackFileFailed;
    }
  }
  if (options.gpx) gpxFile.Own();
  if (options.kml) kmlFile.Own();
  // Both runs only read the NMEA file: they run side by side.
  const bool split = options.splitTracks;
  std::unique_ptr<StartedProgram> gpx, kml;
  if (options.gpx) gpx = programs_.Start(gpsbabelProgram, GpxArguments(input, gpxFile.part(), split));
  if (options.kml) kml = programs_.Start(gpsbabelProgram, KmlArguments(input, kmlFile.part(), split));
  // A file GPSBabel made takes its name; false (said in the memo) when it
  // cannot.
  auto place = [&](PartFile& f) {
    const std::string cause = f.Place();
    if (!cause.empty()) form_.MemoLine("cannot write " + f.name() + ": " + cause);
    if (cause.empty()) written_.push_back(f.name());
    return cause.empty();
  };
  // Ctrl-C reaches GPSBabel too (the whole process group): a program that
  // the signal ended before we stopped it is a stop as well, not a failure.
  auto stopped = [&](const ProgramOutcome& o) {
    return o.status == ProgramOutcome::Status::Stopped || StopRequested();
  };
  StartedProgram* first = gpx ? gpx.get() : kml.get();
  const ProgramOutcome outcome = first->Wait(gpsbabelTimeoutMs, pump_, abortRequested_);
  if (stopped(outcome)) return kConvertStopped;
  if (outcome.status == ProgramOutcome::Status::NotFound && fallBack) return -1;
  if (gpx) {
    // A failed GPX run fails the conversion: the KML run is stopped, and
    // what it may have written goes with its part file.
    if (!CheckGpsbabel("GPX", outcome, gpxFile.part(), gpxFile.name())) return kConvertGpsbabelFailed;
    if (!place(gpxFile)) return kConvertTrackFileFailed;
    if (!kml) return 0;
    const ProgramOutcome second = kml->Wait(gpsbabelTimeoutMs, pump_, abortRequested_);
    if (stopped(second)) return kConvertStopped;
    if (!CheckGpsbabel("KML", second, kmlFile.part(), kmlFile.name())) return kConvertGpsbabelFailed;
  } else if (!CheckGpsbabel("KML", outcome, kmlFile.part(), kmlFile.name())) {
    return kConvertGpsbabelFailed;
  }
  return place(kmlFile) ? 0 : kConvertTrackFileFailed;
}

int TrackConverter::ConvertSbpFile(const std::string& path, const std::string& base,
                                  const ConversionOptions& options) {
  written_.clear();
  // Batch by batch: a log of any length in constant memory.
  SbpFileReader reader(path);
  if (reader.code() != kLoadOk) return reader.code();
  totals.total = static_cast<uint32_t>(reader.RecordCount());
  // A cut-off log (a partial copy, another kind of file) ends in part of a
  // record: say so rather than convert as if nothing were missing.
  if (const uint32_t trailing = reader.TrailingBytes(); trailing != 0)
    form_.MemoLine(PartRecordWarning(path, trailing));
  const bool trackFiles = options.gpx || options.kml;
  const bool gpsbabelAsked = trackFiles && options.writer != TrackWriter::Native;
  // GPSBabel reads the user's NMEA file when it is asked for and every
  // record lies on the globe; otherwise an NMEA file of our own without the
  // records off the globe, which its GPX schema and KML cannot hold.
  bool ownFeed = gpsbabelAsked && !options.nmea;
  if (gpsbabelAsked && options.nmea) {
    for (SbpRecordView batch = reader.Next(kWriterBatchRecords); !batch.empty() && !ownFeed;
         batch = reader.Next(kWriterBatchRecords)) {
      for (const SbpRecord r : batch) {
        if (!IsOnTheGlobe(r.lat(), r.lon())) {
          ownFeed = true;
          break;
        }
      }
    }
    reader.Seek(0);
  }
  std::vector<char> text(kWriterBufferBytes);

  const std::string nmeaName = base + ".NMEA";
  const std::string pltName = base + ".plt";
  totals.noFix = 0;
  totals.bad = 0;
  std::optional<TrackFileOutput> nmea, plt, feed;
  if (options.nmea) nmea.emplace(nmeaName);
  if (options.plt) plt.emplace(pltName);
  // Named after the log, so that it is told apart from the user's files; it
  // never takes that name (its part name is read, then removed).
  if (ownFeed) feed.emplace(base + ".gpsbabel.NMEA");
  bool nmeaOk = !nmea || nmea->ok();
  bool pltOk = !plt || plt->ok();
  bool feedOk = !feed || feed->ok();
  bool first = true;
  for (SbpRecordView batch = reader.Next(kWriterBatchRecords); !batch.empty();
       batch = reader.Next(kWriterBatchRecords)) {
    for (const SbpRecord r : batch) {
      if (!HasFix(r)) ++totals.noFix;
      if (!PltKeeps(r)) ++totals.bad;
    }
    if (nmea && nmeaOk) nmeaOk = nmea->Write(text.data(), WriteNmeaBatch(batch, text.data(), text.size()));
    if (feed && feedOk) feedOk = feed->Write(text.data(), WriteNmeaBatchOnGlobe(batch, text.data(), text.size()));
    if (plt && pltOk) pltOk = plt->Write(text.data(), WritePltBatch(batch, text.data(), text.size(), first));
    first = false;
    // Dropped unfinished, each output leaves its earlier file as it was.
    if (StopRequested()) return kConvertStopped;
  }
  text = std::vector<char>();
  const bool unread = reader.failed();
  auto finish = [&](std::optional<TrackFileOutput>& file, bool ok) {
    if (!file) return true;
    if (unread) return false;  // its part file goes with it
    ok = file->Commit() && ok;
    if (!ok) {
      form_.MemoLine(file->error());
    } else {
      written_.push_back(file->name());
    }
    return ok;
  };
  if (unread) form_.MemoLine("cannot read " + path + " to its end: no file was written");
  nmeaOk = finish(nmea, nmeaOk);
  pltOk = finish(plt, pltOk);
  if (feed && !unread && !feed->Close()) {
    form_.MemoLine("cannot write GPSBabel's input " + feed->temporary() + ": " + feed->cause());
    feedOk = false;
  }
  if (unread) return kConvertOutputFailed;
  const int written = nmeaOk ? (pltOk ? 0 : kConvertPltFailed) : kConvertOutputFailed;
  if (!trackFiles) return written;

  bool native = options.writer == TrackWriter::Native;
  bool gpsbabelMissing = false;
  if (!native) {
    // Without its NMEA input GPSBabel has nothing to read: no GPX, no KML.
    if (!nmeaOk || !feedOk) return kConvertOutputFailed;
    const int code = RunGpsbabel(feed ? feed->temporary() : nmeaName, base, options,
                                 options.writer == TrackWriter::Auto);
    if (code == -1) {
      native = gpsbabelMissing = true;  // without GPSBabel our own writers make the files
    } else if (code != 0) {
      return code;
    }
  }
  feed.reset();
  if (native) {
    // The log is read again batch by batch, as often as the writers walk
    // it: a log of any length in constant memory here too.
    SbpFileReader again(path);
    SbpRecordSource records(again, kWriterBatchRecords);
    const std::vector<std::string> errors =
        WriteNativeTrackFiles(records, base, options.gpx, options.kml, options.splitTracks, &written_);
    for (const std::string& e : errors) form_.MemoLine(e);
    if (!errors.empty()) return kConvertTrackFileFailed;
  }
  if (abortRequested_) return kConvertStopped;
  form_.MemoLine(TrackWriterLine(options.gpx, options.kml, native, gpsbabelMissing));
  return written;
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
    case kConvertStopped: return "stopped before its end";
    default: return "cannot read the file";
  }
}

}  // namespace

ConversionResult TrackConverter::ConvertLog(const std::string& path, const ConversionOptions& options) {
  ConversionResult result;
  if (!FileExists(path)) {
    result.boxes.push_back(path + " not found!");
    result.code = kLoadCannotOpen;
  } else {
    const SplitName name = SplitFileName(path);
    if (!name.extension.empty() && Lower(name.extension).find("sbp") == std::string::npos) {
      result.boxes.push_back("Wrong .SBP file Error");
      result.code = 1;
      result.detail = ConversionStep(result.code);
      return result;
    }
    form_.MemoLine("converting...");
    result.code = ConvertSbpFile(path, name.base, options);
    result.files = written_;
    if (result.code == 0) {
      form_.MemoLine(name.base + ".kml(plt,nmea,gpx) files generated");
      // By its absolute path: a bare relative name ("mailto:x@y.kml") could
      // be taken by the desktop for a URL of another kind.
      if (options.openKml) {
        std::error_code ec;
        const fs::path kml = fs::absolute(name.base + ".kml", ec);
        const std::string shown = ec ? name.base + ".kml" : kml.string();
        // The conversion is done all the same: only the viewing failed.
        if (!opener_.OpenFile(shown))
          form_.MemoLine("No program here opens KML files: " + shown + " was written but not opened");
      }
    } else if (result.code == kConvertStopped) {
      // No box: the user asked for the stop.
      form_.MemoLine("converting stopped: the files not yet whole were not written; earlier files of "
                     "their names are as they were");
    } else {
      // Only the PLT file missing: the box names it, not the KML file that
      // was made.
      result.boxes.push_back(result.code == kConvertPltFailed ? " Failed to generate PLT file!"
                                                              : " Failed to generate KML file!");
    }
  }
  result.summary = StatisticText();
  result.totals = totals;
  result.outcome = result.code == 0                 ? Outcome::Done
                   : result.code == kConvertStopped ? Outcome::Cancelled
                                                    : Outcome::Failed;
  if (result.code != 0) result.detail = ConversionStep(result.code);
  return result;
}

}  // namespace kelvo
