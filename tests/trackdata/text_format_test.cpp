// The text of numbers as printf would write them, into a buffer of fixed size.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include "trackdata/sbp_record.h"
#include "trackdata/text_format.h"

namespace kelvo {
namespace {

// The fast number formatting must give printf's characters for every value.
TEST(TextOut, MatchesPrintfForFixedAndIntegers) {
  std::mt19937_64 rng(20240611);
  std::uniform_int_distribution<int32_t> raw(INT32_MIN, INT32_MAX);
  std::uniform_real_distribution<double> serial(0, 80000);
  struct Format {
    int precision, width;
    bool zero;
  };
  const Format formats[] = {{4, 7, true}, {2, 0, false}, {6, 10, false}, {7, 15, false}};
  char mine[512], theirs[512], fmt[32];
  auto check = [&](double v, const Format& f) {
    TextOut out(mine, sizeof mine);
    out.Fixed(v, f.precision, f.width, f.zero);
    std::snprintf(fmt, sizeof fmt, f.zero ? "%%0%d.%df" : "%%%d.%df", f.width, f.precision);
    std::snprintf(theirs, sizeof theirs, fmt, v);
    ASSERT_EQ(std::string(mine, out.size()), theirs) << fmt << " of " << v;
  };
  for (int i = 0; i < 200000; ++i) {
    const double deg = RawToDegrees(raw(rng));
    check(deg, formats[2]);
    check(std::fabs(deg - static_cast<int>(deg)) * 60.0, formats[0]);
    check(static_cast<double>((i % 65536) * 36) * KnotFactor, formats[1]);
    check(serial(rng), formats[3]);
  }
  // Exact halves (printf rounds them to even), negative zero and rounding up.
  for (double v : {0.125, 0.375, 2.5, -0.0, -0.0000004, 9.999999, 0.005, 1e300}) {
    for (const Format& f : formats) check(v, f);
  }
  const long long ints[] = {0, 7, -7, 123456789, -2147483648LL};
  for (long long v : ints) {
    for (int width : {1, 2, 8}) {
      for (bool zero : {true, false}) {
        TextOut out(mine, sizeof mine);
        out.Int(v, width, zero);
        std::snprintf(fmt, sizeof fmt, zero ? "%%0%dlld" : "%%%dlld", width);
        std::snprintf(theirs, sizeof theirs, fmt, v);
        EXPECT_EQ(std::string(mine, out.size()), theirs) << fmt << " of " << v;
      }
    }
  }
}

TEST(TextOut, StopsAtCapacity) {
  char buf[8];
  TextOut out(buf, 5);
  out.Str("1234");
  out.Fixed(3.25, 2);
  EXPECT_FALSE(out.ok());
  EXPECT_EQ(out.size(), 4u);
}

}  // namespace
}  // namespace kelvo
