// The golden fixture converted by the native NMEA and PLT writers, byte for
// byte as its texts were formed independently.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "fake_platform.h"
#include "recorded_feedback.h"
#include "track_fixtures.h"
#include "trackdata/conversion.h"

namespace kelvo {
namespace {

const std::string kData = KELVO_TEST_DATA;

class NoPrograms : public ProgramRunner {
 public:
  ProgramOutcome Run(const std::string&, const std::vector<std::string>& args, int, MessagePump&,
                     const std::atomic<bool>&) override {
    test::WriteText(args.back(), "");
    return {ProgramOutcome::Status::Exited, 0, {}};
  }
};

class NoDesktop : public DesktopOpener {
 public:
  bool OpenUrl(const std::string&) override { return false; }
  bool OpenFile(const std::string&) override { return false; }
};

// The fixture holds a lead block, the worked example, southern and western
// points, msec 1250, second 61, day 0, 29 February 2013 and minutes that
// round to 60. Its NMEA and PLT texts were formed independently
// (tests/data/make_sbp_fixture.py).
TEST(GoldenFixture, NmeaAndPltByteForByte) {
  test::ScratchDir dir;
  RecordedFeedback form;
  NoPrograms programs;
  NoDesktop desktop;
  test::CountingPump pump;
  TrackConverter converter(form, programs, desktop, pump);
  ASSERT_EQ(converter.ConvertSbpFile(kData + "/fixture.sbp", "fixture"), 0);
  EXPECT_EQ(converter.totals.total, 8u);
  EXPECT_EQ(test::ReadFileBytes("fixture.NMEA"), test::ReadFileBytes(kData + "/fixture.NMEA"));
  EXPECT_EQ(test::ReadFileBytes("fixture.plt"), test::ReadFileBytes(kData + "/fixture.plt"));
}

}  // namespace
}  // namespace kelvo
