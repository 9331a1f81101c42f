// The track-memory image export: four quarters, GGA and RMC per point.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/resource.h>  // the file-size limit of the full-disk test
#endif

#include <csignal>

#include "recorded_feedback.h"
#include "track_fixtures.h"
#include "trackdata/trk_rmc.h"

namespace kelvo {
namespace {

struct TrkPoint {
  uint32_t utc = PackDateTime(12, 3, 5, 12, 34, 56);
  int32_t lat = 225000000;
  int32_t lon = 1202500000;
  uint16_t altPlus1000 = 1000;
  uint8_t course = 0;
  uint8_t speedKmh = 0;
};

void PutPoint(std::vector<uint8_t>& image, size_t at, const TrkPoint& p) {
  test::PutLe(image, at, p.utc, 4);
  test::PutLe(image, at + 4, static_cast<uint32_t>(p.lat), 4);
  test::PutLe(image, at + 8, static_cast<uint32_t>(p.lon), 4);
  test::PutLe(image, at + 12, p.altPlus1000, 2);
  image[at + 14] = p.course;
  image[at + 15] = p.speedKmh;
}

std::string QuarterText(const std::vector<uint8_t>& quarter, uint32_t limit = kTrkQuarterRecordLimit) {
  std::vector<char> buf(kTrkQuarterTextBytes);
  return std::string(buf.data(), WriteTrkQuarterNmea(quarter.data(), limit, buf.data(), buf.size()));
}

TEST(TrkQuarterNmea, SentencesOfOnePoint) {
  std::vector<uint8_t> q(kTrkQuarterBytes, 0x00);
  PutPoint(q, 0, TrkPoint{.altPlus1000 = 1000, .course = 255, .speedKmh = 100});
  EXPECT_EQ(QuarterText(q),
            "$GPGGA,123456,2230.0000,N,12015.0000,E,1,04,,0.0,M,,,,*38\r\n"
            "$GPRMC,123456.000,A,2230.0000,N,12015.0000,E,54.00,255.00,050312,,*36\r\n");
}

TEST(TrkQuarterNmea, FieldCases) {
  struct Case {
    TrkPoint point;
    std::string gga, rmc;  // fragments
  };
  const Case cases[] = {
      {{.altPlus1000 = 0}, ",-1000.0,M,", ",0.00,0.00,"},
      {{.lat = -335000000, .lon = -702500000, .altPlus1000 = 65535, .course = 7, .speedKmh = 1},
       "3330.0000,S,07015.0000,W,1,04,,64535.0,M", "3330.0000,S,07015.0000,W,0.54,7.00,"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> q(kTrkQuarterBytes, 0xFF);
    PutPoint(q, 0, c.point);
    const std::string text = QuarterText(q);
    const size_t rmc = text.find("$GPRMC");
    ASSERT_NE(rmc, std::string::npos);
    EXPECT_NE(text.substr(0, rmc).find(c.gga), std::string::npos) << text;
    EXPECT_NE(text.substr(rmc).find(c.rmc), std::string::npos) << text;
  }
}

TEST(TrkQuarterNmea, EndMarksAndLimit) {
  // Three records then a record whose first four bytes are zero: six
  // sentences, GGA and RMC alternating.
  std::vector<uint8_t> q(kTrkQuarterBytes, 0x00);
  for (int i = 0; i < 3; ++i) PutPoint(q, i * 16, TrkPoint{});
  PutPoint(q, 4 * 16, TrkPoint{});  // after the end mark: never read
  std::string text = QuarterText(q);
  std::vector<std::string> kinds;
  for (size_t at = 0; (at = text.find('$', at)) != std::string::npos; ++at) kinds.push_back(text.substr(at, 6));
  EXPECT_EQ(kinds, (std::vector<std::string>{"$GPGGA", "$GPRMC", "$GPGGA", "$GPRMC", "$GPGGA", "$GPRMC"}));

  // All 0xFF (erased) gives nothing.
  std::vector<uint8_t> erased(kTrkQuarterBytes, 0xFF);
  EXPECT_EQ(QuarterText(erased), "");

  // 1000 records and no end mark: 2000 sentences; the last 384 bytes of the
  // quarter are not read even when they hold a point.
  std::vector<uint8_t> full(kTrkQuarterBytes, 0x00);
  for (int i = 0; i < 1024; ++i) PutPoint(full, i * 16, TrkPoint{.lat = i * 1000});
  text = QuarterText(full);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2000);
}

class TrkExport : public ::testing::Test {
 protected:
  test::ScratchDir dir{"kelvo-trk"};
  RecordedFeedback form;
  // The export of the image here, its box shown; true when it was done.
  bool Export(std::vector<std::string>* written = nullptr) {
    return form.Present(ExportCurrentTrkImageToRmc(written)).ok();
  }
};

TEST_F(TrkExport, WritesFourQuarterFilesFromAnyCaseOfTheName) {
  std::vector<uint8_t> image(kTrkImageBytes, 0xFF);
  PutPoint(image, 0, TrkPoint{});
  PutPoint(image, 2 * kTrkQuarterBytes, TrkPoint{.lat = -1});
  PutPoint(image, 2 * kTrkQuarterBytes + 16, TrkPoint{.lat = -2});
  test::WriteBytes("DRIMO_trk_64kb.BIN", image);
  std::vector<std::string> written;
  ASSERT_TRUE(Export(&written));
  EXPECT_EQ(written, (std::vector<std::string>{"TRK_0_RMC.TXT", "TRK_1_RMC.TXT", "TRK_2_RMC.TXT", "TRK_3_RMC.TXT"}));
  EXPECT_EQ(form.boxes, (std::vector<std::string>{"TRK To RMC conversion complete!"}));
  auto lines = [](const std::string& name) {
    const std::string t = test::ReadFileBytes(name);
    return std::count(t.begin(), t.end(), '\n');
  };
  EXPECT_EQ(lines("TRK_0_RMC.TXT"), 2);
  EXPECT_EQ(lines("TRK_1_RMC.TXT"), 0);
  EXPECT_EQ(lines("TRK_2_RMC.TXT"), 4);
  EXPECT_EQ(lines("TRK_3_RMC.TXT"), 0);
  EXPECT_TRUE(test::Exists("TRK_3_RMC.TXT"));
  std::vector<uint8_t> q(image.begin(), image.begin() + kTrkQuarterBytes);
  EXPECT_EQ(test::ReadFileBytes("TRK_0_RMC.TXT"), QuarterText(q));
}

TEST_F(TrkExport, RefusesMissingOrWrongSizedImages) {
  EXPECT_FALSE(Export());
  EXPECT_EQ(form.boxes.back(), "import trk file(64K bin) failed!");
  test::WriteBytes("Drimo_TRK_64KB.bin", {});
  EXPECT_FALSE(Export());
  EXPECT_EQ(form.boxes.back(), "import trk file(64K bin) failed!");
  for (size_t size : {65535u, 65537u}) {
    test::WriteBytes("Drimo_TRK_64KB.bin", std::vector<uint8_t>(size, 0xFF));
    EXPECT_FALSE(Export());
    EXPECT_EQ(form.boxes.back(), "Import trk file(64K bin) file size error!");
  }
  EXPECT_FALSE(test::Exists("TRK_0_RMC.TXT"));
}

// Windows has no device on which every write fails: there only the cases of
// a file that cannot be created run.
#ifdef _WIN32
constexpr bool kHaveFullDevice = false;
#else
constexpr bool kHaveFullDevice = true;
#endif

// A quarter file that cannot be created (a folder in its place) or written
// (it leads to /dev/full, where every write fails) is a failure the box
// names; the other quarters are still written.
TEST_F(TrkExport, AQuarterFileThatCannotBeWrittenIsAFailure) {
  if (kHaveFullDevice) {
    ASSERT_TRUE(test::Exists("/dev/full"));
  }
  struct Case {
    std::vector<int> folders, full;  // quarters blocked either way
    const char* box;
  };
  const Case cases[] = {
      {{1}, {}, "TRK To RMC conversion failed: cannot write TRK_1_RMC.TXT!"},
      {{}, {2}, "TRK To RMC conversion failed: cannot write TRK_2_RMC.TXT!"},
      {{0}, {3}, "TRK To RMC conversion failed: cannot write TRK_0_RMC.TXT, TRK_3_RMC.TXT!"},
  };
  std::vector<uint8_t> image(kTrkImageBytes, 0x00);
  for (int q = 0; q < 4; ++q) PutPoint(image, q * kTrkQuarterBytes, TrkPoint{});
  test::WriteBytes("Drimo_TRK_64KB.bin", image);
  std::vector<uint8_t> quarter(image.begin(), image.begin() + kTrkQuarterBytes);
  const std::string text = QuarterText(quarter);
  for (const Case& c : cases) {
    if (!c.full.empty() && !kHaveFullDevice) continue;
    SCOPED_TRACE(c.box);
    std::vector<bool> blocked(4, false);
    for (int q = 0; q < 4; ++q) std::filesystem::remove_all("TRK_" + std::to_string(q) + "_RMC.TXT");
    for (int q : c.folders) {
      std::filesystem::create_directory("TRK_" + std::to_string(q) + "_RMC.TXT");
      blocked[q] = true;
    }
    for (int q : c.full) {
      std::filesystem::create_symlink("/dev/full", "TRK_" + std::to_string(q) + "_RMC.TXT");
      blocked[q] = true;
    }
    form.boxes.clear();
    std::vector<std::string> written;
    EXPECT_FALSE(Export(&written));
    EXPECT_EQ(form.boxes, (std::vector<std::string>{c.box}));
    std::vector<std::string> unblocked;
    for (int q = 0; q < 4; ++q) {
      if (!blocked[q]) {
        EXPECT_EQ(test::ReadFileBytes("TRK_" + std::to_string(q) + "_RMC.TXT"), text) << q;
        unblocked.push_back("TRK_" + std::to_string(q) + "_RMC.TXT");
      }
    }
    EXPECT_EQ(written, unblocked);  // the files that failed are not among them
  }
}

#ifndef _WIN32  // a file-size limit needs setrlimit
// A disk that fills up while a quarter file is written leaves the older file
// of that name as it was, and no temporary file behind.
TEST_F(TrkExport, AFullDiskKeepsTheOlderQuarterFile) {
  std::vector<uint8_t> image(kTrkImageBytes, 0xFF);
  PutPoint(image, 0, TrkPoint{});
  test::WriteBytes("Drimo_TRK_64KB.bin", image);
  test::WriteText("TRK_0_RMC.TXT", "older");
  struct rlimit saved {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  struct rlimit limited = saved;
  limited.rlim_cur = 100;  // less than the two sentences of the point
  void (*previous)(int) = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  const bool done = Export();
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);
  EXPECT_FALSE(done);
  EXPECT_EQ(form.boxes.back(), "TRK To RMC conversion failed: cannot write TRK_0_RMC.TXT!");
  EXPECT_EQ(test::ReadFileBytes("TRK_0_RMC.TXT"), "older");
  EXPECT_FALSE(test::Exists("TRK_0_RMC.TXT.part"));
}
#endif

}  // namespace
}  // namespace kelvo
