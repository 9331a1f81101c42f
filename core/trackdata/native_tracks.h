// The GPX and KML files of a conversion written by our own writers, and the
// memo line that says which writer made them.
#pragma once

#include <string>
#include <vector>

#include "trackdata/sbp_record.h"
#include "trackdata/sbp_record_source.h"

namespace kelvo {

// Which program writes the GPX and KML files: GPSBabel when it is found and
// the native writers otherwise (Auto), or always one of the two.
enum class TrackWriter { Auto, Native, Gpsbabel };

// "auto", "native", "gpsbabel" and back; nullopt-like false for other texts.
const char* TrackWriterName(TrackWriter writer);
bool ParseTrackWriter(const std::string& text, TrackWriter* writer);

// Writes base.gpx and/or base.kml from the records, each named after base.
// Returns one "cannot write ..." text per file that failed (none when all
// were written); `written` (if given) receives the names of those written.
std::vector<std::string> WriteNativeTrackFiles(SbpRecordSource& records, const std::string& base, bool gpx, bool kml,
                                               bool split, std::vector<std::string>* written = nullptr);

// The memo line naming the writer of the files asked for, e.g. "GPX and
// KML: GPSBabel", "GPX: native writer (GPSBabel not found)".
std::string TrackWriterLine(bool gpx, bool kml, bool native, bool gpsbabelMissing);

}  // namespace kelvo
