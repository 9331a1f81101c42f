#include "trackdata/text_format.h"

#include <cmath>
#include <cstdio>

namespace kelvo {

void TextOut::Padded(bool negative, const char* digits, size_t n, int width, bool zeroPad) {
  const size_t len = n + (negative ? 1 : 0);
  const size_t pad = width > 0 && static_cast<size_t>(width) > len ? width - len : 0;
  // Tested before the first byte is written, so a number that does not fit leaves no partial text.
  if (len + pad > room()) {
    ok_ = false;
    return;
  }
  if (!zeroPad) {
    std::memset(p_, ' ', pad);
    p_ += pad;
  }
  // The sign follows blanks but precedes zeros: -5 at width 4 is "  -5" or "-005".
  if (negative) *p_++ = '-';
  if (zeroPad) {
    std::memset(p_, '0', pad);
    p_ += pad;
  }
  std::memcpy(p_, digits, n);
  p_ += n;
}

namespace {

int DigitCount(unsigned long long value) {
  int n = 1;
  for (; value >= 10; value /= 10) ++n;
  return n;
}

}  // namespace

// The digits go straight into the buffer, back to front: a listing writes
// millions of short numbers, and a copy through a call per number would
// cost more than forming them.
void TextOut::Digits(bool negative, unsigned long long magnitude, int width, bool zeroPad) {
  const size_t n = static_cast<size_t>(DigitCount(magnitude));
  const size_t len = n + (negative ? 1 : 0);
  size_t pad = width > 0 && static_cast<size_t>(width) > len ? width - len : 0;
  if (len + pad > room()) {
    ok_ = false;
    return;
  }
  if (!zeroPad) {
    for (; pad > 0; --pad) *p_++ = ' ';
  }
  if (negative) *p_++ = '-';
  for (; pad > 0; --pad) *p_++ = '0';
  char* q = p_ + n;
  p_ = q;
  do {
    *--q = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
}

void TextOut::Unsigned(unsigned long long value, int width, bool zeroPad) { Digits(false, value, width, zeroPad); }

void TextOut::Int(long long value, int width, bool zeroPad) {
  const bool negative = value < 0;
  const unsigned long long magnitude =
      negative ? 0ull - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
  Digits(negative, magnitude, width, zeroPad);
}

void TextOut::Fixed(double value, int precision, int width, bool zeroPad) {
  static constexpr unsigned long long kPow10[] = {1ull,          10ull,          100ull,
                                                  1000ull,       10000ull,       100000ull,
                                                  1000000ull,    10000000ull,    100000000ull,
                                                  1000000000ull, 10000000000ull};
  // The fast path scales in extended precision and rounds; a value whose
  // scaled fraction lies too close to one half for that to be certain, or
  // one out of range, goes to printf itself.
  bool fast = std::isfinite(value) && precision >= 0 && precision <= 10;
  unsigned long long scaled = 0;
  if (fast) {
    // One rounding of relative size 2^-64 at most: below 1e12 the error
    // stays far inside the window around one half.
    const long double t = std::fabs(static_cast<long double>(value)) * kPow10[precision];
    // This bound also keeps the later cast to unsigned long long in range.
    fast = t < 1e12L;
  }
  if (fast) {
    const long double t = std::fabs(static_cast<long double>(value)) * kPow10[precision];
    const long double whole = std::floor(t);
    const long double frac = t - whole;
    // 0.125 at precision 2 scales to exactly 12.5, so snprintf decides the tie.
    if (std::fabs(frac - 0.5L) < 1e-6L) {
      fast = false;
    } else {
      scaled = static_cast<unsigned long long>(whole) + (frac > 0.5L ? 1 : 0);
    }
  }
  if (!fast) {
    char fmt[16];
    char tmp[400];
    // Builds the format itself: width 7 and precision 4 with zeroPad give "%07.4f".
    std::snprintf(fmt, sizeof fmt, zeroPad ? "%%0%d.%df" : "%%%d.%df", width, precision);
    const int n = std::snprintf(tmp, sizeof tmp, fmt, value);
    // A length of sizeof tmp or more means the text was cut, so none of it is appended.
    if (n < 0 || static_cast<size_t>(n) >= sizeof tmp) {
      ok_ = false;
      return;
    }
    Str(std::string_view(tmp, static_cast<size_t>(n)));
    return;
  }
  char tmp[40];
  char* q = tmp + sizeof tmp;
  unsigned long long intPart = scaled / kPow10[precision];
  unsigned long long fracPart = scaled % kPow10[precision];
  // Counting digits rather than stopping at zero keeps leading zeros: 5.0123 at precision 4 leaves
  // 123, written as 0123.
  for (int i = 0; i < precision; ++i) {
    *--q = static_cast<char>('0' + fracPart % 10);
    fracPart /= 10;
  }
  if (precision > 0) *--q = '.';
  do {
    *--q = static_cast<char>('0' + intPart % 10);
    intPart /= 10;
  } while (intPart != 0);
  // The sign is taken from value because scaled has none: -0.001 at precision 2 gives "-0.00", as
  // printf does.
  Padded(std::signbit(value), q, static_cast<size_t>(tmp + sizeof tmp - q), width, zeroPad);
}

void TextOut::Hex2(unsigned value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  // The 2 in %02X is a minimum width, so 0x1FF needs three digits.
  if (value > 0xFF) {
    char tmp[16];
    const int n = std::snprintf(tmp, sizeof tmp, "%02X", value);
    Str(std::string_view(tmp, static_cast<size_t>(n)));
    return;
  }
  Char(kDigits[(value >> 4) & 0xF]);
  Char(kDigits[value & 0xF]);
}

}  // namespace kelvo
