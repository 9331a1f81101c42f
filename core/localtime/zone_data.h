#pragma once

#include <cstddef>

// The time-zone data built into the program (made at build time from
// Debian's tzdata and GeoNames' towns, cmake/KelvoZoneData.cmake).
namespace kelvo::localtime {

// A zone of tzdata and its compiled rules, a TZif file.
struct ZoneFile {
  const char* name;
  const unsigned char* bytes;
  std::size_t size;
};

// Another name of a zone (tzdata's backward links: "Asia/Calcutta" is
// "Asia/Kolkata").
struct ZoneLink {
  const char* alias;
  const char* target;
};

// A town of 15,000 people or more, and its zone.
struct Town {
  float lat;
  float lon;
  const char* zone;
};

extern const char kTzdataVersion[];
extern const ZoneFile kZoneFiles[];
extern const std::size_t kZoneFileCount;
extern const ZoneLink kZoneLinks[];
extern const std::size_t kZoneLinkCount;
extern const Town kTowns[];
extern const std::size_t kTownCount;

}  // namespace kelvo::localtime
