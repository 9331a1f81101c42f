// SBP records in place, packed date and time, degrees split for the texts,
// and the shared value texts.
#include <gtest/gtest.h>

#include "track_fixtures.h"
#include "trackdata/sbp_record.h"

namespace kelvo {
namespace {

using test::RecordFields;

// The field values are chosen to expose a wrong read: differing bytes reveal a swapped order,
// unsigned values with the top bit set (0xBEEF, 0x89ABCDEF, 65535) must not turn negative, and the
// negative ones must keep their sign.
TEST(SbpRecord, ReadsEveryFieldInPlaceLittleEndianAndSigned) {
  std::vector<uint8_t> bytes = test::Records({RecordFields{.hdop = 7,
                                                           .svidCount = 9,
                                                           .msec = 0xBEEF,
                                                           .utc = 0x89ABCDEF,
                                                           .svidList = 0x1F00F001,
                                                           .lat = -335000000,
                                                           .lon = -702500000,
                                                           .alt = -150,
                                                           .sog = 65535,
                                                           .cog = 35999,
                                                           .climbRate = -12,
                                                           .flags = 0xF7,
                                                           .bpm = 200}});
  const SbpRecordView view = SbpRecordView::Over(bytes.data(), bytes.size());
  ASSERT_EQ(view.size(), 1u);
  const SbpRecord r = view[0];
  // The record points into the caller's buffer, so that buffer has to outlive the view and must
  // not be reallocated while records from it are in use.
  EXPECT_EQ(r.bytes(), bytes.data());  // no copy
  EXPECT_EQ(r.hdop(), 7);
  EXPECT_EQ(r.svidCount(), 9);
  EXPECT_EQ(r.msec(), 0xBEEF);
  EXPECT_EQ(r.utc(), 0x89ABCDEFu);
  EXPECT_EQ(r.svidList(), 0x1F00F001u);
  EXPECT_EQ(r.lat(), -335000000);
  EXPECT_EQ(r.lon(), -702500000);
  EXPECT_EQ(r.alt(), -150);
  EXPECT_EQ(r.sog(), 65535);
  EXPECT_EQ(r.cog(), 35999);
  EXPECT_EQ(r.climbRate(), -12);
  EXPECT_EQ(r.flags(), 0xF7);
  EXPECT_EQ(r.bpm(), 200);
}

TEST(SbpRecord, CountsWholeRecordsAndSkipsTheLeadBlock) {
  std::vector<uint8_t> forty(40, 0x11);
  // 40 bytes hold one record of 32 and 8 left over, which are ignored; 31 bytes hold none.
  EXPECT_EQ(SbpFileRecords(forty.data(), 40).size(), 1u);
  EXPECT_EQ(SbpFileRecords(forty.data(), 31).size(), 0u);

  std::vector<uint8_t> lead(64, 0);
  // The bytes A0 A2 at offsets 2 and 3 mark a lead block of 64 bytes. Without the mark these 64
  // bytes would count as two records; with it they count as none.
  lead[2] = 0xA0;
  lead[3] = 0xA2;
  EXPECT_EQ(SbpFileRecords(lead.data(), lead.size()).size(), 0u);

  std::vector<uint8_t> file = lead;
  test::AddRecord(file, RecordFields{.lat = 42});
  test::AddRecord(file, RecordFields{.lat = 43});
  const SbpRecordView records = SbpFileRecords(file.data(), file.size());
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].lat(), 42);
  // 64 bytes of lead block plus one record of 32 put the second record at offset 96.
  EXPECT_EQ(records[1].bytes(), file.data() + 96);
  // A lead block whose file is shorter than 64 bytes holds no records.
  EXPECT_EQ(SbpFileRecords(file.data(), 40).size(), 0u);
}

// A packed value, the fields it should decode to and the verdict on them. The fields are expected
// even when the verdict is an error.
struct DecodeCase {
  uint32_t packed;
  PointTime time;
  uint8_t code;
};

