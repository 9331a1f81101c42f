#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A zone's rules as tzdata compiles them (the TZif format, version 2 and
// later: its 64-bit part).
namespace kelvo::localtime {

struct ZoneOffset {
  std::int32_t utc_offset = 0;  // seconds east of UTC
  bool dst = false;
  std::string abbreviation;     // "CEST"
};

struct ZoneRules {
  std::vector<std::int64_t> transitions;   // UTC seconds, ascending
  std::vector<std::uint8_t> kinds;         // the offset each transition starts
  std::vector<ZoneOffset> offsets;
  std::string footer;                      // POSIX TZ string for after the last transition

  // The offset in force at the UTC time.
  const ZoneOffset& At(std::int64_t utc) const;
};

// Reads a TZif file; nothing when it is not one or is cut short.
std::optional<ZoneRules> ReadTzif(const unsigned char* bytes, std::size_t size);

}  // namespace kelvo::localtime
