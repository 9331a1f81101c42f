/*
 * Formats one SBP record as the fourteen short texts of its row. FillPointCells decodes the time
 * once, then writes each column into its own fixed-size slot of the PointCells and notes the
 * length there. The unit choice changes only some columns, so both forms share one switch.
 * PointColumnTexts runs the same code in grid units and copies the result into strings.
 */
#include "trackdata/point_columns.h"

#include "trackdata/text_format.h"
#include "trackdata/xml_fields.h"

namespace kelvo {

namespace {

// "%0<digits>x" and the letter h.
void PutHex(TextOut& out, uint32_t value, int digits) {
  static constexpr char kDigits[] = "0123456789abcdef";
  char tmp[8];
  int n = 0;
  // Digits come out lowest first, so they are gathered in tmp and written backwards. The do-while
  // gives 0 its one digit, and a 32-bit value has at most eight, which just fills tmp.
  do {
    tmp[n++] = kDigits[value & 0xF];
    value >>= 4;
  } while (value != 0);
  for (int i = n; i < digits; ++i) out.Char('0');
  while (n > 0) out.Char(tmp[--n]);
  out.Char('h');
}

// "%04d-%02d-%02d %02d:%02d:%02d" with the year 2000 + offset; `between`
// separates the date and the time.
void PutDateTime(TextOut& out, const PointTime& t, char between) {
  out.Unsigned(2000u + t.yearOffset, 4);
  out.Char('-');
  out.Unsigned(t.month, 2);
  out.Char('-');
  out.Unsigned(t.day, 2);
  out.Char(between);
  out.Unsigned(t.hour, 2);
  out.Char(':');
  out.Unsigned(t.minute, 2);
  out.Char(':');
  out.Unsigned(t.second, 2);
}

}  // namespace

DecodedTime FillPointCells(const SbpRecord& r, uint32_t row, PointUnits units, PointCells& cells) {
  const bool readable = units == PointUnits::Readable;
  const DecodedTime decoded = DecodePackedDateTime(r.utc());
  PointTime t = decoded.time;
  // Only the copy t is replaced. decoded keeps the stored second, so IsRealPointTime below and the
  // caller still see the time as it was logged.
  if (t.second >= 60) t = PointTime{8, 1, 1, 0, 0, 0};
  for (int c = 0; c < kPointColumnCount; ++c) {
    TextOut out(cells.text_ + c * PointCells::kCellBytes, PointCells::kCellBytes);
    switch (c) {
      case 0: out.Unsigned(row); break;
      case 1:  // "%2d.%0d"
        // HDOP counts in steps of 0.2: 23 gives 23 / 5 = 4 and (23 % 5) * 2 = 6, shown as " 4.6".
        out.Unsigned(r.hdop() / 5u, 2, false);
        out.Char('.');
        out.Unsigned((r.hdop() % 5u) * 2u);
        break;
      case 2: out.Unsigned(r.svidCount()); break;
      case 3:
        // In readable units a field of 1000 or more is no millisecond: empty.
        if (!readable || r.msec() < kMillisecondsPerSecond) out.Unsigned(r.msec());
        break;
      case 4:
        // In readable units a time that cannot be (second 60, day 0, a month
        // field of 0, 30 February) is no time at all, not the grid's stand-in.
        if (!readable) {
          PutDateTime(out, t, ' ');
        } else if (IsRealPointTime(decoded)) {
          PutDateTime(out, t, 'T');
          out.Char('Z');
        }
        break;
      case 5: PutHex(out, r.svidList(), 8); break;
      case 6:
        if (readable) {
          out.Fixed(RawToDegrees(r.lat()), 7);
        } else {
          out.Int(r.lat());
        }
        break;
      case 7:
        if (readable) {
          out.Fixed(RawToDegrees(r.lon()), 7);
        } else {
          out.Int(r.lon());
        }
        break;
      case 8:
        if (readable) {
          out.Fixed(r.alt() / 100.0, 2);  // cm
        } else {
          out.Int(r.alt());
        }
        break;
      case 9:
        if (readable) {
          // 100 cm/s becomes 3.60 km/h.
          out.Fixed(r.sog() * 0.036, 2);  // cm/s to km/h
        } else {
          out.Fixed(SpeedKnots(r.sog()), 2);
        }
        break;
      case 10:  // "%d.%02d"
        // The hundredths need both digits: 905 is 9.05, and without the padding it would read 9.5.
        out.Unsigned(r.cog() / 100u);
        out.Char('.');
        out.Unsigned(r.cog() % 100u, 2);
        break;
      case 11:
        if (readable) {
          out.Fixed(r.climbRate() / 100.0, 2);  // cm/s
        } else {
          out.Int(r.climbRate());
        }
        break;
      case 12: PutHex(out, r.flags(), 2); break;
      case 13: out.Unsigned(r.bpm()); break;
    }
    cells.length_[c] = static_cast<uint8_t>(out.size());
  }
  return decoded;
}

std::array<std::string, kPointColumnCount> PointColumnTexts(const SbpRecord& r, uint32_t row) {
  PointCells cells;
  FillPointCells(r, row, PointUnits::Grid, cells);
  std::array<std::string, kPointColumnCount> texts;
  // The views point into the local cells, so each text is copied before they go out of scope.
  for (int c = 0; c < kPointColumnCount; ++c) texts[c] = std::string(cells[c]);
  return texts;
}

}  // namespace kelvo