TEST(DecodePackedDateTime, Cases) {
  // The top ten bits count months as year * 12 + month, with the day from bit 17, the hour from
  // bit 12, the minute from bit 6 and the second below. Month count 13 is year 1, January.
  const uint32_t mc13 = (13u << 22) | (5u << 17) | (7u << 12) | (8u << 6) | 9u;
  // 24 divides evenly by 12, and has to read as December of year 1, not as month 0 of year 2.
  const uint32_t mc24 = (24u << 22) | (1u << 17);
  // A month count of 0 steps back to December of the year before 0, which wraps to 255 in a byte.
  // The date is judged before the time: second 60 or hour 24 together with a bad date still gives
  // kDateOutOfRange. All ones is month count 1023 = 85 * 12 + 3, and 31 March is a real date, so
  // there the time is at fault.
  const DecodeCase cases[] = {
      {mc13, {1, 1, 5, 7, 8, 9}, kTimeValid},
      {mc24, {1, 12, 1, 0, 0, 0}, kTimeValid},
      {0, {255, 12, 0, 0, 0, 0}, kDateOutOfRange},
      // A month field of 0 names no month: an impossible date, whatever the
      // day, although its fields read as December 2255.
      {PackDateTime(0, 0, 1, 10, 0, 0), {255, 12, 1, 10, 0, 0}, kDateOutOfRange},
      {PackDateTime(0, 0, 1, 10, 0, 60), {255, 12, 1, 10, 0, 60}, kDateOutOfRange},
      {PackDateTime(12, 3, 5, 12, 34, 60), {12, 3, 5, 12, 34, 60}, kTimeOutOfRange},
      {PackDateTime(12, 3, 5, 12, 60, 0), {12, 3, 5, 12, 60, 0}, kTimeOutOfRange},
      {PackDateTime(12, 3, 0, 24, 0, 0), {12, 3, 0, 24, 0, 0}, kDateOutOfRange},
      {0xFFFFFFFFu, {85, 3, 31, 31, 63, 63}, kTimeOutOfRange},
      {PackDateTime(12, 3, 5, 12, 34, 56), {12, 3, 5, 12, 34, 56}, kTimeValid},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(c.packed);
    const DecodedTime d = DecodePackedDateTime(c.packed);
    EXPECT_EQ(d.time, c.time);
    EXPECT_EQ(d.code, c.code);
  }
}

// Minutes are compared as text, since the two-digit padding and the four decimals are part of what
// is promised.
struct SplitCase {
  double degrees;
  Axis axis;
  int whole;
  const char* minutes;
  char hemisphere;
};

TEST(SplitDegrees, Cases) {
  // For -0.5 the whole degrees are 0, so the hemisphere has to come from the sign of the input;
  // zero itself counts as north or east. As for the rounding, 5.1020576 leaves 0.1020576 * 60 =
  // 6.123456, written 06.1235. 0.9999999 degree gives 59.999994 minutes and carries, while
  // 0.9999991 gives 59.999946 and does not.
  const SplitCase cases[] = {
      {-33.5, Axis::Latitude, 33, "30.0000", 'S'},
      {RawToDegrees(1210000001), Axis::Longitude, 121, "00.0000", 'E'},
      {-0.5, Axis::Latitude, 0, "30.0000", 'S'},
      {0.0, Axis::Latitude, 0, "00.0000", 'N'},
      {0.0, Axis::Longitude, 0, "00.0000", 'E'},
      {-70.25, Axis::Longitude, 70, "15.0000", 'W'},
      {RawToDegrees(51020576), Axis::Latitude, 5, "06.1235", 'N'},
      // Minutes that would read 60.0000 carry into the degrees.
      {RawToDegrees(9999999), Axis::Latitude, 1, "00.0000", 'N'},
      {RawToDegrees(229999999), Axis::Latitude, 23, "00.0000", 'N'},
      {RawToDegrees(-1209999999), Axis::Longitude, 121, "00.0000", 'W'},
      {RawToDegrees(9999991), Axis::Latitude, 0, "59.9999", 'N'},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.degrees);
    const SplitDegreesResult r = SplitDegrees(c.degrees, c.axis);
    EXPECT_EQ(r.whole, c.whole);
    EXPECT_STREQ(r.minutes, c.minutes);
    EXPECT_EQ(r.hemisphere, c.hemisphere);
  }
}

TEST(ValueTexts, SpeedCourseAndHdop) {
  // Speeds are in cm/s; times 36 they are metres per hour, and KnotFactor turns those into knots:
  // 257 * 36 * KnotFactor = 4.9958, so 5.00. The largest speed depends on the exact factor:
  // dividing by 1852 instead would give 1273.90.
  const std::pair<uint16_t, const char*> speeds[] = {
      {100, "1.94"}, {257, "5.00"}, {65535, "1273.92"}, {0, "0.00"}};
  for (auto [sog, text] : speeds) EXPECT_EQ(SpeedText(sog), text) << sog;
  // Hundredths of a degree, written out without wrapping at 360, so 65535 stays 655.35.
  const std::pair<uint16_t, const char*> courses[] = {{12345, "123.45"}, {5, "0.05"}, {0, "0.00"}, {65535, "655.35"}};
  for (auto [cog, text] : courses) EXPECT_EQ(CourseText(cog), text) << cog;
  // HDOP is stored in fifths. The grid text is padded to four characters, the NMEA text is not.
  EXPECT_EQ(HdopGridText(7), " 1.4");
  EXPECT_EQ(HdopNmeaText(7), "1.4");
  EXPECT_EQ(HdopGridText(255), "51.0");
  EXPECT_EQ(HdopNmeaText(0), "0.0");
  EXPECT_NEAR(KnotFactor, 0.000539967066328690, 1e-18);
}

}  // namespace
}  // namespace kelvo
