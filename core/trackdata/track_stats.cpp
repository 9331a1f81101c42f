#include "trackdata/track_stats.h"

#include <algorithm>
#include <cmath>
#include <climits>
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

// The smallest run of longitudes, going east, that holds every one added,
// in memory of a fixed size however long the log: each of kBins slices of
// the circle keeps the westernmost and easternmost longitude that fell into
// it, and the widest gap between them is the one the box leaves out. A gap
// inside one slice is narrower than the slice (0.022 degree) and so is never
// the widest unless the track goes round the whole globe.
class LongitudeSpan {
 public:
  void Add(int32_t lon) {
    if (west_.empty()) {
      west_.assign(kBins, kEmpty);
      east_.assign(kBins, kEmpty);
    }
    const int64_t fromWest = static_cast<int64_t>(lon) + 180LL * kRawDegree;  // 0 to 360 degrees
    const size_t bin = static_cast<size_t>(fromWest * kBins / (360LL * kRawDegree + 1));
    if (west_[bin] == kEmpty || lon < west_[bin]) west_[bin] = lon;
    if (east_[bin] == kEmpty || lon > east_[bin]) east_[bin] = lon;
  }

  void Into(BoundingBox& box) const {
    size_t first = kBins, last = 0;
    for (size_t b = 0; b < west_.size(); ++b) {
      if (west_[b] == kEmpty) continue;
      if (first == kBins) first = b;
      last = b;
    }
    if (first == kBins) return;
    // The gap across the antimeridian: from the easternmost round to the westernmost.
    int64_t widestGap = static_cast<int64_t>(west_[first]) + 360LL * kRawDegree - east_[last];
    size_t after = first, before = last;  // the box runs from west_[after] to east_[before]
    size_t previous = first;
    for (size_t b = first + 1; b <= last; ++b) {
      if (west_[b] == kEmpty) continue;
      const int64_t gap = static_cast<int64_t>(west_[b]) - east_[previous];
      if (gap > widestGap) {
        widestGap = gap;
        after = b;
        before = previous;
      }
      previous = b;
    }
    box.west = RawToDegrees(west_[after]);
    box.east = RawToDegrees(east_[before]);
  }

