/*
 * Keeps the raw bytes of downloaded records and makes text from them only when a cell is read. A
 * FillPointGrid call with null records starts a run; the calls after it append rows and advance
 * cum and PointRowCounter. mutex_ guards the bytes and row counts against a view reading on
 * another thread. Selecting a row reads its coordinates back from the cells to build the map link
 * that a double click opens.
 */
#include "trackdata/point_grid.h"

#include <cstdio>
#include <cctype>
#include <cstring>
#include <limits>

#include "trackdata/point_columns.h"
#include "trackdata/sbp_record.h"

namespace kelvo {

PointGrid::PointGrid() = default;

uint32_t PointGrid::FillPointGrid(const uint8_t* records, uint32_t count) {
  if (records == nullptr) {
    uint32_t rows = 0;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      cum = 0;
      PointRowCounter = 0;
      // One row more for the header; the largest count stays as it is, since adding 1 would wrap
      // to 0 rows.
      rowCount_ = count == std::numeric_limits<uint32_t>::max() ? count : count + 1;
      rows = rowCount_;
      // Room for the records to come, within what a log can hold; the bytes
      // of an earlier run stay where they are.
      const uint64_t wanted = static_cast<uint64_t>(count) * kSbpRecordSize;
      // reserve changes the capacity only, so filling batch by batch need not move the bytes
      // again. A count beyond the limit reserves nothing, and the vector then grows as records
      // arrive.
      if (wanted <= kMaxLoadBytes && wanted > records_.capacity()) records_.reserve(wanted);
    }
    // Called after the lock is released: an observer that calls RowCount or Cell takes mutex_
    // again, which would deadlock if it were still held.
    if (observer_) observer_({PointGridChange::Kind::Reset, 0, rows});
    return 0;
  }
  // No records: nothing to add (and no bytes to copy into a grid that may
  // hold none yet).
  if (count == 0) return PointRowCounter;
  const size_t bytes = static_cast<size_t>(count) * kSbpRecordSize;
  uint32_t sum = cum;
  for (size_t i = 0; i < bytes; ++i) sum += records[i];
  cum = sum;

  // With 10 records in the grid and 5 added, first is 11, the bytes go to offset 320 and
  // PointRowCounter becomes 15.
  const uint32_t first = PointRowCounter + 1;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const size_t at = static_cast<size_t>(PointRowCounter) * kSbpRecordSize;
    // Grows but never shrinks, so rows of a longer earlier run stay readable behind the new ones.
    if (records_.size() < at + bytes) records_.resize(at + bytes);
    std::memcpy(records_.data() + at, records, bytes);
    PointRowCounter += count;
    // A high-water mark that a reset does not lower: after 100 rows and then a new run of 10, it
    // is still 100.
    if (PointRowCounter > filledRows_) filledRows_ = PointRowCounter;
    // More records than the reset prepared for: the grid grows to show them.
    if (PointRowCounter >= rowCount_) rowCount_ = PointRowCounter + 1;
  }
  if (observer_ && count > 0) observer_({PointGridChange::Kind::RowsFilled, first, count});
  return PointRowCounter;
}

uint32_t PointGrid::RowCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return rowCount_;
}

bool PointGrid::RowFilled(uint32_t row) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return row >= 1 && row <= filledRows_;
}

std::string PointGrid::Cell(int col, uint32_t row) const {
  std::lock_guard<std::mutex> lock(mutex_);
  // The last of the fifteen columns has no text, so it is turned away here before it can index
  // past the fourteen headers.
  if (col < 0 || col >= kPointGridColumns - 1 || row >= rowCount_) return {};
  if (row == 0) return std::string(kPointColumnHeaders[static_cast<size_t>(col)]);
  if (row > filledRows_) return {};
  const SbpRecord record(records_.data() + static_cast<size_t>(row - 1) * kSbpRecordSize);
  return PointColumnTexts(record, row)[static_cast<size_t>(col)];
}

