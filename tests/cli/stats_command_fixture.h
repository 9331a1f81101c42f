// Two small logs in a scratch folder, a ride and a log without a fix, for the
// commands that read logs without a device, and `kelvo` run on them.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli_capture.h"
#include "track_fixtures.h"

namespace kelvo::cli {

using kelvo::test::RecordFields;

using kelvo::test::Captured;

inline Captured Kelvo(const std::vector<std::string>& args) { return kelvo::test::RunCaptured(args); }

inline RecordFields Fix(unsigned second, int32_t lon, int32_t altCm, uint16_t sog, uint8_t bpm) {
  RecordFields f;
  f.utc = PackDateTime(24, 5, 29, 10, 0, second);
  f.lat = 450000000;  // 45 N
  f.lon = lon;
  f.alt = altCm;
  f.sog = sog;
  f.bpm = bpm;
  return f;
}

class StatsCommand : public testing::Test {
 protected:
  void SetUp() override {
    // Three fixes 10 s apart, 100 m each at 45 N (0.00127 degree of
    // longitude is 99.86 m there), and a jump of a degree in between.
    kelvo::test::WriteBytes(scratch_ / "ride.sbp",
                            kelvo::test::Records({Fix(0, 70000000, 20000, 1000, 0),
                                                  Fix(10, 70012700, 21000, 1000, 130),
                                                  Fix(11, 80000000, 21000, 1000, 130),
                                                  Fix(20, 70025400, 20500, 1000, 150)}));
    RecordFields noFix = Fix(0, 70000000, 0, 0, 0);
    noFix.svidCount = 0;
    kelvo::test::WriteBytes(scratch_ / "indoor.sbp", kelvo::test::Records({noFix, noFix}));
  }
  kelvo::test::ScratchDir scratch_{"kelvo-stats"};
};

}  // namespace kelvo::cli
