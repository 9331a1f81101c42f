/*
 * Turns one SBP record into the texts of its grid row, in the order of kPointColumnHeaders; the
 * positions matter because PointGrid reads columns 6 and 7 back as numbers.
 */
#include "trackdata/point_columns.h"

#include <cstdio>

namespace kelvo {

std::array<std::string, kPointColumnCount> PointColumnTexts(const SbpRecord& r, uint32_t row) {
  std::array<std::string, kPointColumnCount> cells;
  char buf[64];
  PointTime t = DecodePackedDateTime(r.utc()).time;
  // The year is an offset from 2000, so the 8 prints as 2008.
  if (t.second >= 60) t = PointTime{8, 1, 1, 0, 0, 0};

  cells[0] = std::to_string(row);
  cells[1] = HdopGridText(r.hdop());
  cells[2] = std::to_string(r.svidCount());
  cells[3] = std::to_string(r.msec());
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", 2000 + t.yearOffset, t.month, t.day,
                t.hour, t.minute, t.second);
  cells[4] = buf;
  std::snprintf(buf, sizeof buf, "%08xh", static_cast<unsigned>(r.svidList()));
  cells[5] = buf;
  // Latitude and longitude stay raw integers: the map link is parsed from these cells, and a
  // decimal point would make that parse fail.
  cells[6] = std::to_string(r.lat());
  cells[7] = std::to_string(r.lon());
  cells[8] = std::to_string(r.alt());
  cells[9] = SpeedText(r.sog());
  cells[10] = CourseText(r.cog());
  cells[11] = std::to_string(r.climbRate());
  std::snprintf(buf, sizeof buf, "%02xh", static_cast<unsigned>(r.flags()));
  cells[12] = buf;
  cells[13] = std::to_string(r.bpm());
  return cells;
}

}  // namespace kelvo
