#include "trackdata/text_format.h"

#include <cmath>
#include <cstdio>

namespace kelvo {

void TextOut::Padded(bool negative, const char* digits, size_t n, int width, bool zeroPad) {
  const size_t len = n + (negative ? 1 : 0);
  const size_t pad = width > 0 && static_cast<size_t>(width) > len ? width - len : 0;
  if (len + pad > room()) {
    ok_ = false;
    return;
  }
  if (!zeroPad) {
    std::memset(p_, ' ', pad);
    p_ += pad;
  }
  if (negative) *p_++ = '-';
  if (zeroPad) {
    std::memset(p_, '0', pad);
    p_ += pad;
  }
  std::memcpy(p_, digits, n);
  p_ += n;
}

namespace {

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

int DigitCount(unsigned long long value) {
  int n = 1;
  for (; value >= 100; value /= 100) n += 2;
  return value >= 10 ? n + 1 : n;
}

}  // namespace

// A listing writes millions of short numbers: the digits go straight into
// the buffer, two at a time, back to front (a copy through a temporary or a
// call per number would cost more than forming them).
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
  while (magnitude >= 100) {
    const unsigned pair = static_cast<unsigned>(magnitude % 100);
    magnitude /= 100;
    q -= 2;
    q[0] = kDigitPairs[2 * pair];
    q[1] = kDigitPairs[2 * pair + 1];
  }
  if (magnitude >= 10) {
    q[-2] = kDigitPairs[2 * magnitude];
    q[-1] = kDigitPairs[2 * magnitude + 1];
  } else {
    q[-1] = static_cast<char>('0' + magnitude);
  }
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
  // The fast paths scale and round; a value whose scaled fraction lies too
  // close to one half for that to be certain, or one out of range, goes to
  // printf itself. Scaled below 2^32, one double product is off by at most
  // 2^-21, well inside the window around one half, and taking off its whole
  // part is exact: no extended precision is needed there (the common case:
  // degrees, minutes, speeds).
  bool fast = std::isfinite(value) && precision >= 0 && precision <= 10;
  unsigned long long scaled = 0;
  bool scaledDone = false;
  if (fast) {
    const double t = std::fabs(value) * static_cast<double>(kPow10[precision]);
    if (t < 4294967296.0) {
      const auto whole = static_cast<unsigned long long>(t);
      const double frac = t - static_cast<double>(whole);
      if (std::fabs(frac - 0.5) < 1e-6) {
        fast = false;
      } else {
        scaled = whole + (frac > 0.5 ? 1 : 0);
        scaledDone = true;
      }
    }
  }
  if (fast && !scaledDone) {
    // One rounding of relative size 2^-64 at most: below 1e12 the error
    // stays far inside the window around one half.
    const long double t = std::fabs(static_cast<long double>(value)) * kPow10[precision];
    fast = t < 1e12L;
  }
  if (fast && !scaledDone) {
    const long double t = std::fabs(static_cast<long double>(value)) * kPow10[precision];
    const long double whole = std::floor(t);
    const long double frac = t - whole;
    if (std::fabs(frac - 0.5L) < 1e-6L) {
      fast = false;
    } else {
      scaled = static_cast<unsigned long long>(whole) + (frac > 0.5L ? 1 : 0);
    }
  }
  if (!fast) {
    char fmt[16];
    char tmp[400];
    std::snprintf(fmt, sizeof fmt, zeroPad ? "%%0%d.%df" : "%%%d.%df", width, precision);
    const int n = std::snprintf(tmp, sizeof tmp, fmt, value);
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
  for (int i = 0; i < precision; ++i) {
    *--q = static_cast<char>('0' + fracPart % 10);
    fracPart /= 10;
  }
  if (precision > 0) *--q = '.';
  do {
    *--q = static_cast<char>('0' + intPart % 10);
    intPart /= 10;
  } while (intPart != 0);
  Padded(std::signbit(value), q, static_cast<size_t>(tmp + sizeof tmp - q), width, zeroPad);
}

void TextOut::Hex2(unsigned value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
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
