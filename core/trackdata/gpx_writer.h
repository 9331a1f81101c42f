// GPX 1.1 written straight from the SBP records, one track point per record,
// streamed through a buffer: the memory used does not grow with the log.
#pragma once

#include <string>

#include "trackdata/sbp_record.h"
#include "trackdata/sbp_record_source.h"
#include "trackdata/track_file_output.h"

namespace kelvo {

inline constexpr char kGpxTrackPointExtensionNamespace[] = "http://www.garmin.com/xmlschemas/TrackPointExtension/v2";
// Our own extension: the climb rate, which no common schema carries.
inline constexpr char kKelvoExtensionNamespace[] = "urn:kelvo:track-point:1";

// Writes `path` (through a temporary file). Each record becomes a trkpt with
// lat/lon (exact to 1e-7 degree), ele (metres), time (UTC, when the record's
// time is a real one), sat and hdop; heart rate, speed and course go in
// gpxtpx:TrackPointExtension, the climb rate in kelvo:climbRate. Records off
// the globe are left out. With splitSegments every logged segment start
// after the first point opens a new trkseg. One pass over the records; when
// they cannot all be read, nothing is written and the error says so.
TrackFileResult WriteGpxFrom(SbpRecordSource& records, const std::string& path, const TrackFileOptions& options);
// The same for records in memory.
TrackFileResult WriteGpxFile(SbpRecordView records, const std::string& path, const TrackFileOptions& options);

}  // namespace kelvo
