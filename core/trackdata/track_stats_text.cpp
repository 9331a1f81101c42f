/*
 * Turns a finished TrackStats into label and text pairs for display. TrackStatsRows adds the rows
 * in a fixed order and stops after the left-out counts when no record was used, so the rows after
 * that point can rely on at least one used fix. The figures come ready from the statistics; apart
 * from metres to kilometres nothing is recalculated here.
 */
#include "trackdata/track_stats_text.h"

#include <cmath>
#include <cstdio>

namespace kelvo {
namespace {

// The format must hold exactly one floating-point conversion, which is why longer rows are joined
// from several calls. Text beyond 63 characters would be cut.
std::string Format(const char* format, double value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, value);
  return buf;
}

std::string Count(uint32_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Two records without fix and one jump give "3: 2 without fix, 1 jump over 1000 km/h".
std::string LeftOutText(const TrackStats& s) {
  if (s.LeftOut() == 0) return "none";
  std::string text = std::to_string(s.LeftOut()) + ":";
  // A space follows the colon; the first part written changes the separator to a comma for the
  // rest.
  const char* sep = " ";
  auto part = [&](uint32_t n, const std::string& what) {
    if (n == 0) return;
    text += sep + what;
    sep = ", ";
  };
  part(s.noFix, std::to_string(s.noFix) + " without fix");
  part(s.badDate, Count(s.badDate, "impossible date", "impossible dates"));
  // The limits in these texts are written out by hand and must change together with
  // kFastestJumpKmh, kLowestAltitudeCm and kHighestAltitudeCm.
  part(s.jumps, Count(s.jumps, "jump over 1000 km/h", "jumps over 1000 km/h"));
  part(s.badAltitude, Count(s.badAltitude, "altitude outside -500..10000 m",
                            "altitudes outside -500..10000 m"));
  part(s.badPosition, Count(s.badPosition, "position off the globe", "positions off the globe"));
  return text;
}

}  // namespace

// The sign moves into the hemisphere letter: -22.5 gives "22.50000 S", and exactly 0 counts as
// north.
std::string LatitudeText(double degrees) {
  return Format("%.5f", std::fabs(degrees)) + (degrees < 0 ? " S" : " N");
}

std::string LongitudeText(double degrees) {
  return Format("%.5f", std::fabs(degrees)) + (degrees < 0 ? " W" : " E");
}

std::vector<StatsRow> TrackStatsRows(const TrackStats& s) {
  std::vector<StatsRow> rows;
  rows.emplace_back("Points", std::to_string(s.points) + " (" + std::to_string(s.used) + " used)");
  rows.emplace_back("Left out", LeftOutText(s));
  if (!s.HasPosition()) {
    rows.emplace_back("Track", kNoPositionText);
    return rows;
  }
  rows.emplace_back("Start", UtcText(s.firstUtcMs) + " UTC");
  rows.emplace_back("End", UtcText(s.lastUtcMs) + " UTC");
  rows.emplace_back("Duration", DurationText(s.DurationMs()));
  rows.emplace_back("Moving time", DurationText(s.movingMs));
  rows.emplace_back("Distance", Format("%.2f km", s.distanceM / 1000.0) + ", " +
                                    Count(s.segments, "segment", "segments"));
  // Two speeds: the one the logger wrote (over ground) and the one its
  // positions make; the average is the positions', so each maximum is named.
  const std::string overGround = s.hasSpeed ? Format("max %.1f km/h over ground", s.maxSpeedKmh)
                                            : std::string("max not logged over ground");
  rows.emplace_back("Speed", overGround + Format(", %.1f km/h from positions", s.maxPositionSpeedKmh) +
                                 Format("; average %.1f km/h from positions", s.avgSpeedKmh));
  if (s.hasAltitude) {
    rows.emplace_back("Altitude", Format("%.0f", s.altMinM) + Format(" to %.0f m", s.altMaxM) +
                                      Format(", climb %.0f m", s.climbM));
  } else {
    rows.emplace_back("Altitude", "not logged");
  }
  if (s.hrCount > 0) {
    rows.emplace_back("Heart rate", std::to_string(s.hrMin) + " to " + std::to_string(s.hrMax) +
                                        Format(" bpm, average %.0f", s.hrAvg));
  } else {
    rows.emplace_back("Heart rate", "not logged");
  }
  // West is printed first even when it is the larger number, as for a box from 179 E to 179 W.
  std::string area = LatitudeText(s.box.south) + " to " + LatitudeText(s.box.north) + ", " +
                     LongitudeText(s.box.west) + " to " + LongitudeText(s.box.east);
  if (s.box.CrossesAntimeridian()) area += " (over the date line)";
  rows.emplace_back("Area", area);
  return rows;
}

}  // namespace kelvo
