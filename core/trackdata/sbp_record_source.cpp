#include "trackdata/sbp_record_source.h"

namespace kelvo {

SbpRecordSource::SbpRecordSource(SbpFileReader& file, size_t batchRecords)
    : file_(&file),
      batchRecords_(batchRecords == 0 ? 1 : batchRecords),
      size_(file.code() == kLoadOk ? static_cast<size_t>(file.RecordCount()) : 0) {}

SbpRecordView SbpRecordSource::Read(size_t first, size_t end) {
  if (end > size_) end = size_;
  if (first >= end) return {};
  // A batch already read serves every walk that starts inside it: short
  // segments cost no reading again.
  if (file_ != nullptr && (first < batchFirst_ || first >= batchFirst_ + batch_.size())) {
    batch_ = file_->Seek(first) ? file_->Next(batchRecords_) : SbpRecordView();
    batchFirst_ = first;
  }
  if (first < batchFirst_ || first >= batchFirst_ + batch_.size()) return {};
  return batch_.Slice(first - batchFirst_, end - first);
}

}  // namespace kelvo
