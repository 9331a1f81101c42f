/*
 * Runs the native GPX and KML writers over one shared record source, and turns the choice of
 * writer into text and back.
 */
#include "trackdata/native_tracks.h"

#include "trackdata/gpx_writer.h"
#include "trackdata/kml_writer.h"

namespace kelvo {

const char* TrackWriterName(TrackWriter writer) {
  switch (writer) {
    case TrackWriter::Native: return "native";
    case TrackWriter::Gpsbabel: return "gpsbabel";
    // Auto shares the return after the switch, which also covers a value outside the enum.
    case TrackWriter::Auto: break;
  }
  return "auto";
}

bool ParseTrackWriter(const std::string& text, TrackWriter* writer) {
  for (TrackWriter w : {TrackWriter::Auto, TrackWriter::Native, TrackWriter::Gpsbabel}) {
    // The match is exact, so "Native" is refused; *writer is left unchanged when no name fits.
    if (text == TrackWriterName(w)) {
      *writer = w;
      return true;
    }
  }
  return false;
}

std::vector<std::string> WriteNativeTrackFiles(SbpRecordSource& records, const std::string& base, bool gpx, bool kml,
                                               bool split) {
  std::vector<std::string> errors;
  const TrackFileOptions options{base, split};
  if (gpx) {
    const TrackFileResult r = WriteGpxFrom(records, base + ".gpx", options);
    if (!r.ok) errors.push_back(r.error);
  }
  // KML is tried even after GPX failed, so one call can return two errors.
  if (kml) {
    const TrackFileResult r = WriteKmlFrom(records, base + ".kml", options);
    if (!r.ok) errors.push_back(r.error);
  }
  return errors;
}

std::string TrackWriterLine(bool gpx, bool kml, bool native, bool gpsbabelMissing) {
  // Expects gpx or kml to be true: the last branch says "KML" without testing the flag.
  std::string line = gpx && kml ? "GPX and KML" : gpx ? "GPX" : "KML";
  line += native ? ": native writer" : ": GPSBabel";
  if (native && gpsbabelMissing) line += " (GPSBabel not found)";
  return line;
}

}  // namespace kelvo
