// Pieces of the GPX and KML text: escaped names and exact numbers, written
// with a TextOut.
#pragma once

#include <cstdint>
#include <string_view>

#include "trackdata/sbp_record.h"
#include "trackdata/text_format.h"

namespace kelvo {

// Text for an XML element or attribute: & < > " ' as references, characters
// XML 1.0 does not allow (control characters but tab, LF and CR) left out,
// and bytes that are not UTF-8 replaced by U+FFFD.
void PutXmlText(TextOut& out, std::string_view text);

// A raw 1e-7 degree value as exact decimal degrees: -335000000 gives
// -33.5000000.
void PutDegrees(TextOut& out, int32_t raw);
// A value in hundredths with two decimals: 12345 gives 123.45, -5 gives -0.05.
void PutHundredths(TextOut& out, long long hundredths);

// True when the record's time can be written as a date and time: in range
// and a day its month has (no second 61, no day 0, no 29 February 2013).
bool IsRealPointTime(const DecodedTime& decoded);
// ISO 8601 UTC, "2012-03-05T12:34:56Z", with ".250" before the Z when the
// record's millisecond field is 1 to 999 (1000 or more is none).
void PutIsoTime(TextOut& out, const PointTime& t, uint16_t msec);

// True when a point lies on the globe: latitude -90..90, longitude
// -180..180 (both in 1e-7 degree).
bool IsOnTheGlobe(int32_t lat, int32_t lon);
inline constexpr int32_t kRawDegrees180 = 1800000000;

}  // namespace kelvo
