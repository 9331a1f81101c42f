#include "trackdata/track_stats.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "trackdata/track_writers.h"

namespace kelvo {
namespace {

constexpr double kEarthRadiusM = 6371008.8;  // mean radius
constexpr double kPi = 3.14159265358979323846;
constexpr double kCmPerSToKmh = 0.036;
constexpr int32_t kRawDegree = 10000000;  // 1e-7 degree units

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

struct CivilTime {
  int64_t year;
  unsigned month, day, hour, minute, second;
};

CivilTime CivilFromMs(int64_t ms) {
  int64_t secs = ms / 1000;
  if (ms % 1000 < 0) --secs;
  int64_t days = secs / 86400;
  int64_t rest = secs % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(days - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  CivilTime t{};
  t.day = doy - (153 * mp + 2) / 5 + 1;
  t.month = mp < 10 ? mp + 3 : mp - 9;
  t.year = static_cast<int64_t>(yoe) + era * 400 + (t.month <= 2);
  t.hour = static_cast<unsigned>(rest / 3600);
  t.minute = static_cast<unsigned>(rest / 60 % 60);
  t.second = static_cast<unsigned>(rest % 60);
  return t;
}

double Radians(double degrees) { return degrees * kPi / 180.0; }

// The steps between consecutive fixes are tiny angles: for those, short
// series give sine, arcsine and the cosine of a latitude to double precision
// without a call into the maths library per fix, which a full log would
// otherwise make a million times.
constexpr double kSmallAngle = 0.01;  // radians, about 64 km

// cos x for |x| <= pi/2 (a latitude); the first omitted term is below 1e-19.
double CosLatitude(double x) {
  const double x2 = x * x;
  double sum = 0;
  // 1 - x^2/2! + x^4/4! ... - x^22/22!, by Horner from the last term.
  for (int k = 11; k >= 1; --k) sum = 1 - x2 / ((2.0 * k) * (2.0 * k - 1)) * sum;
  return sum;
}

double SinSmall(double x) {
  const double x2 = x * x;
  return x * (1 - x2 / 6 * (1 - x2 / 20 * (1 - x2 / 42)));
}

double AsinSmall(double s) {
  const double s2 = s * s;
  return s * (1 + s2 * (1.0 / 6 + s2 * (3.0 / 40 + s2 * (5.0 / 112))));
}

// A fix on the plane of the haversine: latitude in radians, its cosine, and
// longitude in degrees.
struct Fix {
  double lat = 0, cosLat = 1, lonDeg = 0;
};

Fix MakeFix(double latDeg, double lonDeg) {
  const double lat = Radians(latDeg);
  return {lat, CosLatitude(lat), lonDeg};
}

// Great-circle metres between two fixes.
double StepMetres(const Fix& a, const Fix& b) {
  double dLonDeg = b.lonDeg - a.lonDeg;
  if (dLonDeg > 180) dLonDeg -= 360;
  if (dLonDeg < -180) dLonDeg += 360;
  const double halfLat = (b.lat - a.lat) / 2, halfLon = Radians(dLonDeg) / 2;
  const bool small = std::fabs(halfLat) < kSmallAngle && std::fabs(halfLon) < kSmallAngle;
  const double sLat = small ? SinSmall(halfLat) : std::sin(halfLat);
  const double sLon = small ? SinSmall(halfLon) : std::sin(halfLon);
  const double h = std::min(1.0, sLat * sLat + a.cosLat * b.cosLat * sLon * sLon);
  const double root = std::sqrt(h);
  return 2 * kEarthRadiusM * (root < kSmallAngle ? AsinSmall(root) : std::asin(root));
}

// The smallest run of longitudes, going east, that holds them all.
void LongitudeSpan(std::vector<int32_t>& lons, BoundingBox& box) {
  std::sort(lons.begin(), lons.end());
  lons.erase(std::unique(lons.begin(), lons.end()), lons.end());
  // The gap across the antimeridian: from the easternmost round to the westernmost.
  int64_t widestGap = static_cast<int64_t>(lons.front()) + 360LL * kRawDegree - lons.back();
  size_t after = 0;  // the gap lies after lons[after - 1]; 0 for the antimeridian one
  for (size_t i = 1; i < lons.size(); ++i) {
    const int64_t gap = static_cast<int64_t>(lons[i]) - lons[i - 1];
    if (gap > widestGap) {
      widestGap = gap;
      after = i;
    }
  }
  if (after == 0) {
    box.west = RawToDegrees(lons.front());
    box.east = RawToDegrees(lons.back());
  } else {
    box.west = RawToDegrees(lons[after]);
    box.east = RawToDegrees(lons[after - 1]);
  }
}

}  // namespace

namespace {

// The verdict on a record by itself: Used when nothing but the step from the
// fix before could leave it out.
PointVerdict Screen(const SbpRecord& r, const std::optional<int64_t>& ms) {
  const int32_t lat = r.lat(), lon = r.lon(), alt = r.alt();
  if (!HasFix(r)) return PointVerdict::NoFix;
  if (!ms) return PointVerdict::BadDate;
  if (lat < -90 * kRawDegree || lat > 90 * kRawDegree || lon < -180 * kRawDegree || lon > 180 * kRawDegree)
    return PointVerdict::BadPosition;
  if (alt < kLowestAltitudeCm || alt > kHighestAltitudeCm) return PointVerdict::BadAltitude;
  return PointVerdict::Used;
}

// Whether going from one fix to the next would be faster than any logger
// moves. A time that does not advance is taken as the logger's usual second.
bool IsJump(double stepMetres, int64_t fromMs, int64_t toMs) {
  const int64_t dt = toMs > fromMs ? toMs - fromMs : 1000;
  return stepMetres / (static_cast<double>(dt) / 1000.0) * 3.6 > kFastestJumpKmh;
}

// The first fix the track starts from: the first one that most of the few
// fixes after it agree with (no jump between them). A stale position at
// power-on is left out this way; judged against it, the whole log after it
// would be taken for jumps. Without such a fix the first one starts.
size_t FirstAgreedFix(SbpRecordView records) {
  constexpr size_t kLookAhead = 4;
  constexpr size_t kSearched = 64;
  struct Candidate {
    size_t index;
    Fix fix;
    int64_t ms;
  };
  std::vector<Candidate> candidates;
  for (size_t i = 0; i < records.size() && candidates.size() < kSearched + kLookAhead; ++i) {
    const SbpRecord r = records[i];
    const std::optional<int64_t> ms = RecordUtcMs(r);
    if (Screen(r, ms) != PointVerdict::Used) continue;
    candidates.push_back({i, MakeFix(r.lat() * 1e-7, r.lon() * 1e-7), *ms});
  }
  if (candidates.empty()) return records.size();
  for (size_t k = 0; k < candidates.size() && k < kSearched; ++k) {
    size_t asked = 0, agreed = 0;
    for (size_t j = k + 1; j < candidates.size() && j <= k + kLookAhead; ++j) {
      ++asked;
      const Candidate& a = candidates[k];
      const Candidate& b = candidates[j];
      if (!IsJump(StepMetres(a.fix, b.fix), a.ms, b.ms)) ++agreed;
    }
    if (asked == 0) break;
    if (agreed * 2 > asked) return candidates[k].index;
  }
  return candidates.front().index;
}

}  // namespace

std::optional<int64_t> RecordUtcMs(const SbpRecord& record) {
  const DecodedTime d = DecodePackedDateTime(record.utc());
  if (d.code != kTimeValid) return std::nullopt;
  const PointTime& t = d.time;
  const unsigned year = 2000u + t.yearOffset;
  if (!CalendarDateExists(year, t.month, t.day)) return std::nullopt;
  const int64_t days = DaysFromCivil(year, t.month, t.day);
  const int64_t secs = days * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
  return secs * 1000 + record.msec() % 1000;
}

std::string UtcText(int64_t utcMs) {
  const CivilTime t = CivilFromMs(utcMs);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04lld-%02u-%02u %02u:%02u:%02u", static_cast<long long>(t.year),
                t.month, t.day, t.hour, t.minute, t.second);
  return buf;
}

std::string DurationText(int64_t ms) {
  const bool negative = ms < 0;
  const int64_t secs = (negative ? -ms : ms) / 1000;
  char buf[40];
  std::snprintf(buf, sizeof buf, "%s%lld:%02d:%02d", negative ? "-" : "",
                static_cast<long long>(secs / 3600), static_cast<int>(secs / 60 % 60),
                static_cast<int>(secs % 60));
  return buf;
}

double GreatCircleMetres(double lat1, double lon1, double lat2, double lon2) {
  const double p1 = Radians(lat1), p2 = Radians(lat2);
  const double dp = p2 - p1, dl = Radians(lon2 - lon1);
  const double a = std::sin(dp / 2) * std::sin(dp / 2) +
                   std::cos(p1) * std::cos(p2) * std::sin(dl / 2) * std::sin(dl / 2);
  return 2 * kEarthRadiusM * std::asin(std::sqrt(std::min(1.0, a)));
}

TrackStats ComputeTrackStats(SbpRecordView records, uint16_t movingSogCmS,
                             std::vector<PointMark>* marks) {
  TrackStats s;
  s.points = static_cast<uint32_t>(records.size());
  if (marks != nullptr) marks->assign(records.size(), PointMark{});

  std::vector<int32_t> lons;
  lons.reserve(records.size());
  bool breakPending = true;  // the first used fix starts a line
  Fix prev;
  int64_t prevMs = 0;
  int32_t prevAlt = 0;
  int32_t latMin = 0, latMax = 0, altMin = 0, altMax = 0;
  uint16_t sogMax = 0;
  uint64_t hrSum = 0;
  double movingM = 0;  // distance of the moving steps

  const size_t firstFix = FirstAgreedFix(records);
  for (size_t i = 0; i < records.size(); ++i) {
    const SbpRecord r = records[i];
    if (r.flags() & kFlagNewSegment) breakPending = true;
    const std::optional<int64_t> ms = RecordUtcMs(r);
    const int32_t lat = r.lat(), lon = r.lon(), alt = r.alt();
    PointVerdict verdict = Screen(r, ms);
    Fix here;
    double step = 0;
    if (verdict == PointVerdict::Used && i < firstFix) {
      verdict = PointVerdict::Jump;
    } else if (verdict == PointVerdict::Used) {
      here = MakeFix(lat * 1e-7, lon * 1e-7);
      if (s.used > 0) {
        step = StepMetres(prev, here);
        if (IsJump(step, prevMs, *ms)) verdict = PointVerdict::Jump;
      }
    }
    switch (verdict) {
      case PointVerdict::NoFix: ++s.noFix; break;
      case PointVerdict::BadDate: ++s.badDate; break;
      case PointVerdict::BadPosition: ++s.badPosition; break;
      case PointVerdict::BadAltitude: ++s.badAltitude; break;
      case PointVerdict::Jump: ++s.jumps; break;
      case PointVerdict::Used: break;
    }
    if (marks != nullptr) (*marks)[i].verdict = verdict;
    if (verdict != PointVerdict::Used) continue;

    const uint16_t sog = r.sog();
    if (s.used == 0) {
      s.firstUtcMs = *ms;
      latMin = latMax = lat;
      altMin = altMax = alt;
    } else {
      latMin = std::min(latMin, lat);
      latMax = std::max(latMax, lat);
      altMin = std::min(altMin, alt);
      altMax = std::max(altMax, alt);
    }
    if (breakPending) {
      ++s.segments;
      if (marks != nullptr) (*marks)[i].startsSegment = true;
    } else {
      s.distanceM += step;
      const int64_t dt = *ms - prevMs;
      if (sog > movingSogCmS && dt > 0 && dt <= kLongestMovingStepMs) {
        s.movingMs += dt;
        movingM += step;
      }
      if (alt > prevAlt) s.climbM += (alt - prevAlt) / 100.0;
    }
    breakPending = false;
    s.lastUtcMs = std::max(s.lastUtcMs, *ms);
    s.firstUtcMs = std::min(s.firstUtcMs, *ms);
    sogMax = std::max(sogMax, sog);
    if (alt != 0) s.hasAltitude = true;
    if (const uint8_t bpm = r.bpm(); bpm != 0) {
      if (s.hrCount == 0 || bpm < s.hrMin) s.hrMin = bpm;
      if (bpm > s.hrMax) s.hrMax = bpm;
      hrSum += bpm;
      ++s.hrCount;
    }
    lons.push_back(lon);
    prev = here;
    prevMs = *ms;
    prevAlt = alt;
    ++s.used;
  }
  if (s.used == 0) return s;

  s.hasSpeed = sogMax != 0;
  s.maxSpeedKmh = sogMax * kCmPerSToKmh;
  if (s.movingMs > 0) {
    s.avgSpeedKmh = movingM / (static_cast<double>(s.movingMs) / 1000.0) * 3.6;
  } else if (s.DurationMs() > 0) {
    s.avgSpeedKmh = s.distanceM / (static_cast<double>(s.DurationMs()) / 1000.0) * 3.6;
  }
  s.altMinM = altMin / 100.0;
  s.altMaxM = altMax / 100.0;
  if (s.hrCount > 0) s.hrAvg = static_cast<double>(hrSum) / s.hrCount;
  s.box.south = RawToDegrees(latMin);
  s.box.north = RawToDegrees(latMax);
  LongitudeSpan(lons, s.box);
  return s;
}

}  // namespace kelvo
