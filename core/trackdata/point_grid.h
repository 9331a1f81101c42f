// The point grid StringGrid1: the records of the last log download, one row
// each, with a header row and a row-number column. The grid keeps the record
// bytes and formats a cell only when it is asked for, so a full log of
// 262,144 points costs its 8 MB of records and nothing per cell.
//
// The window shows it through RowCount/ColCount/Cell and listens for changes
// with SetObserver; the log download feeds it with FillPointGrid. The view
// may read cells on another thread while a download fills the grid.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "trackdata/sbp_record.h"

namespace kelvo {

inline constexpr int kPointGridColumns = 15;  // 14 with texts, one empty
inline constexpr int kPointGridDefaultRowHeight = 20;
inline constexpr size_t kMapLinkMax = 255;
// Understands /maps?q=LAT,LON&spn=...&t=k.
inline constexpr std::string_view kDefaultMapServiceBase = "https://maps.google.com";
// The fixed path and query of a point's map link.
inline constexpr std::string_view kMapQueryFormat =
    "/maps?q=%s%ld.%07ld,%s%ld.%07ld&spn=0.05636,0.011996&t=k  ";

// What changed, for a view over the grid.
struct PointGridChange {
  enum class Kind { Reset, RowsFilled };
  Kind kind = Kind::Reset;
  uint32_t firstRow = 0;  // RowsFilled: first row written (1-based)
  uint32_t rowCount = 0;  // RowsFilled: rows written; Reset: the new RowCount
};

class PointGrid {
 public:
  PointGrid();

  // records == nullptr: prepares the grid for `count` points (15 columns,
  // count + 1 rows), zeroes cum and PointRowCounter, returns 0. Rows filled
  // by an earlier run keep their texts until new records overwrite them.
  // Otherwise adds `count` 32-byte records as the next rows, adds their bytes
  // to cum and returns PointRowCounter.
  uint32_t FillPointGrid(const uint8_t* records, uint32_t count);

  // Sum of every byte handed in since the last reset, modulo 2^32.
  uint32_t cum = 0;
  // Records added since the last reset; the next goes to row PointRowCounter + 1.
  uint32_t PointRowCounter = 0;

  // The view: row 0 is the header row, column 0 the row numbers.
  uint32_t RowCount() const;
  int ColCount() const { return kPointGridColumns; }
  // The text of a cell; empty outside the grid and for rows never filled.
  std::string Cell(int col, uint32_t row) const;
  // True when the row holds a record's texts.
  bool RowFilled(uint32_t row) const;

  // Called after every reset and every add, on the thread that filled the grid.
  void SetObserver(std::function<void(const PointGridChange&)> observer) {
    observer_ = std::move(observer);
  }

  // Selection and the map link.
  uint32_t SelectedPointRow = 0;
  std::string MapLinkUrl;
  // Records the selected row and builds MapLinkUrl from its "Lat" and "Lon"
  // cells; every selection is allowed (canSelect is left as it is).
  void StringGrid1SelectCell(int col, uint32_t row, bool& canSelect);
  // The URL a double click opens, or empty when there is none.
  std::string LinkToOpen() const;
  // Opens LinkToOpen() in the browser; nothing when it is empty.
  void StringGrid1DblClick(DesktopOpener& opener);

  // Scheme and host of the web map service. Only http and https bases are
  // taken; anything else is refused and the current base stays.
  const std::string& MapServiceBase() const { return mapServiceBase_; }
  bool SetMapServiceBase(std::string_view base);

  // The records handed in since the last reset, in row order. Valid until
  // the next FillPointGrid (not while a download fills the grid).
  SbpRecordView Records() const { return SbpRecordView(records_.data(), PointRowCounter); }

  // Memory held for the records (for reports and benchmarks).
  size_t BytesHeld() const { return records_.capacity(); }

 private:
  mutable std::mutex mutex_;      // records_, filledRows_, rowCount_
  std::vector<uint8_t> records_;  // row r's record at (r - 1) * 32
  uint32_t filledRows_ = 0;       // rows that hold a record, from an earlier run or this one
  uint32_t rowCount_ = 1;
  std::string mapServiceBase_{kDefaultMapServiceBase};
  std::function<void(const PointGridChange&)> observer_;
};

// The map link for raw coordinates (1e-7 degree).
std::string MapLinkFor(std::string_view base, int32_t lat, int32_t lon);

// A whole decimal number with an optional sign, nothing else around it.
bool ParseGridInteger(const std::string& text, long& value);

}  // namespace kelvo