bool ParseGridInteger(const std::string& text, long& value) {
  // Twenty characters hold a sign and the 19 digits of the largest 64-bit long. value is written
  // only on success.
  if (text.empty() || text.size() > 20) return false;
  size_t i = 0;
  bool negative = false;
  if (text[0] == '-' || text[0] == '+') {
    negative = text[0] == '-';
    i = 1;
  }
  if (i == text.size()) return false;
  // The magnitude is gathered unsigned: that of the lowest long does not fit
  // a long (a 32-bit one on Windows, where -2147483648 must still parse).
  const unsigned long long limit =
      negative ? 0ull - static_cast<unsigned long long>(std::numeric_limits<long>::min())
               : static_cast<unsigned long long>(std::numeric_limits<long>::max());
  unsigned long long v = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return false;
    const unsigned digit = static_cast<unsigned>(c - '0');
    // Tested before multiplying, so v cannot overflow. With a limit of 2147483647 and v at
    // 214748364, a digit of 7 passes and an 8 is refused.
    if (v > (limit - digit) / 10) return false;
    v = v * 10 + digit;
  }
  value = static_cast<long>(negative ? 0ull - v : v);
  return true;
}

std::string MapLinkFor(std::string_view base, int32_t lat, int32_t lon) {
  long la = lat, lo = lon;
  // The sign is kept as text because a whole part of 0 would lose it: -5000000 must give
  // "-0.5000000".
  const char* latSign = "";
  const char* lonSign = "";
  if (la < 0) {
    latSign = "-";
    la = -la;
  }
  if (lo < 0) {
    lonSign = "-";
    lo = -lo;
  }
  char query[160];
  std::snprintf(query, sizeof query, kMapQueryFormat.data(), latSign, la / 10000000, la % 10000000,
                lonSign, lo / 10000000, lo % 10000000);
  std::string url(base);
  url += query;
  if (url.size() > kMapLinkMax) url.resize(kMapLinkMax);
  return url;
}

void PointGrid::StringGrid1SelectCell(int col, uint32_t row, bool& canSelect) {
  // Row 0 is recorded as well: LinkToOpen then returns nothing, even while MapLinkUrl still holds
  // the link of an earlier row.
  SelectedPointRow = row;
  if (row == 0) return;
  long lat = 0, lon = 0;
  // Cell gives columns 6 and 7 in grid units, whole numbers of 1e-7 degree, which is why an
  // integer parser is enough.
  if (!ParseGridInteger(Cell(6, row), lat) || !ParseGridInteger(Cell(7, row), lon)) return;
  // Where long has 64 bits, a parsed value may exceed 32, so the range is checked before the casts
  // below.
  if (lat < std::numeric_limits<int32_t>::min() || lat > std::numeric_limits<int32_t>::max() ||
      lon < std::numeric_limits<int32_t>::min() || lon > std::numeric_limits<int32_t>::max())
    return;
  MapLinkUrl = MapLinkFor(mapServiceBase_, static_cast<int32_t>(lat), static_cast<int32_t>(lon));
}

std::string PointGrid::LinkToOpen() const {
  if (SelectedPointRow == 0 || MapLinkUrl.empty()) return {};
  return MapLinkUrl;
}

void PointGrid::StringGrid1DblClick(DesktopOpener& opener) {
  const std::string url = LinkToOpen();
  if (!url.empty()) opener.OpenUrl(url);
}

bool PointGrid::SetMapServiceBase(std::string_view base) {
  auto startsWith = [&](std::string_view p) {
    if (base.size() <= p.size()) return false;
    for (size_t i = 0; i < p.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(base[i])) != p[i]) return false;
    return true;
  };
  if (!startsWith("http://") && !startsWith("https://")) return false;
  for (char c : base) {
    const auto u = static_cast<unsigned char>(c);
    // The map query is appended to the base, so a '?' or '#' already in it would swallow that path
    // and query.
    if (u <= 0x20 || u >= 0x7F || c == '?' || c == '#') return false;
  }
  // Trailing slashes are dropped because kMapQueryFormat begins with one.
  std::string b(base);
  while (!b.empty() && b.back() == '/') b.pop_back();
  mapServiceBase_ = b;
  return true;
}

}  // namespace kelvo
