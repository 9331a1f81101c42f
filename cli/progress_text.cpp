/*
 * Formats transfer and wait progress as single lines of text; nothing here prints or keeps state
 * between calls. The live and final lines share one path: the byte counts and rate are built into
 * a tail, then Fitted sizes the bar around that tail and cuts whatever still does not fit. Widths
 * are counted in UTF-8 characters rather than bytes, because the ellipsis takes several bytes but
 * one column.
 */
#include "cli/progress_text.h"

#include <cstdio>

namespace kelvo::cli {
namespace {

constexpr int kBarWidth = 30;
// Narrower than this, the bar no longer shows how far it is.
constexpr int kLeastBarWidth = 10;
// Shorter than this, a rate is more noise than measure.
constexpr double kLeastSeconds = 0.1;

int Percent(const TransferState& s) {
  // An unknown or empty total reads as 0%, which also avoids dividing by zero.
  if (s.total <= 0) return 0;
  // Integer division rounds down, so 9599 of 9600 shows 99% and 100% appears only once `done`
  // reaches `total`.
  return static_cast<int>(s.done * 100 / s.total);
}

std::string Bar(const TransferState& s, int width = kBarWidth) {
  std::string bar(static_cast<size_t>(Percent(s) * width / 100), '#');
  // Pads the marks with dots, and also cuts them to the width should `done` exceed `total`.
  bar.resize(static_cast<size_t>(width), '.');
  char text[64];
  std::snprintf(text, sizeof text, "[%s] %3d%%", bar.c_str(), Percent(s));
  return text;
}

std::string Bytes(const TransferState& s) {
  if (s.bytesPerUnit <= 0) return {};
  char text[64];
  std::snprintf(text, sizeof text, " %lld/%lld bytes", static_cast<long long>(s.done * s.bytesPerUnit),
                static_cast<long long>(s.total * s.bytesPerUnit));
  return text;
}

// Bytes per second; 0 when not known yet.
double Rate(const TransferState& s) {
  if (s.seconds < kLeastSeconds || s.done <= 0 || s.bytesPerUnit <= 0) return 0;
  return static_cast<double>(s.done) * s.bytesPerUnit / s.seconds;
}

std::string RateText(double bytesPerSecond) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f KB/s", bytesPerSecond / 1024.0);
  return text;
}

// The bar and what follows it, at most `columns` wide (0: no limit).
std::string Fitted(const TransferState& s, const std::string& tail, int columns) {
  int width = kBarWidth;
  if (columns > 0) {
    // A bar of width 0 measures the brackets and percentage alone. With a 36-column tail, rest is
    // 7 + 36 = 43, so 60 columns leave a bar of 17; 50 would leave 7, so the bar stays at 10 and
    // FitColumns cuts the end.
    const int rest = TextColumns(Bar(s, 0)) + TextColumns(tail);
    if (rest + width > columns) width = columns - rest > kLeastBarWidth ? columns - rest : kLeastBarWidth;
  }
  return FitColumns(Bar(s, width) + tail, columns);
}

}  // namespace

std::string LiveBarText(const TransferState& s, int columns) {
  std::string tail = Bytes(s);
  const double rate = Rate(s);
  if (rate > 0) {
    // The rate is in bytes per second, so the remaining units are converted to bytes first.
    const double left = static_cast<double>(s.total - s.done) * s.bytesPerUnit / rate;
    char text[32];
    std::snprintf(text, sizeof text, ", %.0f s left", left);
    tail += ", " + RateText(rate) + text;
  }
  return Fitted(s, tail, columns);
}

std::string FinalBarText(const TransferState& s, int columns) {
  char secs[32];
  std::snprintf(secs, sizeof secs, " in %.1f s", s.seconds);
  std::string tail = Bytes(s) + secs;
  if (const double rate = Rate(s); rate > 0) tail += ", " + RateText(rate);
  return Fitted(s, tail, columns);
}

int TextColumns(std::string_view text) {
  int columns = 0;
  // UTF-8 continuation bytes (10xxxxxx) add nothing, so each character counts once, by its first
  // byte.
  for (const char c : text) columns += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return columns;
}

std::string FitColumns(std::string_view text, int columns) {
  if (columns <= 0 || TextColumns(text) <= columns) return std::string(text);
  // Up to the character that leaves one column for the ellipsis.
  std::string cut;
  int shown = 0;
  for (const char c : text) {
    const bool starts = (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    // Stops only at a character's first byte, so a multi-byte character is never split.
    if (starts && shown == columns - 1) break;
    shown += starts;
    cut += c;
  }
  return cut + "…";
}

std::string WaitText(double seconds) {
  char text[64];
  std::snprintf(text, sizeof text, "Waiting for the device… %.0f s", seconds);
  return text;
}

}  // namespace kelvo::cli
