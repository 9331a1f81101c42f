// The fourteen texts of a record's row in the point grid, and the header row.
// The grid, `kelvo show` and anything else that lists points share them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "trackdata/sbp_record.h"

namespace kelvo {

inline constexpr int kPointColumnCount = 14;

inline constexpr std::array<std::string_view, kPointColumnCount> kPointColumnHeaders = {
    "VUD-U2", "HDOP", "SVID#", "Msec",       "UTC",   "SVID List", "Lat",
    "Lon",    "Alt",  "SOG",   "COG", "Climb Rate", "Flags", "BPM"};

// Column widths in pixels as the window lays them out.
inline constexpr std::array<int, kPointColumnCount> kPointColumnWidths = {
    64, 34, 34, 49, 113, 29, 80, 85, 53, 48, 38, 64, 64, 64};

// Columns 0 to 13 of the row for one record; row is the row number shown in
// column 0. A time whose second is 60 or more shows as 2008-01-01 00:00:00.
std::array<std::string, kPointColumnCount> PointColumnTexts(const SbpRecord& record, uint32_t row);

}  // namespace kelvo
