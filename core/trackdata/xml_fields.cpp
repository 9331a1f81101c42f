/*
 * Writes single values as XML text, appending each to the caller's TextOut and keeping no state
 * between calls. Numbers are split into sign, whole part and zero-padded fraction with integer
 * arithmetic, so no digit is lost to floating-point rounding. The two predicates stand apart: the
 * writers do not call them, so a caller must ask them before writing a time or position that may
 * be bad.
 */
#include "trackdata/xml_fields.h"

#include "trackdata/track_writers.h"

namespace kelvo {

namespace {

// Length of the UTF-8 sequence that starts text[i], or 0 when the bytes
// there are no well-formed sequence (overlong forms and surrogates included).
size_t Utf8SequenceLength(std::string_view text, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char b = byte(i);
  size_t n;
  // These bounds hold for the second byte only. After E0 it starts at A0, which rejects the
  // overlong E0 80 80; after ED it stops at 9F, which rejects surrogates; after F4 it stops at 8F,
  // which keeps the value within U+10FFFF.
  unsigned char lo = 0x80, hi = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) {
    n = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    n = 3;
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    n = 4;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  // Must come before the reads below, which would otherwise run past the end of a cut-off
  // sequence.
  if (i + n > text.size()) return 0;
  if (byte(i + 1) < lo || byte(i + 1) > hi) return 0;
  for (size_t k = 2; k < n; ++k)
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
  // U+FFFE and U+FFFF are not XML characters either.
  if (n == 3 && b == 0xEF && byte(i + 1) == 0xBF && byte(i + 2) >= 0xBE) return 0;
  return n;
}

}  // namespace

void PutXmlText(TextOut& out, std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const char c = text[i];
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x80) {
      switch (c) {
        case '&': out.Str("&amp;"); break;
        case '<': out.Str("&lt;"); break;
        case '>': out.Str("&gt;"); break;
        case '"': out.Str("&quot;"); break;
        case '\'': out.Str("&apos;"); break;
        default:
          if (u >= 0x20 || c == '\t' || c == '\n' || c == '\r') out.Char(c);
      }
      ++i;
      continue;
    }
    const size_t n = Utf8SequenceLength(text, i);
    if (n == 0) {
      out.Str("\xEF\xBF\xBD");
      // Only one byte is skipped, so a valid character right after a broken lead byte survives: E2
      // followed by "(" gives U+FFFD and then "(".
      ++i;
    } else {
      out.Str(text.substr(i, n));
      i += n;
    }
  }
}

void PutDegrees(TextOut& out, int32_t raw) {
  // Widened first, because negating the lowest int32_t would overflow. The sign is written apart
  // since the whole part may be 0: -5 gives -0.0000005.
  const long long v = raw;
  const unsigned long long magnitude = static_cast<unsigned long long>(v < 0 ? -v : v);
  if (v < 0) out.Char('-');
  out.Unsigned(magnitude / 10000000u);
  out.Char('.');
  out.Unsigned(magnitude % 10000000u, 7);
}

void PutHundredths(TextOut& out, long long hundredths) {
  // Negation is done in unsigned arithmetic, which stays defined for the lowest long long.
  const unsigned long long magnitude =
      hundredths < 0 ? 0ull - static_cast<unsigned long long>(hundredths) : static_cast<unsigned long long>(hundredths);
  if (hundredths < 0) out.Char('-');
  out.Unsigned(magnitude / 100u);
  out.Char('.');
  out.Unsigned(magnitude % 100u, 2);
}

bool IsRealPointTime(const DecodedTime& decoded) {
  const PointTime& t = decoded.time;
  return decoded.code == kTimeValid && CalendarDateExists(2000u + t.yearOffset, t.month, t.day);
}

void PutIsoTime(TextOut& out, const PointTime& t, uint16_t msec) {
  out.Unsigned(2000u + t.yearOffset, 4);
  out.Char('-');
  out.Unsigned(t.month, 2);
  out.Char('-');
  out.Unsigned(t.day, 2);
  out.Char('T');
  out.Unsigned(t.hour, 2);
  out.Char(':');
  out.Unsigned(t.minute, 2);
  out.Char(':');
  out.Unsigned(t.second, 2);
  if (const unsigned fraction = SecondFraction(msec); fraction != 0) {
    out.Char('.');
    out.Unsigned(fraction, 3);
  }
  out.Char('Z');
}

bool IsOnTheGlobe(int32_t lat, int32_t lon) {
  return lat >= -kRawDegrees180 / 2 && lat <= kRawDegrees180 / 2 && lon >= -kRawDegrees180 && lon <= kRawDegrees180;
}

}  // namespace kelvo
