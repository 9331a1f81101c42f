// An SBP log file read batch by batch, so that a log of any length is
// converted or listed in constant memory.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "trackdata/sbp_record.h"

namespace kelvo {

// What every reader of a log says when the file ends in part of a record
// (a cut-off copy, or another kind of file): "Warning: PATH ends in N bytes
// that make no whole record; they were ignored". The whole records before it
// are read as usual.
std::string PartRecordWarning(const std::string& path, uint32_t trailingBytes);

class SbpFileReader {
 public:
  // Opens the file; code() tells whether it can be read. A file that is not
  // regular (a FIFO, a device, a folder) is not opened.
  explicit SbpFileReader(const std::string& path);

  // kLoadOk, kLoadCannotOpen, or kLoadNothingRead for an empty file.
  uint16_t code() const { return code_; }
  // The whole records after the lead block, if the file has one.
  uint64_t RecordCount() const { return records_; }
  // Bytes at the end that make no whole record.
  uint32_t TrailingBytes() const { return trailing_; }
  // The next records, at most maxRecords; empty at the end and after a read
  // error (then failed() is true). Valid until the next call.
  SbpRecordView Next(size_t maxRecords);
  bool failed() const { return failed_; }
  // Makes Next go on from record `index` (0 is the first after the lead
  // block), before or after where it stands. False past the last record, on
  // a file that cannot be read, or after a read error.
  bool Seek(uint64_t index);

 private:
  std::ifstream in_;
  uint16_t code_ = kLoadCannotOpen;
  uint64_t start_ = 0;  // the first record's offset in the file
  uint64_t records_ = 0;
  uint64_t left_ = 0;
  uint32_t trailing_ = 0;
  bool failed_ = false;
  std::vector<uint8_t> buffer_;
};

}  // namespace kelvo
