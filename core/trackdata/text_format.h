// A bounded text appender with printf-exact number formatting, fast enough
// to write a full log's NMEA and PLT text in a blink. Every routine produces
// the same characters as the printf conversion named beside it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace kelvo {

class TextOut {
 public:
  TextOut(char* buffer, size_t capacity) : begin_(buffer), p_(buffer), end_(buffer + capacity) {}

  size_t size() const { return static_cast<size_t>(p_ - begin_); }
  char* begin() const { return begin_; }
  char* cursor() const { return p_; }
  size_t room() const { return static_cast<size_t>(end_ - p_); }
  // False once anything did not fit; what did not fit was dropped.
  bool ok() const { return ok_; }

  void Char(char c) {
    if (p_ < end_) {
      *p_++ = c;
    } else {
      ok_ = false;
    }
  }
  void Str(std::string_view s) {
    if (s.size() <= room()) {
      std::memcpy(p_, s.data(), s.size());
      p_ += s.size();
    } else {
      ok_ = false;
    }
  }
  // "%0<width>d" for width >= 1 ("%d" is width 1), "%<width>d" with blank
  // padding when zeroPad is false.
  void Int(long long value, int width = 1, bool zeroPad = true);
  void Unsigned(unsigned long long value, int width = 1, bool zeroPad = true);
  // "%<width>.<precision>f", "%0<width>.<precision>f" when zeroPad.
  void Fixed(double value, int precision, int width = 0, bool zeroPad = false);
  // "%02X".
  void Hex2(unsigned value);

  // Back to an earlier size (drops a sentence that did not fit).
  void Rewind(size_t size) {
    p_ = begin_ + size;
    ok_ = true;
  }

 private:
  void Padded(bool negative, const char* digits, size_t n, int width, bool zeroPad);
  void Digits(bool negative, unsigned long long magnitude, int width, bool zeroPad);

  char* begin_;
  char* p_;
  char* end_;
  bool ok_ = true;
};

}  // namespace kelvo
