/*
 * Decodes a TZif file into a ZoneRules and finds the offset in force at a UTC time. ReadTzif moves
 * one Reader cursor forward: the first header's block is only measured and skipped, and the second
 * is decoded. Single reads do not check the end, so a Has call must cover them beforehand.
 */
#include "localtime/tzif.h"

#include <algorithm>

namespace kelvo::localtime {

namespace {

struct Reader {
  const unsigned char* at;
  const unsigned char* end;

  bool Has(std::size_t n) const { return static_cast<std::size_t>(end - at) >= n; }
  // Big-endian, and moves the cursor: bytes 00 00 01 00 give 256.
  std::uint64_t Big(int n) {
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | *at++;
    return v;
  }
};

struct Counts {
  std::uint32_t isut, isstd, leap, time, type, chars;
};

std::optional<Counts> ReadHeader(Reader& r) {
  if (!r.Has(44) || r.at[0] != 'T' || r.at[1] != 'Z' || r.at[2] != 'i' || r.at[3] != 'f') {
    return std::nullopt;
  }
  r.at += 20;
  Counts c;
  c.isut = static_cast<std::uint32_t>(r.Big(4));
  c.isstd = static_cast<std::uint32_t>(r.Big(4));
  c.leap = static_cast<std::uint32_t>(r.Big(4));
  c.time = static_cast<std::uint32_t>(r.Big(4));
  c.type = static_cast<std::uint32_t>(r.Big(4));
  c.chars = static_cast<std::uint32_t>(r.Big(4));
  return c;
}

std::size_t BlockSize(const Counts& c, std::size_t time_size) {
  // With 2 times, 2 types, 8 chars, no other entries and 8-byte times: 16 + 2 + 12 + 8 = 38 bytes.
  return std::size_t{c.time} * time_size + c.time + std::size_t{c.type} * 6 + c.chars +
         std::size_t{c.leap} * (time_size + 4) + c.isstd + c.isut;
}

}  // namespace

const ZoneOffset& ZoneRules::At(std::int64_t utc) const {
  // A time equal to a transition already gets the new offset: with transitions 100 and 200, utc
  // 100 uses kinds[0], while 99 uses the first offset.
  auto after = std::upper_bound(transitions.begin(), transitions.end(), utc);
  if (after == transitions.begin()) return offsets.front();
  return offsets[kinds[static_cast<std::size_t>(after - transitions.begin()) - 1]];
}

std::optional<ZoneRules> ReadTzif(const unsigned char* bytes, std::size_t size) {
  Reader r{bytes, bytes + size};
  auto v1 = ReadHeader(r);
  if (!v1 || bytes[4] < '2') return std::nullopt;  // a version 1 file has no 64-bit times
  if (!r.Has(BlockSize(*v1, 4))) return std::nullopt;
  r.at += BlockSize(*v1, 4);
  auto c = ReadHeader(r);
  // At falls back on the first offset, so at least one type must exist.
  if (!c || c->type == 0 || !r.Has(BlockSize(*c, 8))) return std::nullopt;

  ZoneRules rules;
  for (std::uint32_t i = 0; i < c->time; ++i) {
    rules.transitions.push_back(static_cast<std::int64_t>(r.Big(8)));
  }
  for (std::uint32_t i = 0; i < c->time; ++i) {
    std::uint8_t kind = *r.at++;
    // Keeps At's index inside offsets.
    if (kind >= c->type) return std::nullopt;
    rules.kinds.push_back(kind);
  }
  std::vector<std::uint8_t> name_at;
  for (std::uint32_t i = 0; i < c->type; ++i) {
    ZoneOffset o;
    // The 32-bit step keeps the sign: FFFFF1F0 becomes -3600.
    o.utc_offset = static_cast<std::int32_t>(static_cast<std::uint32_t>(r.Big(4)));
    o.dst = *r.at++ != 0;
    name_at.push_back(*r.at++);
    rules.offsets.push_back(o);
  }
  const unsigned char* chars = r.at;
  for (std::uint32_t i = 0; i < c->type; ++i) {
    std::size_t from = name_at[i];
    if (from >= c->chars) return std::nullopt;
    std::size_t to = from;
    while (to < c->chars && chars[to] != 0) ++to;
    rules.offsets[i].abbreviation.assign(reinterpret_cast<const char*>(chars) + from, to - from);
  }
  r.at += c->chars + std::size_t{c->leap} * 12 + c->isstd + c->isut;
  // The binary search in At needs ascending times.
  if (!std::is_sorted(rules.transitions.begin(), rules.transitions.end())) return std::nullopt;
  if (r.Has(1) && *r.at == '\n') {
    const unsigned char* end = std::find(r.at + 1, r.end, '\n');
    rules.footer.assign(reinterpret_cast<const char*>(r.at) + 1, reinterpret_cast<const char*>(end));
  }
  return rules;
}

}  // namespace kelvo::localtime
