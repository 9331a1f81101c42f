// An SBP log file read batch by batch, so that a log of any length is
// converted or listed in constant memory.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "trackdata/sbp_record.h"

namespace kelvo {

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

 private:
  std::ifstream in_;
  uint16_t code_ = kLoadCannotOpen;
  uint64_t records_ = 0;
  uint64_t left_ = 0;
  uint32_t trailing_ = 0;
  bool failed_ = false;
  std::vector<uint8_t> buffer_;
};

}  // namespace kelvo
