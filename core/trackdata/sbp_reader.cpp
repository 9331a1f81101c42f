/*
 * Reads an SBP log from disk in batches through one reused buffer. The constructor measures the
 * file, finds where the records begin and counts them; Next and Seek then move the stream and
 * left_ together. Once failed_ is set it stays set, and both refuse from then on.
 */
#include "trackdata/sbp_reader.h"

#include "files/file_kind.h"

namespace kelvo {

std::string PartRecordWarning(const std::string& path, uint32_t trailingBytes) {
  return "Warning: " + path + " ends in " + std::to_string(trailingBytes) + " byte" + (trailingBytes == 1 ? "" : "s") +
         " that make no whole record; they were ignored";
}

SbpFileReader::SbpFileReader(const std::string& path) {
  // Returning here or after a failed open leaves code_ at its initial kLoadCannotOpen.
  if (!NonRegularKind(path).empty()) return;
  in_.open(path, std::ios::binary);
  if (!in_.is_open()) return;
  in_.seekg(0, std::ios::end);
  const std::streamoff size = in_.tellg();
  in_.seekg(0, std::ios::beg);
  if (!in_ || size <= 0) {
    code_ = kLoadNothingRead;
    return;
  }
  uint8_t head[4] = {};
  const size_t headLength = size >= 4 ? 4 : static_cast<size_t>(size);
  in_.read(reinterpret_cast<char*>(head), static_cast<std::streamsize>(headLength));
  if (!in_) {
    code_ = kLoadNothingRead;
    return;
  }
  // A lead block is skipped whole; a file no longer than one holds no record.
  uint64_t start = 0;
  if (HasSbpLeadBlock(head, headLength)) {
    start = size <= static_cast<std::streamoff>(kSbpLeadBlockSize) ? static_cast<uint64_t>(size)
                                                                    : kSbpLeadBlockSize;
  }
  const uint64_t recordBytes = static_cast<uint64_t>(size) - start;
  // A 164-byte file with a lead block leaves 100 bytes: 3 records and 4 trailing bytes.
  records_ = recordBytes / kSbpRecordSize;
  trailing_ = static_cast<uint32_t>(recordBytes % kSbpRecordSize);
  left_ = records_;
  start_ = start;
  in_.seekg(static_cast<std::streamoff>(start), std::ios::beg);
  code_ = kLoadOk;
}

SbpRecordView SbpFileReader::Next(size_t maxRecords) {
  if (code_ != kLoadOk || failed_ || left_ == 0 || maxRecords == 0) return {};
  const size_t count = left_ < maxRecords ? static_cast<size_t>(left_) : maxRecords;
  buffer_.resize(count * kSbpRecordSize);
  in_.read(reinterpret_cast<char*>(buffer_.data()), static_cast<std::streamsize>(buffer_.size()));
  // left_ promised these bytes, so a short read is an error, and nothing of the partial batch is
  // handed out.
  if (in_.gcount() != static_cast<std::streamsize>(buffer_.size())) {
    failed_ = true;
    return {};
  }
  left_ -= count;
  return SbpRecordView(buffer_.data(), count);
}

bool SbpFileReader::Seek(uint64_t index) {
  // An index equal to records_ is allowed: it puts the reader at the end, where Next returns an
  // empty view.
  if (code_ != kLoadOk || failed_ || index > records_) return false;
  // seekg does nothing on a stream in a failed state, so the state is cleared first.
  in_.clear();
  in_.seekg(static_cast<std::streamoff>(start_ + index * kSbpRecordSize), std::ios::beg);
  if (!in_) {
    failed_ = true;
    return false;
  }
  left_ = records_ - index;
  return true;
}

}  // namespace kelvo
