// Pieces of NMEA sentences shared by the log writer and the track-image
// export.
#pragma once

#include <cstddef>

#include "trackdata/sbp_record.h"
#include "trackdata/text_format.h"

namespace kelvo {

// "%02d%s,%c,%03d%s,%c": latitude and longitude with their hemispheres.
void PutNmeaPosition(TextOut& out, double latDegrees, double lonDegrees);
// Appends the checksum and CR LF to the sentence begun at start; false (the
// sentence left unfinished) when it did not fit.
bool FinishNmeaSentence(TextOut& out, size_t start);
// "hhmmss" of a point's time (hour, minute and second as decoded).
void PutNmeaTime(TextOut& out, const PointTime& t);
// "$GPRMC,hhmmss.mmm,A,<position>,<knots, 2 places>,<course, 2 places>,ddmmyy,,"
// finished with its checksum; false when it did not fit.
bool PutNmeaRmc(TextOut& out, const PointTime& t, unsigned ms, double latDegrees,
                double lonDegrees, double knots, unsigned courseHundredths);

}  // namespace kelvo
