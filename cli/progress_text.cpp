/*
 * Formats the state of a transfer as a bar with percent, byte counts, rate and either the time
 * left or the time taken. The live and the final line share the same helpers, which leave out what
 * cannot be told yet, such as a rate before enough time has passed.
 */
#include "cli/progress_text.h"

#include <cstdio>

namespace kelvo::cli {
namespace {

constexpr int kBarWidth = 30;
// Shorter than this, a rate is more noise than measure.
constexpr double kLeastSeconds = 0.1;

int Percent(const TransferState& s) {
  if (s.total <= 0) return 0;
  // The division rounds down, so 9599 of 9600 is still 99 and 100 appears only once done reaches
  // total.
  return static_cast<int>(s.done * 100 / s.total);
}

std::string Bar(const TransferState& s) {
  // 41 percent gives 41 * 30 / 100 = 12 marks, and the resize fills the other 18 places with dots.
  std::string bar(static_cast<size_t>(Percent(s) * kBarWidth / 100), '#');
  bar.resize(kBarWidth, '.');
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

}  // namespace

std::string LiveBarText(const TransferState& s) {
  std::string text = Bar(s) + Bytes(s);
  const double rate = Rate(s);
  if (rate > 0) {
    // Assumes the average rate so far holds: 5664 bytes left at 8000 bytes per second are 0.7 s,
    // shown as 1. The test above also rules out a division by zero.
    const double left = static_cast<double>(s.total - s.done) * s.bytesPerUnit / rate;
    char tail[32];
    std::snprintf(tail, sizeof tail, ", %.0f s left", left);
    text += ", " + RateText(rate) + tail;
  }
  return text;
}

std::string FinalBarText(const TransferState& s) {
  char secs[32];
  std::snprintf(secs, sizeof secs, " in %.1f s", s.seconds);
  std::string text = Bar(s) + Bytes(s) + secs;
  if (const double rate = Rate(s); rate > 0) text += ", " + RateText(rate);
  return text;
}

std::string WaitText(double seconds) {
  char text[64];
  std::snprintf(text, sizeof text, "Waiting for the device… %.0f s", seconds);
  return text;
}

}  // namespace kelvo::cli
