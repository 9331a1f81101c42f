// The fourteen texts of a record's row in the point grid, and the header row.
// The grid, `kelvo show` and anything else that lists points share them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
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

// What a row's texts are in: the grid's (the device's raw values), or units
// a reader knows (UTC as ISO 8601, Lat and Lon in decimal degrees, Alt in m,
// SOG in km/h, Climb Rate in m/s; the other columns as the grid has them).
enum class PointUnits { Grid, Readable };

// The fourteen texts of one row, each in a small buffer of its own, so that
// a listing of a whole log takes neither a string nor a printf per cell.
// Every text is made of digits, '-', '.', ':', ' ' and the letters a-f, h,
// T and Z: none needs quoting in CSV.
class PointCells {
 public:
  static constexpr size_t kCellBytes = 24;  // the longest text is 20 bytes

  std::string_view operator[](int column) const {
    return {text_ + column * kCellBytes, static_cast<size_t>(length_[column])};
  }
  // Copies the text of `column`, without its leading blanks when `trimmed`,
  // to `to`, which must have room for kCellBytes; returns its length. One
  // copy of a fixed size is cheaper than one of the text's own size.
  size_t CopyTo(char* to, int column, bool trimmed) const {
    const char* from = text_ + column * kCellBytes;
    size_t n = length_[column];
    while (trimmed && n > 0 && *from == ' ') {
      ++from;
      --n;
    }
    std::memcpy(to, from, kCellBytes);
    return n;
  }

 private:
  friend DecodedTime FillPointCells(const SbpRecord& record, uint32_t row, PointUnits units, PointCells& cells);
  // One cell more than the columns: a copy from within the last one stays
  // inside.
  char text_[(kPointColumnCount + 1) * kCellBytes] = {};
  uint8_t length_[kPointColumnCount] = {};
};

// Columns 0 to 13 of the row for one record; row is the row number shown in
// column 0. A time whose second is 60 or more shows as 2008-01-01 00:00:00.
// Returns the record's time as decoded (before that).
DecodedTime FillPointCells(const SbpRecord& record, uint32_t row, PointUnits units, PointCells& cells);
// The grid's texts as strings.
std::array<std::string, kPointColumnCount> PointColumnTexts(const SbpRecord& record, uint32_t row);

}  // namespace kelvo
