#include "localtime/local_time.h"

#include <cmath>
#include <cstring>
#include <map>
#include <mutex>

#include "localtime/tzif.h"
#include "localtime/zone_data.h"

namespace kelvo::localtime {

namespace {

const ZoneFile* FindZoneFile(const std::string& name) {
  for (std::size_t i = 0; i < kZoneFileCount; ++i) {
    if (name == kZoneFiles[i].name) return &kZoneFiles[i];
  }
  for (std::size_t i = 0; i < kZoneLinkCount; ++i) {
    if (name == kZoneLinks[i].alias) return FindZoneFile(kZoneLinks[i].target);
  }
  return nullptr;
}

// Each zone's file is read once, when first asked for.
const ZoneRules* RulesOf(const ZoneFile& file) {
  static std::mutex mutex;
  static std::map<const ZoneFile*, std::optional<ZoneRules>> read;
  std::lock_guard<std::mutex> lock(mutex);
  auto it = read.find(&file);
  if (it == read.end()) it = read.emplace(&file, ReadTzif(file.bytes, file.size)).first;
  return it->second ? &*it->second : nullptr;
}

CivilTime Civil(std::int64_t local_seconds) {
  using namespace std::chrono;
  sys_seconds t{seconds{local_seconds}};
  sys_days day = floor<days>(t);
  year_month_day ymd{day};
  hh_mm_ss<seconds> hms{t - day};
  CivilTime c;
  c.year = static_cast<int>(ymd.year());
  c.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
  c.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
  c.hour = static_cast<int>(hms.hours().count());
  c.minute = static_cast<int>(hms.minutes().count());
  c.second = static_cast<int>(hms.seconds().count());
  c.weekday = static_cast<int>(weekday{day}.c_encoding());
  return c;
}

// Great-circle distance on a sphere of the Earth's mean radius.
double DistanceKm(double lat1, double lon1, double lat2, double lon2) {
  constexpr double kRad = 3.14159265358979323846 / 180.0;
  double dlat = (lat2 - lat1) * kRad;
  double dlon = (lon2 - lon1) * kRad;
  double a = std::sin(dlat / 2) * std::sin(dlat / 2) +
             std::cos(lat1 * kRad) * std::cos(lat2 * kRad) * std::sin(dlon / 2) * std::sin(dlon / 2);
  return 2 * 6371.0 * std::asin(std::sqrt(std::min(1.0, a)));
}

}  // namespace

std::optional<PlaceZone> ZoneAt(double lat, double lon) {
  if (!(lat >= -90 && lat <= 90 && lon >= -180 && lon <= 180)) return std::nullopt;
  const Town* nearest = nullptr;
  double best = 0;
  for (std::size_t i = 0; i < kTownCount; ++i) {
    double d = DistanceKm(lat, lon, kTowns[i].lat, kTowns[i].lon);
    if (!nearest || d < best) {
      nearest = &kTowns[i];
      best = d;
    }
  }
  if (!nearest || best > kNoZoneBeyondKm) return std::nullopt;
  return PlaceZone{nearest->zone, best};
}

std::optional<LocalTime> LocalTimeIn(const std::string& zone, std::time_t utc) {
  const ZoneFile* file = FindZoneFile(zone);
  if (!file) return std::nullopt;
  const ZoneRules* rules = RulesOf(*file);
  if (!rules) return std::nullopt;
  const ZoneOffset& o = rules->At(static_cast<std::int64_t>(utc));
  LocalTime t;
  t.zone = zone;
  t.utc_offset = std::chrono::seconds{o.utc_offset};
  t.dst = o.dst;
  t.abbreviation = o.abbreviation;
  t.local = Civil(static_cast<std::int64_t>(utc) + o.utc_offset);
  return t;
}

std::optional<LocalTime> LocalTimeAt(double lat, double lon, std::time_t utc) {
  auto place = ZoneAt(lat, lon);
  if (!place) return std::nullopt;
  return LocalTimeIn(place->zone, utc);
}

std::optional<LocalTime> LocalTimeFor(const ZoneChoice& choice, double lat, double lon,
                                      std::time_t utc) {
  if (choice.kind == ZoneChoice::Kind::kFixed) return LocalTimeIn(choice.fixed_zone, utc);
  return LocalTimeAt(lat, lon, utc);
}

const char* TzdataVersion() { return kTzdataVersion; }

}  // namespace kelvo::localtime
