// Records that a writer can walk more than once, over any range of record
// indices: an in-memory view where it lies, or a log file read again from
// the record asked for, one batch at a time, so that the log's length costs
// no memory.
#pragma once

#include <cstddef>

#include "files/whole_file.h"
#include "trackdata/sbp_reader.h"
#include "trackdata/sbp_record.h"

namespace kelvo {

class SbpRecordSource {
 public:
  explicit SbpRecordSource(SbpRecordView records) : batch_(records), size_(records.size()) {}
  // The file's records, read at most batchRecords (at least 1) at a time.
  // The reader is used from here on and must outlive the source.
  SbpRecordSource(SbpFileReader& file, size_t batchRecords);

  size_t size() const { return size_; }
  // True when the file could not be opened (gone, empty, unreadable since it
  // was first read) or once a read failed: what was walked is not the log's.
  bool failed() const { return file_ != nullptr && (file_->code() != kLoadOk || file_->failed()); }

  // Records from `first` on, at most end - first of them and fewer where a
  // batch ends; empty when first >= end, past the last record or after a
  // read error. Valid until the next call.
  SbpRecordView Read(size_t first, size_t end);

  // Calls f(record) for each record of [first, end), in order.
  template <typename F>
  void ForEach(size_t first, size_t end, F&& f) {
    while (first < end) {
      const SbpRecordView batch = Read(first, end);
      if (batch.empty()) return;
      for (const SbpRecord r : batch) f(r);
      first += batch.size();
    }
  }

  // The index of the first record of [first, end) for which pred is true;
  // end when there is none (or the file could not be read).
  template <typename Pred>
  size_t Find(size_t first, size_t end, Pred&& pred) {
    while (first < end) {
      const SbpRecordView batch = Read(first, end);
      if (batch.empty()) return end;
      for (size_t i = 0; i < batch.size(); ++i) {
        if (pred(batch[i])) return first + i;
      }
      first += batch.size();
    }
    return end;
  }

 private:
  SbpFileReader* file_ = nullptr;
  size_t batchRecords_ = 0;
  SbpRecordView batch_;     // the records in memory: the whole view, or the last batch read
  size_t batchFirst_ = 0;   // the index of batch_[0]
  size_t size_ = 0;
};

}  // namespace kelvo
