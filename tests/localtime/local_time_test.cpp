// Local time: a zone's rules for a date (daylight saving, its change to the
// second, the time before a zone's first rule, the southern summer), the
// zone of a place (either side of a border, at sea), the fixed zone a user
// chooses, and the built-in data hanging together.
#include "localtime/local_time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "localtime/zone_data.h"

namespace kelvo::localtime {
namespace {

struct InZoneCase {
  const char* label;
  const char* zone;
  std::time_t utc;
  int offset_minutes;
  bool dst;
  const char* abbreviation;
  CivilTime local;
};

TEST(LocalTimeTest, ZoneRulesForTheDate) {
  const InZoneCase cases[] = {
      {"Zurich winter", "Europe/Zurich", 1705320000, 60, false, "CET", {2024, 1, 15, 13, 0, 0, 1}},
      {"Zurich summer", "Europe/Zurich", 1721044800, 120, true, "CEST", {2024, 7, 15, 14, 0, 0, 1}},
      // 2024-03-31 01:00 UTC: 01:59:59 CET, then straight to 03:00 CEST.
      {"the last second of winter time", "Europe/Zurich", 1711846799, 60, false, "CET", {2024, 3, 31, 1, 59, 59, 0}},
      {"the first second of summer time", "Europe/Zurich", 1711846800, 120, true, "CEST", {2024, 3, 31, 3, 0, 0, 0}},
      // 1 January 1850, before Zurich's first rule: its local mean time.
      {"before the zone's first rule", "Europe/Zurich", -3786825600, 34, false, "LMT", {1850, 1, 1, 0, 34, 8, 2}},
      {"southern summer", "Australia/Sydney", 1705320000, 660, true, "AEDT", {2024, 1, 15, 23, 0, 0, 1}},
      {"west of UTC, a day earlier", "America/New_York", 1705320000 - 15 * 3600, -300, false, "EST", {2024, 1, 14, 16, 0, 0, 0}},
      {"a half-hour zone by its old name", "Asia/Calcutta", 1705320000, 330, false, "IST", {2024, 1, 15, 17, 30, 0, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto t = LocalTimeIn(c.zone, c.utc);
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(t->zone, c.zone);
    EXPECT_EQ(t->utc_offset.count() / 60, c.offset_minutes);
    EXPECT_EQ(t->dst, c.dst);
    EXPECT_EQ(t->abbreviation, c.abbreviation);
    EXPECT_EQ(t->local.year, c.local.year);
    EXPECT_EQ(t->local.month, c.local.month);
    EXPECT_EQ(t->local.day, c.local.day);
    EXPECT_EQ(t->local.hour, c.local.hour);
    EXPECT_EQ(t->local.minute, c.local.minute);
    EXPECT_EQ(t->local.second, c.local.second);
    EXPECT_EQ(t->local.weekday, c.local.weekday);
  }
  EXPECT_FALSE(LocalTimeIn("Mars/Olympus_Mons", 1705320000).has_value());
  EXPECT_FALSE(LocalTimeIn("", 1705320000).has_value());
}

// A trip from Raxaul (India, UTC+5:30) over the border to Birganj (Nepal,
// UTC+5:45), 4 km away: each end dated in its own country's time.
TEST(LocalTimeTest, PlacesEitherSideOfABorder) {
  const std::time_t noon = 1721044800;  // 2024-07-15 12:00 UTC
  auto raxaul = LocalTimeAt(26.9832, 84.8511, noon);
  auto birganj = LocalTimeAt(27.0104, 84.8774, noon);
  ASSERT_TRUE(raxaul && birganj);
  EXPECT_EQ(raxaul->zone, "Asia/Kolkata");
  EXPECT_EQ(birganj->zone, "Asia/Kathmandu");
  EXPECT_EQ(raxaul->local.hour * 60 + raxaul->local.minute, 17 * 60 + 30);
  EXPECT_EQ(birganj->local.hour * 60 + birganj->local.minute, 17 * 60 + 45);

  auto zurich = ZoneAt(47.3769, 8.5417);
  ASSERT_TRUE(zurich);
  EXPECT_EQ(zurich->zone, "Europe/Zurich");
  EXPECT_LT(zurich->town_km, 5.0);
  auto summer = LocalTimeAt(47.3769, 8.5417, noon);
  ASSERT_TRUE(summer);
  EXPECT_EQ(summer->local.hour, 14);
}

TEST(LocalTimeTest, NoZoneAtSeaOrOffTheGlobe) {
  const struct {
    const char* label;
    double lat, lon;
  } cases[] = {
      {"mid-Atlantic", 30.0, -40.0},
      {"the Pacific south of Tahiti", -40.0, -150.0},
      {"latitude past the pole", 91.0, 0.0},
      {"longitude past the date line", 0.0, 181.0},
      {"not a number", std::nan(""), 8.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_FALSE(ZoneAt(c.lat, c.lon).has_value());
    EXPECT_FALSE(LocalTimeAt(c.lat, c.lon, 1721044800).has_value());
  }
  // Off a coast, within reach of its towns: the coast's zone.
  auto off_nice = ZoneAt(43.6, 7.35);
  ASSERT_TRUE(off_nice);
  EXPECT_EQ(off_nice->zone, "Europe/Paris");
}

TEST(LocalTimeTest, AFixedZoneDatesEveryPlace) {
  const std::time_t noon = 1721044800;
  ZoneChoice fixed{ZoneChoice::Kind::kFixed, "America/New_York"};
  for (auto [lat, lon] : {std::pair{47.3769, 8.5417}, std::pair{30.0, -40.0}}) {
    auto t = LocalTimeFor(fixed, lat, lon, noon);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->zone, "America/New_York");
    EXPECT_EQ(t->local.hour, 8);  // EDT
  }
  auto by_place = LocalTimeFor(ZoneChoice{}, 47.3769, 8.5417, noon);
  ASSERT_TRUE(by_place);
  EXPECT_EQ(by_place->zone, "Europe/Zurich");
  EXPECT_FALSE(LocalTimeFor(ZoneChoice{ZoneChoice::Kind::kFixed, "Nowhere/Else"}, 47.3769, 8.5417, noon));
}

// Every town's zone is one tzdata knows, and every zone's rules read.
TEST(LocalTimeTest, TheBuiltInDataHangTogether) {
  EXPECT_GT(kTownCount, 20000u);
  EXPECT_GT(kZoneFileCount, 300u);
  std::set<std::string> unknown;
  for (std::size_t i = 0; i < kTownCount; ++i) {
    if (!LocalTimeIn(kTowns[i].zone, 0)) unknown.insert(kTowns[i].zone);
  }
  EXPECT_TRUE(unknown.empty()) << *unknown.begin();
  std::size_t unread = 0;
  for (std::size_t i = 0; i < kZoneFileCount; ++i) {
    if (!LocalTimeIn(kZoneFiles[i].name, 0)) ++unread;
  }
  EXPECT_EQ(unread, 0u);
  EXPECT_STRNE(TzdataVersion(), "");
}

}  // namespace
}  // namespace kelvo::localtime
