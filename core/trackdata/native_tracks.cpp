/*
 * Converts the choice of writer to and from text, runs the GPX and KML writers over one shared
 * record source, and words the memo line. The writers run one after the other, and a failure of
 * the first does not keep the second from being tried.
 */
#include "trackdata/native_tracks.h"

#include "trackdata/gpx_writer.h"
#include "trackdata/kml_writer.h"

namespace kelvo {

const char* TrackWriterName(TrackWriter writer) {
  switch (writer) {
    case TrackWriter::Native: return "native";
    case TrackWriter::Gpsbabel: return "gpsbabel";
    case TrackWriter::Auto: break;
  }
  return "auto";
}

bool ParseTrackWriter(const std::string& text, TrackWriter* writer) {
  // Matching against TrackWriterName keeps both directions in step; a text that matches none
  // leaves *writer untouched.
  for (TrackWriter w : {TrackWriter::Auto, TrackWriter::Native, TrackWriter::Gpsbabel}) {
    if (text == TrackWriterName(w)) {
      *writer = w;
      return true;
    }
  }
  return false;
}

std::vector<std::string> WriteNativeTrackFiles(SbpRecordSource& records, const std::string& base, bool gpx, bool kml,
                                               bool split, std::vector<std::string>* written) {
  std::vector<std::string> errors;
  const TrackFileOptions options{base, split};
  auto tell = [&](const TrackFileResult& r, const std::string& name) {
    if (!r.ok) {
      errors.push_back(r.error);
    } else if (written != nullptr) {
      written->push_back(name);
    }
  };
  if (gpx) tell(WriteGpxFrom(records, base + ".gpx", options), base + ".gpx");
  if (kml) tell(WriteKmlFrom(records, base + ".kml", options), base + ".kml");
  return errors;
}

std::string TrackWriterLine(bool gpx, bool kml, bool native, bool gpsbabelMissing) {
  // Expects at least one of gpx and kml to be set: with neither, the line would still say KML.
  std::string line = gpx && kml ? "GPX and KML" : gpx ? "GPX" : "KML";
  line += native ? ": native writer" : ": GPSBabel";
  if (native && gpsbabelMissing) line += " (GPSBabel not found)";
  return line;
}

}  // namespace kelvo
