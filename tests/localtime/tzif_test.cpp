// The TZif reader: a real zone's file read; a file cut short anywhere, one
// that is not TZif, version 1 only, or with a transition naming an offset
// it lacks, refused.
#include "localtime/tzif.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "localtime/zone_data.h"

namespace kelvo::localtime {
namespace {

std::vector<unsigned char> ZoneBytes(const char* name) {
  for (std::size_t i = 0; i < kZoneFileCount; ++i) {
    if (std::strcmp(kZoneFiles[i].name, name) == 0) {
      return {kZoneFiles[i].bytes, kZoneFiles[i].bytes + kZoneFiles[i].size};
    }
  }
  ADD_FAILURE() << name << " is not built in";
  return {};
}

TEST(TzifTest, ReadsAZoneAndItsFooter) {
  auto bytes = ZoneBytes("Europe/Zurich");
  auto rules = ReadTzif(bytes.data(), bytes.size());
  ASSERT_TRUE(rules);
  EXPECT_EQ(rules->footer, "CET-1CEST,M3.5.0,M10.5.0/3");
  EXPECT_EQ(rules->transitions.size(), rules->kinds.size());
  EXPECT_EQ(rules->At(1721044800).abbreviation, "CEST");
  EXPECT_EQ(rules->At(1705320000).abbreviation, "CET");
}

TEST(TzifTest, RefusesBrokenFiles) {
  auto good = ZoneBytes("Europe/Zurich");
  ASSERT_GT(good.size(), 100u);
  // Cut anywhere before the 64-bit part's end (the footer may go).
  for (std::size_t cut : {std::size_t{0}, std::size_t{3}, std::size_t{43}, std::size_t{44},
                          good.size() / 3, good.size() / 2, good.size() - 40}) {
    SCOPED_TRACE(cut);
    EXPECT_FALSE(ReadTzif(good.data(), cut).has_value());
  }

  auto not_tzif = good;
  not_tzif[0] = 'X';
  EXPECT_FALSE(ReadTzif(not_tzif.data(), not_tzif.size()));

  auto version1 = good;
  version1[4] = 0;
  EXPECT_FALSE(ReadTzif(version1.data(), version1.size()));
}

// A small file made by hand: no 32-bit data, two offsets, two transitions,
// the second naming an offset index (7) that is not there.
TEST(TzifTest, RefusesATransitionToAMissingOffset) {
  auto be32 = [](std::vector<unsigned char>& v, std::uint32_t x) {
    for (int s = 24; s >= 0; s -= 8) v.push_back(static_cast<unsigned char>(x >> s));
  };
  auto make = [&](unsigned char second_kind) {
    std::vector<unsigned char> f;
    auto header = [&](std::uint32_t times, std::uint32_t types, std::uint32_t chars) {
      const char magic[] = "TZif2";
      f.insert(f.end(), magic, magic + 5);
      f.insert(f.end(), 15, 0);
      for (std::uint32_t n : {0u, 0u, 0u, times, types, chars}) be32(f, n);
    };
    header(0, 1, 4);  // the 32-bit part: one offset, no transitions
    be32(f, 0); f.push_back(0); f.push_back(0);
    f.insert(f.end(), {'U', 'T', 'C', 0});
    header(2, 2, 8);
    for (std::int64_t t : {std::int64_t{100}, std::int64_t{200}}) {
      be32(f, static_cast<std::uint32_t>(t >> 32));
      be32(f, static_cast<std::uint32_t>(t));
    }
    f.push_back(1); f.push_back(second_kind);
    be32(f, 0); f.push_back(0); f.push_back(0);
    be32(f, 3600); f.push_back(1); f.push_back(4);
    f.insert(f.end(), {'U', 'T', 'C', 0, 'U', 'T', 'D', 0});
    return f;
  };
  auto good = make(0);
  auto rules = ReadTzif(good.data(), good.size());
  ASSERT_TRUE(rules);
  EXPECT_EQ(rules->At(99).abbreviation, "UTC");
  EXPECT_EQ(rules->At(100).utc_offset, 3600);
  EXPECT_EQ(rules->At(150).abbreviation, "UTD");
  EXPECT_EQ(rules->At(200).abbreviation, "UTC");
  auto bad = make(7);
  EXPECT_FALSE(ReadTzif(bad.data(), bad.size()));
}

}  // namespace
}  // namespace kelvo::localtime
