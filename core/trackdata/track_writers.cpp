/*
 * Formats batches of records as NMEA sentences or OziExplorer lines in the caller's buffer. Both
 * batch writers append through a TextOut and note where a record begins; when the text no longer
 * fits they rewind to that point and stop, so the output ends with a whole record. The NMEA side
 * builds each sentence from shared time and position helpers and closes it with
 * FinishNmeaSentence, which needs the sentence's start offset. The PLT side passes each record
 * through PltKeeps first, because the month name and the date serial rely on a real date.
 */
#include "trackdata/track_writers.h"

#include <cmath>

#include "trackdata/nmea_fields.h"
#include "trackdata/text_format.h"
#include "trackdata/xml_fields.h"

namespace kelvo {

namespace {

// Entry 0 is a filler so that months 1 to 12 index the table directly.
constexpr const char* kMonthNames[13] = {"",    "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Days from 1970-01-01 of a proleptic Gregorian date.
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
  // The year is counted from March, which puts the leap day at its end; January and February
  // therefore belong to the year before.
  y -= m <= 2;
  // Division truncates toward zero, so negative years are shifted first to round down: year -1
  // falls in era -1.
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Months count from March = 0, and the fraction gives the days before each: 1 March is day 0, 1
  // April is (153 + 2) / 5 = 31.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era of 400 years has 146097 days, and 719468 is the day number of 1970-01-01 counted from 1
  // March of year 0, so that date gives 0.
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

// The altitude in metres from centimetres: 12345 gives 123.45, -5 gives -0.05.
void PutAltitudeMetres(TextOut& out, int32_t cm) {
  // Widened first, because the lowest int32_t cannot be negated in 32 bits.
  const long long v = cm;
  const unsigned long long magnitude = v < 0 ? static_cast<unsigned long long>(-v) : static_cast<unsigned long long>(v);
  if (v < 0) out.Char('-');
  out.Unsigned(magnitude / 100);
  out.Char('.');
  out.Unsigned(magnitude % 100, 2);
}

// Centimetres to whole feet, rounded half away from zero on both sides of
// sea level: 12345 gives 405, -100 gives -3.
int AltitudeFeet(int32_t cm) {
  const double feet = cm * 0.03280839;
  return feet < 0 ? -static_cast<int>(-feet + 0.5) : static_cast<int>(feet + 0.5);
}

bool BeginsWithLeadBlock(const SbpRecord& first) {
  const uint8_t* b = first.bytes();
  return b[2] == 0xA0 && b[3] == 0xA2 && b[6] == 0xFD;
}

}  // namespace

// Whole degrees are padded to two digits for latitude and three for longitude, as NMEA expects,
// with the minutes following directly.
void PutNmeaPosition(TextOut& out, double latDegrees, double lonDegrees) {
  const SplitDegreesResult lat = SplitDegrees(latDegrees, Axis::Latitude);
  const SplitDegreesResult lon = SplitDegrees(lonDegrees, Axis::Longitude);
  out.Unsigned(static_cast<unsigned>(lat.whole), 2);
  out.Str(lat.minutes);
  out.Char(',');
  out.Char(lat.hemisphere);
  out.Char(',');
  out.Unsigned(static_cast<unsigned>(lon.whole), 3);
  out.Str(lon.minutes);
  out.Char(',');
  out.Char(lon.hemisphere);
}

void PutNmeaTime(TextOut& out, const PointTime& t) {
  out.Unsigned(t.hour, 2);
  out.Unsigned(t.minute, 2);
  out.Unsigned(t.second, 2);
}

// On false, part of the sentence may remain in out; the caller rewinds to the start of its record.
// The course is in hundredths of a degree: 12345 is written 123.45.
bool PutNmeaRmc(TextOut& out, const PointTime& t, unsigned ms, double latDegrees,
                double lonDegrees, double knots, unsigned courseHundredths) {
  const size_t start = out.size();
  out.Str("$GPRMC,");
  PutNmeaTime(out, t);
  out.Char('.');
  out.Unsigned(ms, 3);
  out.Str(",A,");
  PutNmeaPosition(out, latDegrees, lonDegrees);
  out.Char(',');
  out.Fixed(knots, 2);
  out.Char(',');
  out.Unsigned(courseHundredths / 100u);
  out.Char('.');
  out.Unsigned(courseHundredths % 100u, 2);
  out.Char(',');
  out.Unsigned(t.day, 2);
  // A month field of 0 decodes as December of year offset 255, which the
  // two-digit year would turn into a real-looking December 2055: it is
  // written as month 00, which no reader takes for a date, as every other
  // impossible date written as decoded is.
  out.Unsigned(t.yearOffset == kNoMonthYearOffset ? 0u : t.month, 2);
  out.Unsigned(t.yearOffset % 100u, 2);
  out.Str(",,");
  return FinishNmeaSentence(out, start);
}

// The checksum is written straight into the buffer behind the text, without out knowing. The
// capacity passed is therefore the sentence's length plus the room left, and Rewind then moves the
// end forward over the five new bytes.
bool FinishNmeaSentence(TextOut& out, size_t start) {
  if (!out.ok()) return false;
  const size_t n = AppendNmeaChecksum(out.begin() + start, out.size() - start, out.size() - start + out.room());
  if (n == 0) return false;
  out.Rewind(start + n);
  return true;
}

size_t AppendNmeaChecksum(char* sentence, size_t length, size_t capacity) {
  if (capacity < length + 5) return 0;
  unsigned sum = 0;
  // Starts at 1 because the leading '$' is not part of an NMEA checksum.
  for (size_t i = 1; i < length; ++i) sum ^= static_cast<unsigned char>(sentence[i]);
  static constexpr char kDigits[] = "0123456789ABCDEF";
  char* p = sentence + length;
  p[0] = '*';
  p[1] = kDigits[(sum >> 4) & 0xF];
  p[2] = kDigits[sum & 0xF];
  p[3] = '\r';
  p[4] = '\n';
  return length + 5;
}

void AppendNmeaChecksum(std::string& sentence) {
  const size_t length = sentence.size();
  // Grown first, so the capacity check in the call below holds.
  sentence.resize(length + 5);
  AppendNmeaChecksum(sentence.data(), length, sentence.size());
}

namespace {

template <typename Keep>
size_t WriteNmeaRecords(SbpRecordView records, char* buffer, size_t capacity, Keep keep) {
  if (!records.empty() && BeginsWithLeadBlock(records[0])) records = records.Slice(2, records.size());
  TextOut out(buffer, capacity);
  for (const SbpRecord r : records) {
    if (!keep(r)) continue;
    // Both sentences of a record are kept or dropped together, so a failure in either one rewinds
    // to here.
    const size_t recordStart = out.size();
    // Only the time is taken, not the decoder's verdict: records with an impossible date are
    // written too.
    const PointTime t = DecodePackedDateTime(r.utc()).time;
    // The NMEA file keeps the field as it is stored, modulo 1000 (1250 is
    // written .250); the GPX, KML and the statistics treat 1000 or more as
    // no millisecond.
    const unsigned ms = r.msec() % 1000u;
    const double lat = RawToDegrees(r.lat());
    const double lon = RawToDegrees(r.lon());

    // GGA before RMC: a reader pairs each RMC with the fix that precedes it.
    const size_t gga = out.size();
    out.Str("$GPGGA,");
    PutNmeaTime(out, t);
    out.Char('.');
    out.Unsigned(ms, 3);
    out.Char(',');
    PutNmeaPosition(out, lat, lon);
    out.Str(",1,");
    out.Unsigned(r.svidCount(), 2);
    out.Char(',');
    // The stored value counts steps of 0.2: 7 gives 7 / 5 = 1 and (7 % 5) * 2 = 4, written 1.4.
    out.Unsigned(r.hdop() / 5u);
    out.Char('.');
    out.Unsigned((r.hdop() % 5u) * 2u);
    out.Char(',');
    PutAltitudeMetres(out, r.alt());
    out.Str(",M,,,,");
    if (!FinishNmeaSentence(out, gga)) {
      out.Rewind(recordStart);
      break;
    }

    if (!PutNmeaRmc(out, t, ms, lat, lon, SpeedKnots(r.sog()), r.cog())) {
      out.Rewind(recordStart);
      break;
    }
  }
  return out.size();
}

}  // namespace

size_t WriteNmeaBatch(SbpRecordView records, char* buffer, size_t capacity) {
  return WriteNmeaRecords(records, buffer, capacity, [](const SbpRecord&) { return true; });
}

size_t WriteNmeaBatchOnGlobe(SbpRecordView records, char* buffer, size_t capacity) {
  return WriteNmeaRecords(records, buffer, capacity,
                          [](const SbpRecord& r) { return IsOnTheGlobe(r.lat(), r.lon()); });
}

bool PltKeeps(const SbpRecord& r) {
  // The calendar check is needed besides the decoder's code, since a day can be within range and
  // still not exist in its month.
  const DecodedTime d = DecodePackedDateTime(r.utc());
  return d.code == kTimeValid && CalendarDateExists(2000u + d.time.yearOffset, d.time.month, d.time.day);
}

bool CalendarDateExists(unsigned year, unsigned month, unsigned day) {
  static constexpr unsigned kDays[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month must be checked before it indexes kDays.
  if (month < 1 || month > 12 || day < 1) return false;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  const unsigned limit = month == 2 && leap ? 29 : kDays[month];
  return day <= limit;
}

double DateSerial(unsigned year, unsigned month, unsigned day, unsigned hour, unsigned minute,
                  unsigned second) {
  // Counted from this day, 1970-01-01 12:00 gives 25569.5.
  static const long long kEpoch = DaysFromCivil(1899, 12, 30);
  const double days = static_cast<double>(DaysFromCivil(year, month, day) - kEpoch);
  const double ms = static_cast<double>(hour * 3600000u + minute * 60000u + second * 1000u);
  return days + ms / 86400000.0;
}

// When the header does not fit, 0 is returned and skipped is not set. Otherwise skipped counts the
// records PltKeeps refuses, not those that ran out of room.
size_t WritePltBatch(SbpRecordView records, char* buffer, size_t capacity, bool withHeader,
                     uint32_t* skipped) {
  TextOut out(buffer, capacity);
  uint32_t left = 0;
  if (withHeader) {
    out.Str(kPltHeader);
    if (!out.ok()) return 0;
  }
  for (const SbpRecord r : records) {
    // A record with an impossible time or date has no place on the time
    // line: it alone is left out.
    if (!PltKeeps(r)) {
      ++left;
      continue;
    }
    const PointTime t = DecodePackedDateTime(r.utc()).time;
    const unsigned year = 2000u + t.yearOffset;
    const size_t lineStart = out.size();
    const double serial = DateSerial(year, t.month, t.day, t.hour, t.minute, t.second);
    const int feet = AltitudeFeet(r.alt());
    out.Fixed(RawToDegrees(r.lat()), 6, 10);
    out.Char(',');
    out.Fixed(RawToDegrees(r.lon()), 6, 10);
    out.Char(',');
    out.Int((r.flags() & kFlagNewSegment) ? 1 : 0, 2, false);
    out.Char(',');
    out.Int(feet, 8, false);
    out.Str(", ");
    out.Fixed(serial, 7, 15);
    out.Str(", ");
    out.Unsigned(t.day, 2);
    out.Char('-');
    out.Str(kMonthNames[t.month]);
    out.Char('-');
    out.Unsigned(year, 2);
    out.Str(", ");
    out.Unsigned(t.hour, 2);
    out.Char(':');
    out.Unsigned(t.minute, 2);
    out.Char(':');
    out.Unsigned(t.second, 2);
    out.Str("\r\n");
    // Overflow is checked once per line; the partial line is removed and the batch ends there.
    if (!out.ok()) {
      out.Rewind(lineStart);
      break;
    }
  }
  if (skipped) *skipped = left;
  return out.size();
}

}  // namespace kelvo
