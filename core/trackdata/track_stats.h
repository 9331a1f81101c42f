// The summary of a log as a track: how many points, how long, how far, how
// fast, how high, the heart rate and the area covered. Points that cannot be
// trusted are left out and counted, each under one reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "trackdata/sbp_record.h"
#include "trackdata/sbp_record_source.h"

namespace kelvo {

// Why a record is or is not part of the track; one reason per record, tested
// in this order.
enum class PointVerdict : uint8_t {
  Used,
  NoFix,        // no satellite used, or the position is exactly 0,0
  BadDate,      // the date or time cannot be (out of range, 30 February...)
  BadPosition,  // latitude beyond 90 or longitude beyond 180 degrees
  BadAltitude,  // below kLowestAltitudeCm or above kHighestAltitudeCm
  Jump,         // faster than kFastestJumpKmh from the previous used fix; or
                // before the first fix that most of the next four agree with
                // (a stale position at power-on)
};

inline constexpr int32_t kLowestAltitudeCm = -500 * 100;
inline constexpr int32_t kHighestAltitudeCm = 10000 * 100;
inline constexpr double kFastestJumpKmh = 1000.0;
// Speed over ground above which the logger counts as moving: 1.8 km/h.
inline constexpr uint16_t kDefaultMovingSogCmS = 50;
// A gap between two fixes longer than this is a pause, never moving time.
inline constexpr int64_t kLongestMovingStepMs = 5 * 60 * 1000;

// Per record: its verdict, and for a used record whether it starts a new
// line (first used fix, or a segment flag on it or on a record left out
// since the previous used fix).
struct PointMark {
  PointVerdict verdict = PointVerdict::NoFix;
  bool startsSegment = false;
};

// Longitudes from west to east; west > east when the box spans the
// antimeridian. Degrees.
struct BoundingBox {
  double south = 0, north = 0, west = 0, east = 0;
  bool CrossesAntimeridian() const { return west > east; }
  // East-west extent in degrees, 0 to 360.
  double Width() const { return CrossesAntimeridian() ? east - west + 360.0 : east - west; }
};

struct TrackStats {
  // Records read, records used, and the left-out ones by reason.
  uint32_t points = 0;
  uint32_t used = 0;
  uint32_t noFix = 0;
  uint32_t badDate = 0;
  uint32_t badPosition = 0;
  uint32_t badAltitude = 0;
  uint32_t jumps = 0;
  uint32_t LeftOut() const { return points - used; }
  // Impossible values among the left out: jumps, altitudes and positions.
  uint32_t Implausible() const { return badPosition + badAltitude + jumps; }
  bool HasPosition() const { return used > 0; }

  uint32_t segments = 0;
  // Milliseconds since 1970-01-01 00:00 UTC of the first and last used fix.
  int64_t firstUtcMs = 0;
  int64_t lastUtcMs = 0;
  int64_t DurationMs() const { return lastUtcMs - firstUtcMs; }
  // Sum of the steps within a segment that end at a fix moving faster than
  // the threshold and last at most kLongestMovingStepMs.
  int64_t movingMs = 0;
  // Great-circle metres between consecutive used fixes of one segment.
  double distanceM = 0;
  // Largest speed over ground of a used fix (the speed the logger wrote).
  double maxSpeedKmh = 0;
  // The distance of the moving steps over the moving time; the whole
  // distance over the duration when nothing moved faster than the threshold
  // (a logger that writes no speed); 0 without either.
  double avgSpeedKmh = 0;
  // Largest speed the positions make over one step, among the steps the
  // average is made of: the moving steps, or when there are none every step
  // within a segment that takes time. Never below avgSpeedKmh when the
  // average is over moving time.
  double maxPositionSpeedKmh = 0;
  // True when any used fix has a speed over ground other than 0.
  bool hasSpeed = false;

  double altMinM = 0, altMaxM = 0;
  // Sum of the rises between consecutive used fixes of one segment.
  double climbM = 0;
  // True when any used fix has an altitude other than 0.
  bool hasAltitude = false;

  // Heart rate over the used fixes that carry one (0 bpm means none).
  uint32_t hrCount = 0;
  int hrMin = 0, hrMax = 0;
  double hrAvg = 0;

  BoundingBox box;
  // Mean latitude of the used fixes, degrees (what a map of them is scaled by).
  double meanLatDeg = 0;
};

// Milliseconds since 1970 of a record's UTC (a msec field of 1000 or more
// counts as 0), or
// nullopt when its date or time cannot be.
std::optional<int64_t> RecordUtcMs(const SbpRecord& record);

// "2024-05-29 10:11:12" for milliseconds since 1970.
std::string UtcText(int64_t utcMs);
// "1:02:03" (hours without limit), for a duration in milliseconds.
std::string DurationText(int64_t ms);

// Great-circle distance in metres between two points in degrees.
double GreatCircleMetres(double lat1, double lon1, double lat2, double lon2);

// Told of every record in logging order with its mark, as the statistics
// judge it.
using PointMarkVisitor = std::function<void(size_t index, const SbpRecord& record, const PointMark& mark)>;

// The statistics of the records in logging order, read in one pass (and
// the first few fixes once before it), in memory that does not grow with
// the log: a log file of any length is summed as it is read. visit, when
// given, is told of each record and its mark. When the source fails to read
// to its end (records.failed()) the figures are those of what was read.
TrackStats ComputeTrackStats(SbpRecordSource& records, uint16_t movingSogCmS = kDefaultMovingSogCmS,
                             const PointMarkVisitor& visit = {});
// The same over records in memory; marks, when given, receives one
// PointMark per record.
TrackStats ComputeTrackStats(SbpRecordView records, uint16_t movingSogCmS = kDefaultMovingSogCmS,
                             std::vector<PointMark>* marks = nullptr);

}  // namespace kelvo
