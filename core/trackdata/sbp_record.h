// The SBP log file: 32-byte point records, no header, little-endian fields.
// Records are read in place from the file bytes; nothing is copied.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "files/whole_file.h"
#include "protocol/little_endian.h"

namespace kelvo {

inline constexpr size_t kSbpRecordSize = 32;
inline constexpr size_t kSbpLeadBlockSize = 64;

// A 32-bit UTC date and time: second bits 0-5, minute 6-11, hour 12-16,
// day 17-21, month count (year - 2000) * 12 + month in bits 22-31.
using PackedDateTime = uint32_t;

// Decoded date and time; the year shown to users is 2000 + yearOffset.
struct PointTime {
  uint8_t yearOffset = 0;
  uint8_t month = 0;
  uint8_t day = 0;
  uint8_t hour = 0;
  uint8_t minute = 0;
  uint8_t second = 0;
  bool operator==(const PointTime&) const = default;
};

enum : uint8_t { kTimeValid = 0, kTimeOutOfRange = 1, kDateOutOfRange = 2 };

struct DecodedTime {
  PointTime time;
  uint8_t code = kTimeValid;  // kTimeValid, kTimeOutOfRange or kDateOutOfRange
};

// Accepts every value; out-of-range parts come back as stored and are
// reported through the code only. A month count of 0 comes back as
// December of year offset kNoMonthYearOffset with kDateOutOfRange.
DecodedTime DecodePackedDateTime(PackedDateTime packed);
// The year offset of a month count of 0, and of nothing else (the largest
// month count, 1023, is year offset 85).
inline constexpr uint8_t kNoMonthYearOffset = 255;

// The milliseconds of a record's second: the field when it is below 1000;
// a field of 1000 or more is no millisecond and counts as none (0).
inline constexpr uint16_t kMillisecondsPerSecond = 1000;
inline unsigned SecondFraction(uint16_t msec) { return msec < kMillisecondsPerSecond ? msec : 0u; }

// Packs a date and time (the inverse of DecodePackedDateTime for in-range
// fields); month count = yearOffset * 12 + month.
PackedDateTime PackDateTime(unsigned yearOffset, unsigned month, unsigned day, unsigned hour,
                            unsigned minute, unsigned second);

// One record, read in place. Field names follow the point grid's columns.
class SbpRecord {
 public:
  explicit SbpRecord(const uint8_t* bytes) : b_(bytes) {}

  uint8_t hdop() const { return b_[0]; }        // units of 0.2
  uint8_t svidCount() const { return b_[1]; }
  uint16_t msec() const { return ReadLe16(b_ + 2); }
  PackedDateTime utc() const { return ReadLe32(b_ + 4); }
  uint32_t svidList() const { return ReadLe32(b_ + 8); }
  int32_t lat() const { return static_cast<int32_t>(ReadLe32(b_ + 12)); }  // 1e-7 degree
  int32_t lon() const { return static_cast<int32_t>(ReadLe32(b_ + 16)); }  // 1e-7 degree
  int32_t alt() const { return static_cast<int32_t>(ReadLe32(b_ + 20)); }  // centimetres
  uint16_t sog() const { return ReadLe16(b_ + 24); }                         // cm/s
  uint16_t cog() const { return ReadLe16(b_ + 26); }                         // 0.01 degree
  int16_t climbRate() const { return static_cast<int16_t>(ReadLe16(b_ + 28)); }
  uint8_t flags() const { return b_[30]; }  // bit 3: first point of a new segment
  uint8_t bpm() const { return b_[31]; }

  const uint8_t* bytes() const { return b_; }

 private:
  const uint8_t* b_;
};

inline constexpr uint8_t kFlagNewSegment = 0x08;

// Whether the logger had a fix for the record: a satellite used and a
// position other than exactly 0,0 (what a receiver without one reports).
inline bool HasFix(const SbpRecord& r) { return r.svidCount() != 0 && (r.lat() != 0 || r.lon() != 0); }

// Consecutive records at a 32-byte stride over bytes owned elsewhere.
class SbpRecordView {
 public:
  SbpRecordView() = default;
  SbpRecordView(const uint8_t* data, size_t count) : data_(data), count_(data ? count : 0) {}
  // Every whole record in the bytes; a partial last record is ignored.
  static SbpRecordView Over(const uint8_t* bytes, size_t length) {
    return SbpRecordView(bytes, length / kSbpRecordSize);
  }

  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  SbpRecord operator[](size_t i) const { return SbpRecord(data_ + i * kSbpRecordSize); }
  const uint8_t* data() const { return data_; }
  // Up to count records from first on.
  SbpRecordView Slice(size_t first, size_t count) const;

  class iterator {
   public:
    explicit iterator(const uint8_t* p) : p_(p) {}
    SbpRecord operator*() const { return SbpRecord(p_); }
    iterator& operator++() {
      p_ += kSbpRecordSize;
      return *this;
    }
    bool operator==(const iterator&) const = default;

   private:
    const uint8_t* p_;
  };
  iterator begin() const { return iterator(data_); }
  iterator end() const { return iterator(data_ + count_ * kSbpRecordSize); }

 private:
  const uint8_t* data_ = nullptr;
  size_t count_ = 0;
};

// True when a file's bytes 2 and 3 are 0xA0 0xA2: it begins with a 64-byte
// lead block that is skipped before the records.
bool HasSbpLeadBlock(const uint8_t* bytes, size_t length);
// The records of a whole SBP file's bytes, after its lead block if it has one.
SbpRecordView SbpFileRecords(const uint8_t* bytes, size_t length);

// Metres per hour times KnotFactor gives knots.
inline constexpr double KnotFactor = 1.0 / 1851.9648;

// Raw 1e-7 degree units to degrees, multiplied in extended precision.
inline double RawToDegrees(int32_t raw) {
  return static_cast<double>(static_cast<long double>(raw) * 1e-7L);
}

struct SplitDegreesResult {
  int whole = 0;         // absolute whole degrees
  char minutes[16] = {};  // "%07.4f", e.g. "05.1234"
  char hemisphere = 'N';
};

enum class Axis { Latitude, Longitude };

// Whole degrees (truncated toward zero, written without sign), the minutes
// text and the hemisphere letter. Minutes of 59.99995 or more, which would
// read 60.0000, carry into the degrees: 00.0000 of the next whole degree.
SplitDegreesResult SplitDegrees(double degrees, Axis axis);

// Speed over ground (cm/s) in knots, "%.2f": 100 gives 1.94.
std::string SpeedText(uint16_t sog);
double SpeedKnots(uint16_t sog);
// Course "%d.%02d": 12345 gives 123.45.
std::string CourseText(uint16_t cog);
// HDOP as the grid shows it, "%2d.%0d": 7 gives " 1.4".
std::string HdopGridText(uint8_t hdop);
// HDOP as the NMEA writer writes it, "%d.%0d": 7 gives "1.4".
std::string HdopNmeaText(uint8_t hdop);

}  // namespace kelvo
