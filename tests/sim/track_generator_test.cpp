// The simulator's generated track: valid records, the same for the same seed.
#include <gtest/gtest.h>

#include "sim/track_generator.h"

namespace kelvo::sim {
namespace {

TEST(TrackGeneratorTest, RecordsAreValidAndRepeatable) {
  const auto a = GenerateTrack(500, 3);
  ASSERT_EQ(a.size(), 500u * 32);
  EXPECT_EQ(a, GenerateTrack(500, 3));
  EXPECT_NE(a, GenerateTrack(500, 4));
  EXPECT_EQ(a[30] & 0x08, 0x08);  // the first point starts a segment
  for (size_t i = 0; i < 500; ++i) {
    const uint8_t* r = a.data() + i * 32;
    const uint32_t utc = r[4] | r[5] << 8 | r[6] << 16 | static_cast<uint32_t>(r[7]) << 24;
    EXPECT_LT(utc & 63, 60u);
    EXPECT_LT((utc >> 6) & 63, 60u);
    EXPECT_LT((utc >> 12) & 31, 24u);
    const int32_t lat = static_cast<int32_t>(r[12] | r[13] << 8 | r[14] << 16 | static_cast<uint32_t>(r[15]) << 24);
    EXPECT_GT(lat, 470000000);
    EXPECT_LT(lat, 480000000);
  }
  EXPECT_EQ(PackDateTime(2001, 1, 5, 7, 8, 9), (13u << 22) | (5u << 17) | (7u << 12) | (8u << 6) | 9u);
}

}  // namespace
}  // namespace kelvo::sim
