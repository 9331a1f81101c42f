// KML 2.2 written straight from the SBP records, streamed: the track as a
// line (width 5, colour A00000A0, on the ground), and the same points as a
// gx:Track with their times, so that a viewer can replay the track.
#pragma once

#include <string>

#include "trackdata/sbp_record.h"
#include "trackdata/sbp_record_source.h"
#include "trackdata/track_file_output.h"

namespace kelvo {

// Writes `path` (through a temporary file): a "Tracks" folder with one line
// (one per logged segment with splitSegments) and a "Replay" folder with a
// gx:Track of the points whose time is a real one, heart rates beside it.
// Records off the globe are left out of both. Each segment is walked
// several times and nothing of it is kept; when the records cannot all be
// read, nothing is written and the error says so.
TrackFileResult WriteKmlFrom(SbpRecordSource& records, const std::string& path, const TrackFileOptions& options);
// The same for records in memory.
TrackFileResult WriteKmlFile(SbpRecordView records, const std::string& path, const TrackFileOptions& options);

}  // namespace kelvo
