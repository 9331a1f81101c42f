// Building SBP records and track-image records byte by byte; the scratch
// folder of a test (scratch_dir.h).
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "scratch_dir.h"
#include "sim_harness.h"
#include "trackdata/sbp_record.h"

namespace kelvo::test {

// The values of one record before encoding. A test sets just the fields it is about; the defaults
// fill in the rest, with a fixed time so that the bytes are the same on every run.
struct RecordFields {
  uint8_t hdop = 5;
  uint8_t svidCount = 8;
  uint16_t msec = 0;
  uint32_t utc = PackDateTime(12, 3, 5, 12, 34, 56);
  uint32_t svidList = 0;
  int32_t lat = 0;
  int32_t lon = 0;
  int32_t alt = 0;
  uint16_t sog = 0;
  uint16_t cog = 0;
  int16_t climbRate = 0;
  uint8_t flags = 0;
  uint8_t bpm = 0;
};

// Writes the low `width` bytes of v, lowest first: 0x1234 with width 2 becomes 34 12. It does not
// grow the vector, so out must already reach at + width.
inline void PutLe(std::vector<uint8_t>& out, size_t at, uint64_t v, int width) {
  for (int i = 0; i < width; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Appends one 32-byte record.
inline void AddRecord(std::vector<uint8_t>& out, const RecordFields& f) {
  // The record starts at the old end, and the resize must come first because the writes below
  // index into it. Signed values go in as two's complement, so a lat of -2 is stored as FE FF FF
  // FF.
  const size_t at = out.size();
  out.resize(at + kSbpRecordSize);
  out[at] = f.hdop;
  out[at + 1] = f.svidCount;
  PutLe(out, at + 2, f.msec, 2);
  PutLe(out, at + 4, f.utc, 4);
  PutLe(out, at + 8, f.svidList, 4);
  PutLe(out, at + 12, static_cast<uint32_t>(f.lat), 4);
  PutLe(out, at + 16, static_cast<uint32_t>(f.lon), 4);
  PutLe(out, at + 20, static_cast<uint32_t>(f.alt), 4);
  PutLe(out, at + 24, f.sog, 2);
  PutLe(out, at + 26, f.cog, 2);
  PutLe(out, at + 28, static_cast<uint16_t>(f.climbRate), 2);
  out[at + 30] = f.flags;
  out[at + 31] = f.bpm;
}

// Records lie back to back without a header, so the third one starts at byte 64. An empty list
// gives no bytes.
inline std::vector<uint8_t> Records(std::initializer_list<RecordFields> list) {
  std::vector<uint8_t> out;
  for (const RecordFields& f : list) AddRecord(out, f);
  return out;
}

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

inline void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// True for a folder as well as a file.
inline bool Exists(const std::string& path) { return std::filesystem::exists(path); }

}  // namespace kelvo::test
