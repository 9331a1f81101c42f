// The offline conversion: an SBP log file on disk becomes NMEA and PLT files
// written here, and GPX and KML files that GPSBabel makes from the NMEA file.
// All outputs are named after the log file and land in the current directory.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "feedback/feedback.h"
#include "feedback/operation_result.h"
#include "platform/platform.h"
#include "trackdata/native_tracks.h"

namespace kelvo {

// Kept between runs. Total: records of the last file loaded (after its lead
// block). No Fix and Bad are cleared by every conversion. No Fix counts the
// records the logger had no fix for (no satellite used, or exactly 0,0),
// which the NMEA file still marks as fixes; Bad counts the records the PLT
// file leaves out for an impossible time or date.
struct ConversionTotals {
  uint32_t total = 0;
  uint32_t noFix = 0;
  uint32_t bad = 0;
};

// ConvertSbpFile results besides LoadWholeFile's 0, 2 and 140.
enum : int {
  kConvertOutputFailed = 3,    // the NMEA file could not be written (no GPX, no KML)
  kConvertGpsbabelFailed = 4,  // GPSBabel did not make its GPX or KML file
  kConvertPltFailed = 5,       // everything but the PLT file was made
  kConvertTrackFileFailed = 6, // the GPX or KML file could not be written or put in place
  kConvertStopped = 7,         // stopped (Cancel, Ctrl-C) before its end
};

// The output base name: the file name without folder and extension, and the
// extension with its dot ("" when there is none).
struct SplitName {
  std::string base;
  std::string extension;
};
SplitName SplitFileName(const std::string& path);

// How a conversion is asked for.
struct ConversionOptions {
  bool splitTracks = false;  // GPSBabel splits tracks at gaps of two hours
  bool openKml = false;      // the KML file is opened with the desktop's viewer
  // The files made (the command line can leave any out; the window always
  // makes all four). A file not asked for is neither written nor touched.
  bool nmea = true;
  bool plt = true;
  bool gpx = true;
  bool kml = true;
  // Who writes the GPX and KML files (the native writers keep the heart
  // rate, which GPSBabel's NMEA input has no field for).
  TrackWriter writer = TrackWriter::Auto;
};

// How a conversion ended: `code` is ConvertSbpFile's (0, 1 for a file that
// is not an .sbp file, 2 or 140 from loading, kConvert...), `files` the files
// this run wrote (whole, under their names), `totals` the statistic. Done
// when code is 0, Cancelled when it was stopped; otherwise Failed (detail:
// the step).
// A file of that name exists and is not a folder.
bool FileExists(const std::string& path);

struct ConversionResult : OperationResult {
  int code = 0;
  std::vector<std::string> files;
  ConversionTotals totals;
  // "[Total:n,No Fix:n,Bad:n]" of this run; empty when the file was refused
  // for its extension and not read.
  std::string summary;
};

class TrackConverter {
 public:
  // `abortRequested` stops a conversion at its next batch or while it waits
  // for GPSBabel (a pump may set it: the window's Cancel, Ctrl-C).
  TrackConverter(Feedback& form, ProgramRunner& programs, DesktopOpener& opener, MessagePump& pump,
                 const std::atomic<bool>& abortRequested = kNeverAborted)
      : form_(form), programs_(programs), opener_(opener), pump_(pump), abortRequested_(abortRequested) {}

  // Converts the SBP file at `path` into the files named after it in the
  // current directory, with the boxes and memo lines of the Convert button.
  ConversionResult ConvertLog(const std::string& path, const ConversionOptions& options);
  // Writes base.NMEA and base.plt, then has GPSBabel make base.gpx and
  // base.kml in two runs side by side (a failed GPX run fails the whole
  // conversion and stops the KML run); the native writers make them instead
  // when asked, or with TrackWriter::Auto when GPSBabel is not found. Only
  // the files asked for are written. A memo line names the writer. 0,
  // LoadWholeFile's code (2, 140), or kConvertOutputFailed /
  // kConvertGpsbabelFailed / kConvertPltFailed / kConvertTrackFileFailed /
  // kConvertStopped (the memo names the step that failed, with its cause; a
  // failed PLT file alone gives kConvertPltFailed).
  //
  // Every file is written under its part name and takes its name only when
  // whole, GPSBabel's included: a step that fails, or a run that is stopped,
  // leaves the earlier file of that name as it was. GPSBabel reads the NMEA
  // file, or, when that is not asked for or holds records off the globe
  // (which its GPX cannot hold), an NMEA file of our own without them, which
  // is removed afterwards.
  int ConvertSbpFile(const std::string& path, const std::string& base,
                     const ConversionOptions& options = {});
  // The files the last ConvertSbpFile wrote, in the order written.
  const std::vector<std::string>& Written() const { return written_; }

  // "[Total:n,No Fix:n,Bad:n]".
  std::string StatisticText() const;
  // The argument lists handed to GPSBabel for the GPX and the KML file:
  // read the NMEA file `input`, write `output`.
  std::vector<std::string> GpxArguments(const std::string& input, const std::string& output, bool split) const;
  std::vector<std::string> KmlArguments(const std::string& input, const std::string& output, bool split) const;

  ConversionTotals totals;
  // Found by the platform's runner (on Windows as gpsbabel.exe).
  std::string gpsbabelProgram = "gpsbabel";
  // The longest one GPSBabel run may take.
  int gpsbabelTimeoutMs = 10 * 60 * 1000;

 private:
  static inline const std::atomic<bool> kNeverAborted{false};

  // Reports a GPSBabel run that failed, or wrote no `part` file for
  // `output`, in the memo.
  bool CheckGpsbabel(const char* step, const ProgramOutcome& outcome, const std::string& part,
                     const std::string& output);
  // Has GPSBabel make the GPX and KML files asked for from `input`: 0,
  // kConvertGpsbabelFailed, kConvertTrackFileFailed or kConvertStopped; or
  // -1 when GPSBabel is not found and `fallBack` is set (nothing written).
  int RunGpsbabel(const std::string& input, const std::string& base, const ConversionOptions& options,
                  bool fallBack);
  // Pumps once between batches; true once the run is to stop.
  bool StopRequested();

  Feedback& form_;
  ProgramRunner& programs_;
  DesktopOpener& opener_;
  MessagePump& pump_;
  const std::atomic<bool>& abortRequested_;
  std::vector<std::string> written_;
};

}  // namespace kelvo