 private:
  static constexpr size_t kBins = 16384;
  static constexpr int32_t kEmpty = INT32_MIN;  // below any longitude of a used fix
  std::vector<int32_t> west_, east_;
};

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
size_t FirstAgreedFix(SbpRecordSource& records) {
  constexpr size_t kLookAhead = 4;
  constexpr size_t kSearched = 64;
  struct Candidate {
    size_t index;
    Fix fix;
    int64_t ms;
  };
  std::vector<Candidate> candidates;
  size_t i = 0;
  records.Find(0, records.size(), [&](const SbpRecord& r) {
    const size_t index = i++;
    const std::optional<int64_t> ms = RecordUtcMs(r);
    if (Screen(r, ms) != PointVerdict::Used) return false;
    candidates.push_back({index, MakeFix(r.lat() * 1e-7, r.lon() * 1e-7), *ms});
    return candidates.size() >= kSearched + kLookAhead;
  });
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
  return secs * 1000 + SecondFraction(record.msec());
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

TrackStats ComputeTrackStats(SbpRecordSource& records, uint16_t movingSogCmS, const PointMarkVisitor& visit) {
  TrackStats s;
  LongitudeSpan lons;
  bool breakPending = true;  // the first used fix starts a line
  Fix prev;
  int64_t prevMs = 0;
  int32_t prevAlt = 0;
  int32_t latMin = 0, latMax = 0, altMin = 0, altMax = 0;
  uint16_t sogMax = 0;
  uint64_t hrSum = 0;
  double latSum = 0;
  double movingM = 0;  // distance of the moving steps
  // The fastest step the positions make: of the moving steps, and of every
  // step that takes time (for a log whose average is over its duration).
  double fastestMovingKmh = 0, fastestKmh = 0;

  const size_t firstFix = FirstAgreedFix(records);
  size_t i = 0;
  records.ForEach(0, records.size(), [&](const SbpRecord& r) {
    const size_t index = i++;
    if (r.flags() & kFlagNewSegment) breakPending = true;
    const std::optional<int64_t> ms = RecordUtcMs(r);
    const int32_t lat = r.lat(), lon = r.lon(), alt = r.alt();
    PointMark mark;
    mark.verdict = Screen(r, ms);
    Fix here;
    double step = 0;
    if (mark.verdict == PointVerdict::Used && index < firstFix) {
      mark.verdict = PointVerdict::Jump;
    } else if (mark.verdict == PointVerdict::Used) {
      here = MakeFix(lat * 1e-7, lon * 1e-7);
      if (s.used > 0) {
        step = StepMetres(prev, here);
        if (IsJump(step, prevMs, *ms)) mark.verdict = PointVerdict::Jump;
      }
    }
    switch (mark.verdict) {
      case PointVerdict::NoFix: ++s.noFix; break;
      case PointVerdict::BadDate: ++s.badDate; break;
      case PointVerdict::BadPosition: ++s.badPosition; break;
      case PointVerdict::BadAltitude: ++s.badAltitude; break;
      case PointVerdict::Jump: ++s.jumps; break;
      case PointVerdict::Used: break;
    }
    if (mark.verdict != PointVerdict::Used) {
      if (visit) visit(index, r, mark);
      return;
    }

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
      mark.startsSegment = true;
    } else {
      s.distanceM += step;
      const int64_t dt = *ms - prevMs;
      const double stepKmh = dt > 0 ? step / (static_cast<double>(dt) / 1000.0) * 3.6 : 0;
      fastestKmh = std::max(fastestKmh, stepKmh);
      if (sog > movingSogCmS && dt > 0 && dt <= kLongestMovingStepMs) {
        s.movingMs += dt;
        movingM += step;
        fastestMovingKmh = std::max(fastestMovingKmh, stepKmh);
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
    lons.Add(lon);
    latSum += lat * 1e-7;
    prev = here;
    prevMs = *ms;
    prevAlt = alt;
    ++s.used;
    if (visit) visit(index, r, mark);
  });
  s.points = static_cast<uint32_t>(i);
  if (s.used == 0) return s;

  s.hasSpeed = sogMax != 0;
  s.maxSpeedKmh = sogMax * kCmPerSToKmh;
  if (s.movingMs > 0) {
    s.avgSpeedKmh = movingM / (static_cast<double>(s.movingMs) / 1000.0) * 3.6;
    s.maxPositionSpeedKmh = fastestMovingKmh;
  } else {
    if (s.DurationMs() > 0) s.avgSpeedKmh = s.distanceM / (static_cast<double>(s.DurationMs()) / 1000.0) * 3.6;
    s.maxPositionSpeedKmh = fastestKmh;
  }
  s.altMinM = altMin / 100.0;
  s.altMaxM = altMax / 100.0;
  if (s.hrCount > 0) s.hrAvg = static_cast<double>(hrSum) / s.hrCount;
  s.box.south = RawToDegrees(latMin);
  s.box.north = RawToDegrees(latMax);
  lons.Into(s.box);
  s.meanLatDeg = latSum / static_cast<double>(s.used);
  return s;
}

TrackStats ComputeTrackStats(SbpRecordView records, uint16_t movingSogCmS, std::vector<PointMark>* marks) {
  SbpRecordSource source(records);
  if (marks == nullptr) return ComputeTrackStats(source, movingSogCmS);
  marks->assign(records.size(), PointMark{});
  return ComputeTrackStats(source, movingSogCmS,
                           [marks](size_t index, const SbpRecord&, const PointMark& mark) { (*marks)[index] = mark; });
}

}  // namespace kelvo
