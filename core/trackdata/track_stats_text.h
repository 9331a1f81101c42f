// The statistics of a track as rows of a label and a text, the same for the
// window's summary beside the grid and for `kelvo stats`.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "trackdata/track_stats.h"

namespace kelvo {

inline constexpr const char* kNoPositionText = "no position in this log";

using StatsRow = std::pair<std::string, std::string>;

// "Points", "Left out", then either "Track" with kNoPositionText or the
// times, distance, speeds, altitude, heart rate and area.
std::vector<StatsRow> TrackStatsRows(const TrackStats& stats);

// "22.50000 N" / "120.25000 E": degrees with five decimals and the hemisphere.
std::string LatitudeText(double degrees);
std::string LongitudeText(double degrees);

}  // namespace kelvo
