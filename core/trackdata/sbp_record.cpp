/*
 * Gives meaning to the bytes of an SBP log: packs and unpacks dates, finds the records behind a
 * lead block, and writes positions, speed, course and HDOP as text. The functions keep no state.
 * Record views point into the caller's bytes, which must outlive them, while the texts are built
 * in local buffers and returned by value.
 */
#include "trackdata/sbp_record.h"

#include <cmath>
#include <cstring>

#include "trackdata/text_format.h"

namespace kelvo {

DecodedTime DecodePackedDateTime(PackedDateTime packed) {
  DecodedTime d;
  PointTime& t = d.time;
  t.second = static_cast<uint8_t>(packed & 0x3F);
  t.minute = static_cast<uint8_t>((packed >> 6) & 0x3F);
  t.hour = static_cast<uint8_t>((packed >> 12) & 0x1F);
  t.day = static_cast<uint8_t>((packed >> 17) & 0x1F);
  // March 2008 is stored as 8 * 12 + 3 = 99, and 99 / 12 = 8 and 99 % 12 = 3 bring it back.
  const uint32_t monthCount = packed >> 22;
  t.yearOffset = static_cast<uint8_t>(monthCount / 12);
  t.month = static_cast<uint8_t>(monthCount % 12);
  if (t.month == 0) {
    // A count of 12 * Y + 12 is December of year Y, not January of Y + 1.
    t.month = 12;
    // December 2008 is 108, which divides to year 9, month 0 and is put back to year 8, month 12.
    // A count of 0 wraps to 255 here.
    t.yearOffset = static_cast<uint8_t>(t.yearOffset - 1);
  }
  // The date is tested last, so kDateOutOfRange wins when both parts are wrong. Days are held
  // against 31 whatever the month, so 30 February still comes back as kTimeValid.
  d.code = kTimeValid;
  if (t.second >= 60 || t.minute >= 60 || t.hour >= 24) d.code = kTimeOutOfRange;
  // A month count of 0 names no month: its fields read as December of year
  // offset 255 (2255), which is no date the logger could have written.
  if (t.day == 0 || t.day > 31 || t.month == 0 || t.month > 12 || monthCount == 0) d.code = kDateOutOfRange;
  return d;
}

PackedDateTime PackDateTime(unsigned yearOffset, unsigned month, unsigned day, unsigned hour,
                            unsigned minute, unsigned second) {
  // The masks cut a part that is too large to its own bits, so it cannot spill into its neighbour.
  const uint32_t monthCount = (yearOffset * 12 + month) & 0x3FF;
  return (monthCount << 22) | ((day & 0x1F) << 17) | ((hour & 0x1F) << 12) | ((minute & 0x3F) << 6) |
         (second & 0x3F);
}

SbpRecordView SbpRecordView::Slice(size_t first, size_t count) const {
  if (first >= count_) return SbpRecordView(data_, 0);
  // first is below count_ here, so the subtraction cannot wrap, whereas first + count could for a
  // huge count.
  if (count > count_ - first) count = count_ - first;
  return SbpRecordView(data_ + first * kSbpRecordSize, count);
}

bool HasSbpLeadBlock(const uint8_t* bytes, size_t length) {
  return length >= 4 && bytes[2] == 0xA0 && bytes[3] == 0xA2;
}

SbpRecordView SbpFileRecords(const uint8_t* bytes, size_t length) {
  if (HasSbpLeadBlock(bytes, length)) {
    // Also keeps the subtraction below from wrapping on a file shorter than the lead block.
    if (length <= kSbpLeadBlockSize) return SbpRecordView(bytes, 0);
    return SbpRecordView::Over(bytes + kSbpLeadBlockSize, length - kSbpLeadBlockSize);
  }
  return SbpRecordView::Over(bytes, length);
}

SplitDegreesResult SplitDegrees(double degrees, Axis axis) {
  SplitDegreesResult r;
  // The cast truncates toward zero: -22.5 gives -22, and the difference of 0.5 gives 30 minutes.
  const int16_t whole = static_cast<int16_t>(static_cast<int32_t>(degrees));
  const double minutes = std::fabs(degrees - whole) * 60.0;
  r.whole = whole < 0 ? -whole : whole;
  // One byte is held back for the terminator, which strcmp below relies on.
  TextOut out(r.minutes, sizeof r.minutes - 1);
  out.Fixed(minutes, 4, 7, true);
  r.minutes[out.size()] = '\0';
  // Minutes are below 60, but 59.99995 and more round to "60.0000": that is
  // the next whole degree (22.9999999 is 23 degrees 00.0000, not 22 degrees
  // 60.0000).
  if (std::strcmp(r.minutes, "60.0000") == 0) {
    ++r.whole;
    std::strcpy(r.minutes, "00.0000");
  }
  if (axis == Axis::Latitude) {
    // Taken from degrees and not from the whole part, which is 0 for -0.5 and would lose the
    // south.
    r.hemisphere = degrees >= 0 ? 'N' : 'S';
  } else {
    r.hemisphere = degrees >= 0 ? 'E' : 'W';
  }
  return r;
}

double SpeedKnots(uint16_t sog) {
  // 1 cm/s is 36 metres per hour, and the largest sog gives 2359260, well within 32 bits.
  const int32_t metresPerHour = static_cast<int32_t>(sog) * 36;
  return static_cast<double>(metresPerHour) * KnotFactor;
}

std::string SpeedText(uint16_t sog) {
  char buf[32];
  TextOut out(buf, sizeof buf);
  out.Fixed(SpeedKnots(sog), 2);
  return std::string(buf, out.size());
}

std::string CourseText(uint16_t cog) {
  char buf[16];
  TextOut out(buf, sizeof buf);
  out.Unsigned(cog / 100);
  out.Char('.');
  // Padded to two digits, so 12305 reads 123.05 and not 123.5.
  out.Unsigned(cog % 100, 2);
  return std::string(buf, out.size());
}

std::string HdopGridText(uint8_t hdop) {
  char buf[16];
  TextOut out(buf, sizeof buf);
  out.Unsigned(hdop / 5, 2, false);
  out.Char('.');
  // The remainder of 0 to 4 steps of 0.2, doubled, is the tenths digit; the largest value, 255,
  // gives 51.0.
  out.Unsigned((hdop % 5) * 2);
  return std::string(buf, out.size());
}

std::string HdopNmeaText(uint8_t hdop) {
  char buf[16];
  TextOut out(buf, sizeof buf);
  out.Unsigned(hdop / 5);
  out.Char('.');
  out.Unsigned((hdop % 5) * 2);
  return std::string(buf, out.size());
}

}  // namespace kelvo
