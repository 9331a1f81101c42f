// The point grid fed as a download feeds it: a reset for some count, then
// blocks of records, each handed over in a buffer of exactly its size (so a
// read past a block is caught). Then: one row per record added, the row
// count grows to hold them, cum is the byte sum, each filled row shows its
// own record, and selecting a row builds the link of that row's point. A
// second reset follows to show that it starts the row numbers again.
//
// Input: reset count (2 bytes, little-endian), then blocks of one count byte
// and that many 32-byte records (fewer when the input ends); a count byte of
// 0xFF starts the second run with a reset for the next two bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "trackdata/point_grid.h"
#include "trackdata/sbp_record.h"

namespace {

using namespace kelvo;
using namespace kelvo::fuzz;

struct Run {
  uint32_t resetCount = 0;
  std::vector<uint8_t> bytes;  // every record handed in since the reset
};

void CheckRun(const PointGrid& grid, const Run& run, uint32_t observedRows) {
  const uint32_t records = static_cast<uint32_t>(run.bytes.size() / kSbpRecordSize);
  KELVO_CHECK(grid.PointRowCounter == records);
  KELVO_CHECK(observedRows == records);
  const uint32_t rows = (run.resetCount > records ? run.resetCount : records) + 1;
  KELVO_CHECK(grid.RowCount() == rows, std::to_string(grid.RowCount()) + " rows, expected " + std::to_string(rows));
  uint32_t sum = 0;
  for (const uint8_t b : run.bytes) sum += b;
  KELVO_CHECK(grid.cum == sum);
  KELVO_CHECK(grid.Cell(0, 0) == "VUD-U2" && grid.Cell(13, 0) == "BPM" && grid.Cell(14, 0).empty());
  for (uint32_t row = 1; row <= records; ++row) {
    const SbpRecord r(run.bytes.data() + (row - 1) * kSbpRecordSize);
    KELVO_CHECK(grid.RowFilled(row));
    KELVO_CHECK(grid.Cell(0, row) == std::to_string(row));
    KELVO_CHECK(grid.Cell(6, row) == std::to_string(r.lat()));
    KELVO_CHECK(grid.Cell(7, row) == std::to_string(r.lon()));
    KELVO_CHECK(grid.Cell(13, row) == std::to_string(r.bpm()));
  }
  KELVO_CHECK(grid.Cell(0, rows).empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  PointGrid grid;
  uint32_t observedRows = 0;
  grid.SetObserver([&](const PointGridChange& change) {
    if (change.kind == PointGridChange::Kind::RowsFilled) {
      KELVO_CHECK(change.firstRow == observedRows + 1);
      observedRows += change.rowCount;
    } else {
      observedRows = 0;
    }
  });

  size_t at = 0;
  auto takeCount = [&]() -> uint32_t {
    uint32_t v = 0;
    for (int i = 0; i < 2 && at < size; ++i) v |= static_cast<uint32_t>(data[at++]) << (8 * i);
    return v;
  };
  Run run;
  run.resetCount = takeCount();
  KELVO_CHECK(grid.FillPointGrid(nullptr, run.resetCount) == 0);

  while (at < size) {
    const uint8_t n = data[at++];
    if (n == 0xFF) {
      CheckRun(grid, run, observedRows);
      run = Run{};
      run.resetCount = takeCount();
      KELVO_CHECK(grid.FillPointGrid(nullptr, run.resetCount) == 0);
      continue;
    }
    const size_t available = (size - at) / kSbpRecordSize;
    const uint32_t count = n < available ? n : static_cast<uint32_t>(available);
    const size_t bytes = count * kSbpRecordSize;
    // Exactly the block, nothing around it; an empty block still has an address.
    std::unique_ptr<uint8_t[]> block(new uint8_t[bytes]);
    if (bytes > 0) std::memcpy(block.get(), data + at, bytes);
    at += bytes;
    run.bytes.insert(run.bytes.end(), block.get(), block.get() + bytes);
    const uint32_t total = grid.FillPointGrid(block.get(), count);
    KELVO_CHECK(total == run.bytes.size() / kSbpRecordSize);
    if (count == 0 && n > 0) break;  // the input ran out
  }
  CheckRun(grid, run, observedRows);

  // Selecting the last filled row links to its point.
  const uint32_t last = grid.PointRowCounter;
  if (last > 0) {
    bool canSelect = true;
    grid.StringGrid1SelectCell(1, last, canSelect);
    const SbpRecord r(run.bytes.data() + (last - 1) * kSbpRecordSize);
    KELVO_CHECK(canSelect && grid.SelectedPointRow == last);
    KELVO_CHECK(grid.MapLinkUrl == MapLinkFor(grid.MapServiceBase(), r.lat(), r.lon()));
    KELVO_CHECK(grid.MapLinkUrl.size() <= kMapLinkMax);
  }
  return 0;
}
