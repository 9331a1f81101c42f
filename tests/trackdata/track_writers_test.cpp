// The NMEA and PLT writers on single records and whole batches.
#include <gtest/gtest.h>

#include <sstream>

#include "track_fixtures.h"
#include "trackdata/track_writers.h"
#include "trackdata/trk_rmc.h"

namespace kelvo {
namespace {

using test::RecordFields;

const RecordFields kWorkedExample{.hdop = 5,
                                  .svidCount = 8,
                                  .msec = 250,
                                  .utc = PackDateTime(12, 3, 5, 12, 34, 56),
                                  .lat = 225000000,
                                  .lon = 1202500000,
                                  .alt = 12345,
                                  .sog = 100,
                                  .cog = 9000,
                                  .flags = 0x08};

std::string Nmea(const std::vector<uint8_t>& bytes) {
  std::vector<char> buf(kWriterBufferBytes);
  const size_t n = WriteNmeaBatch(SbpRecordView::Over(bytes.data(), bytes.size()), buf.data(), buf.size());
  return std::string(buf.data(), n);
}

std::string Plt(const std::vector<uint8_t>& bytes, bool header, uint32_t* skipped = nullptr) {
  std::vector<char> buf(kWriterBufferBytes);
  const size_t n =
      WritePltBatch(SbpRecordView::Over(bytes.data(), bytes.size()), buf.data(), buf.size(), header, skipped);
  return std::string(buf.data(), n);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find("\r\n", at);
    if (end == std::string::npos) {
      lines.push_back(text.substr(at));
      break;
    }
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

TEST(NmeaWriter, WorkedExampleGgaThenRmc) {
  EXPECT_EQ(Nmea(test::Records({kWorkedExample})),
            "$GPGGA,123456.250,2230.0000,N,12015.0000,E,1,08,1.0,123.45,M,,,,*33\r\n"
            "$GPRMC,123456.250,A,2230.0000,N,12015.0000,E,1.94,90.00,050312,,*37\r\n");
}

TEST(NmeaWriter, FieldCases) {
  struct Case {
    RecordFields record;
    std::vector<std::string> fragments;  // each must appear in both sentences unless prefixed
  };
  const Case cases[] = {
      {{.msec = 250, .lat = -335000000, .lon = -702500000}, {"3330.0000,S,07015.0000,W", ".250,"}},
      {{.msec = 999}, {"123456.999,"}},
      // A millisecond field of 1000 or more is none: the whole second.
      // The NMEA file writes the field modulo 1000.
      {{.msec = 1000}, {"123456.000,"}},
      {{.msec = 1250}, {"123456.250,"}},
      {{.msec = 65535}, {"123456.535,"}},
      {{.msec = 0, .lat = -5000000, .lon = 0}, {"0030.0000,S,00000.0000,E", ".000,"}},
      {{.utc = PackDateTime(12, 3, 5, 12, 34, 61)}, {"123461.000"}},
      {{.utc = PackDateTime(12, 3, 0, 1, 2, 3)}, {"010203.000"}},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> lines = Lines(Nmea(test::Records({c.record})));
    ASSERT_EQ(lines.size(), 2u);
    for (const std::string& f : c.fragments) {
      EXPECT_NE(lines[0].find(f), std::string::npos) << lines[0] << " lacks " << f;
      EXPECT_NE(lines[1].find(f), std::string::npos) << lines[1] << " lacks " << f;
    }
  }
  // Altitude in metres from centimetres, and the day 0 date as decoded.
  const std::pair<int32_t, const char*> altitudes[] = {
      {12345, ",123.45,M,"}, {5, ",0.05,M,"}, {-150, ",-1.50,M,"}, {-5, ",-0.05,M,"}};
  for (auto [cm, text] : altitudes) {
    EXPECT_NE(Nmea(test::Records({RecordFields{.alt = cm}})).find(text), std::string::npos) << cm;
  }
  EXPECT_NE(Nmea(test::Records({RecordFields{.utc = PackDateTime(12, 3, 0, 1, 2, 3)}})).find(",000312,,*"),
            std::string::npos);
  // A month field of 0 decodes as December 2255, which a reader would take
  // for 1 December 2055: it is written as month 00, a date no reader takes.
  const std::string noMonth = Nmea(test::Records({RecordFields{.utc = PackDateTime(0, 0, 1, 1, 2, 3)}}));
  EXPECT_NE(noMonth.find(",010055,,*"), std::string::npos) << noMonth;
}

// The position as every NMEA writer spells it (the log's writer and the
// track-image export, GGA and RMC alike), and the PLT file's degrees.
TEST(NmeaWriter, PositionFieldsInEveryWriter) {
  struct Case {
    int32_t lat, lon;  // 1e-7 degree
    const char* nmea;  // "ddmm.mmmm,N,dddmm.mmmm,E"
    const char* plt;   // "%10.6f,%10.6f"
  };
  const Case cases[] = {
      {225000000, 1202500000, "2230.0000,N,12015.0000,E", " 22.500000,120.250000"},
      {-335000000, -702500000, "3330.0000,S,07015.0000,W", "-33.500000,-70.250000"},
      // Minutes that round to 60.0000 are the next whole degree.
      {229999999, -1209999999, "2300.0000,N,12100.0000,W", " 23.000000,-121.000000"},
      {-9999999, 9999999, "0100.0000,S,00100.0000,E", " -1.000000,  1.000000"},
      {899999999, 1799999999, "9000.0000,N,18000.0000,E", " 90.000000,180.000000"},
      // Either side of the rounding edge 59.99995: 59.999946 and 59.999952.
      {9999991, -9999992, "0059.9999,N,00100.0000,W", "  0.999999, -0.999999"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nmea);
    const std::string sbp = Nmea(test::Records({RecordFields{.lat = c.lat, .lon = c.lon}}));
    std::vector<uint8_t> quarter(kTrkQuarterBytes, 0xFF);
    test::PutLe(quarter, 0, PackDateTime(12, 3, 5, 12, 34, 56), 4);
    test::PutLe(quarter, 4, static_cast<uint32_t>(c.lat), 4);
    test::PutLe(quarter, 8, static_cast<uint32_t>(c.lon), 4);
    std::vector<char> buf(kTrkQuarterTextBytes);
    const std::string trk(buf.data(), WriteTrkQuarterNmea(quarter.data(), 1, buf.data(), buf.size()));
    for (const std::string& text : {sbp, trk}) {
      const std::vector<std::string> lines = Lines(text);
      ASSERT_EQ(lines.size(), 2u) << text;
      for (const std::string& line : lines) EXPECT_NE(line.find(std::string(",") + c.nmea + ","), std::string::npos) << line;
    }
    EXPECT_EQ(Plt(test::Records({RecordFields{.lat = c.lat, .lon = c.lon}}), false).substr(0, std::string(c.plt).size()),
              c.plt);
  }
}

TEST(NmeaWriter, ChecksumIsXorAfterDollar) {
  std::string s = "$GPGGA,1";
  AppendNmeaChecksum(s);
  unsigned x = 0;
  for (char c : std::string("GPGGA,1")) x ^= static_cast<unsigned char>(c);
  char expect[8];
  std::snprintf(expect, sizeof expect, "*%02X\r\n", x);
  EXPECT_EQ(s, "$GPGGA,1" + std::string(expect));
  char tight[6] = "$A";
  EXPECT_EQ(AppendNmeaChecksum(tight, 2, 6), 0u);  // no room for five more bytes
}

TEST(NmeaWriter, LeadBlockAtBatchStartSkipsTwoRecords) {
  std::vector<uint8_t> batch;
  for (int i = 0; i < 4096; ++i) test::AddRecord(batch, RecordFields{.lat = i * 10000});
  batch[2] = 0xA0;
  batch[3] = 0xA2;
  batch[6] = 0xFD;
  const std::vector<std::string> lines = Lines(Nmea(batch));
  EXPECT_EQ(lines.size(), 2u * 4094u);
  EXPECT_NE(lines[0].find("0000.1200,N"), std::string::npos) << lines[0];  // record 2 comes first

  // Bytes 2 and 3 alone do not make a lead block for the writer.
  batch[6] = 0x00;
  EXPECT_EQ(Lines(Nmea(batch)).size(), 2u * 4096u);
}

TEST(NmeaWriter, StopsAtRecordBoundaryWhenBufferIsShort) {
  const std::vector<uint8_t> two = test::Records({kWorkedExample, kWorkedExample});
  const std::string whole = Nmea(two);
  const size_t one = whole.size() / 2;
  std::vector<char> buf(one + 10, '#');
  const size_t n = WriteNmeaBatch(SbpRecordView::Over(two.data(), two.size()), buf.data(), one + 10);
  EXPECT_EQ(n, one);
  EXPECT_EQ(std::string(buf.data(), n), whole.substr(0, one));
}

TEST(PltWriter, WorkedExampleWithHeader) {
  uint32_t skipped = 99;
  EXPECT_EQ(Plt(test::Records({kWorkedExample}), true, &skipped),
            std::string(kPltHeader) + " 22.500000,120.250000, 1,     405,   40973.5242593, 05-Mar-2012, 12:34:56\r\n");
  EXPECT_EQ(skipped, 0u);
  EXPECT_EQ(kPltHeader.size(), 123u);
  // A later batch carries no header.
  EXPECT_EQ(Plt(test::Records({kWorkedExample}), false),
            " 22.500000,120.250000, 1,     405,   40973.5242593, 05-Mar-2012, 12:34:56\r\n");
}

TEST(PltWriter, SegmentFlagFeetAndSouthWest) {
  const std::string text = Plt(test::Records({RecordFields{.lat = -335000000, .lon = -702500000, .alt = -100, .flags = 0xF7},
                                              RecordFields{.alt = 0, .flags = 0x08}}),
                               false);
  const std::vector<std::string> lines = Lines(text);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].substr(0, 35), "-33.500000,-70.250000, 0,      -3, ");
  EXPECT_EQ(lines[1].substr(0, 35), "  0.000000,  0.000000, 1,       0, ");
}

// Centimetres to whole feet, rounded half away from zero above and below
// sea level alike.
TEST(PltWriter, AltitudeInFeet) {
  const std::pair<int32_t, const char*> cases[] = {
      {12345, "     405"},    // 405.02
      {-12345, "    -405"},
      {100, "       3"},      // 3.28
      {-100, "      -3"},
      {-150, "      -5"},     // -4.92
      {16, "       1"},       // 0.52
      {-16, "      -1"},
      {15, "       0"},       // 0.49
      {-15, "       0"},
      {1524, "      50"},     // 49.99999
      {-1524, "     -50"},
      {-30480, "   -1000"},   // -999.9997
  };
  for (auto [cm, feet] : cases) {
    const std::string line = Plt(test::Records({RecordFields{.alt = cm}}), false);
    EXPECT_EQ(line.substr(25, 8), feet) << cm << ": " << line;
  }
}

TEST(PltWriter, LeavesOutOnlyRecordsWithImpossibleTimes) {
  // The 100th valid record dated 2013-02-29 among good ones; second 61, day
  // 0 and a month field of 0 too. Each bad record alone is left out.
  std::vector<uint8_t> batch;
  for (int i = 0; i < 200; ++i) {
    RecordFields f{.utc = PackDateTime(13, 2, 28, 10, 0, i % 60), .lat = i * 10000};
    if (i == 99) f.utc = PackDateTime(13, 2, 29, 10, 0, 0);
    if (i == 120) f.utc = PackDateTime(13, 2, 28, 10, 0, 61);
    if (i == 150) f.utc = PackDateTime(13, 2, 0, 10, 0, 0);
    if (i == 160) f.utc = PackDateTime(0, 0, 1, 10, 0, 0);  // month field 0
    test::AddRecord(batch, f);
  }
  uint32_t skipped = 0;
  const std::vector<std::string> lines = Lines(Plt(batch, true, &skipped));
  EXPECT_EQ(skipped, 4u);
  ASSERT_EQ(lines.size(), 6u + 196u);
  EXPECT_EQ(lines[6 + 98].substr(0, 10), "  0.098000");  // record 98
  EXPECT_EQ(lines[6 + 99].substr(0, 10), "  0.100000");  // then record 100
  EXPECT_EQ(lines[6 + 119].substr(0, 10), "  0.121000");  // 121 follows 119
  EXPECT_EQ(lines.back().substr(0, 10), "  0.199000");
  // The NMEA file keeps every record, as decoded.
  EXPECT_EQ(Lines(Nmea(batch)).size(), 400u);
  EXPECT_NE(Nmea(batch).find(",290213,,*"), std::string::npos);
}

TEST(PltWriter, CalendarAndDateSerial) {
  EXPECT_TRUE(CalendarDateExists(2012, 2, 29));
  EXPECT_FALSE(CalendarDateExists(2013, 2, 29));
  EXPECT_FALSE(CalendarDateExists(2000 + 100, 2, 29));
  EXPECT_TRUE(CalendarDateExists(2000, 2, 29));
  EXPECT_FALSE(CalendarDateExists(2012, 4, 31));
  EXPECT_FALSE(CalendarDateExists(2012, 2, 30));
  EXPECT_NEAR(DateSerial(2012, 3, 5, 12, 34, 56), 40973.5242593, 1e-7);
  EXPECT_EQ(DateSerial(1899, 12, 30, 0, 0, 0), 0.0);
  EXPECT_EQ(DateSerial(2000, 1, 1, 0, 0, 0), 36526.0);
}

}  // namespace
}  // namespace kelvo
