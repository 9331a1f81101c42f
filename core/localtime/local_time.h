#pragma once

#include <chrono>
#include <ctime>
#include <optional>
#include <string>

// Local time: the zone of a place, and a UTC time in a zone's own time by
// the zone's rules for that date (daylight saving included). The data are
// built into the program (zone_data.h), so this works alike everywhere and
// offline.
namespace kelvo::localtime {

struct CivilTime {
  int year = 0, month = 0, day = 0;     // month 1-12, day 1-31
  int hour = 0, minute = 0, second = 0;
  int weekday = 0;                      // 0 Sunday .. 6 Saturday
};

struct LocalTime {
  std::string zone;                     // "Europe/Zurich"
  std::chrono::seconds utc_offset{0};   // east of UTC
  bool dst = false;
  std::string abbreviation;             // "CEST"
  CivilTime local;
};

// The zone of the nearest town farther than this is none: the place is at
// sea, or in a wilderness too far from any town to say.
inline constexpr double kNoZoneBeyondKm = 250.0;

// The zone a place is in (an IANA name), and how far the town it was taken
// from is; nothing at sea or farther than kNoZoneBeyondKm from any town.
struct PlaceZone {
  std::string zone;
  double town_km = 0;
};
std::optional<PlaceZone> ZoneAt(double lat, double lon);

// The UTC time in the zone of that name (a zone or one of its other names,
// "Asia/Calcutta"; the link's own name is kept); nothing for a name tzdata
// does not know.
std::optional<LocalTime> LocalTimeIn(const std::string& zone, std::time_t utc);

// The UTC time in the zone of the place; nothing where ZoneAt finds none.
std::optional<LocalTime> LocalTimeAt(double lat, double lon, std::time_t utc);

// Which zone dates a trip: the place where it started, or one fixed IANA
// zone the user chose.
struct ZoneChoice {
  enum class Kind { kPlace, kFixed } kind = Kind::kPlace;
  std::string fixed_zone;
};
std::optional<LocalTime> LocalTimeFor(const ZoneChoice& choice, double lat, double lon,
                                      std::time_t utc);

// The tzdata release the built-in rules come from ("2025b").
const char* TzdataVersion();

}  // namespace kelvo::localtime
