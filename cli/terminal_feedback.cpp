#include "cli/terminal_feedback.h"

#include "cli/interrupt.h"

#include <unistd.h>

#include <string>

namespace kelvo::cli {

namespace {

// The text with its line ends as a terminal and a pipe want them: a CR LF
// pair or a lone carriage return (a box text such as "...successfully.\r
// Unplug...") is one line feed, and the line ends that close the text are
// left to the caller.
std::string Lines(std::string_view text) {
  std::string lines;
  lines.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      lines += '\n';
    } else {
      lines += text[i];
    }
  }
  while (!lines.empty() && lines.back() == '\n') lines.pop_back();
  return lines;
}

}  // namespace

TerminalFeedback::TerminalFeedback(FILE* err, FILE* in) : err_(err), dumpTo_(err), in_(in) {
  progressBars = isatty(fileno(err)) != 0;
}

void TerminalFeedback::DumpTo(FILE* to) {
  EndDumpLine();
  dumpTo_ = to;
}

void TerminalFeedback::EndDumpLine() {
  if (!dumpOpen_) return;
  std::fputc('\n', dumpTo_);
  std::fflush(dumpTo_);
  dumpOpen_ = false;
}

void TerminalFeedback::FinishProgress() {
  EndDumpLine();
  barGauge_ = nullptr;
  barText_.clear();
  barProgress_ = 0;
  if (!barShown_) return;
  std::fputc('\n', err_);
  std::fflush(err_);
  barShown_ = false;
}

void TerminalFeedback::MemoLine(std::string_view line) {
  if (quiet) return;
  EndDumpLine();
  // The line scrolls above the bar of the phase under way.
  const bool bar = barShown_;
  HideBar();
  const std::string text = Lines(line);
  std::fwrite(text.data(), 1, text.size(), err_);
  std::fputc('\n', err_);
  std::fflush(err_);
  if (bar) DrawBar();
}

// The transfer summaries of the port memo are told in memo lines too.
void TerminalFeedback::PortMemoLine(std::string_view) {}

void TerminalFeedback::ReceiveDump(std::string_view text) {
  if (!showReceiveDump) return;
  if (!dumpOpen_) FinishProgress();
  // The dump's pieces start a line ("\r\nA0 A2 ") and leave the last one
  // open: they become lines of their own, ended before anything else shows.
  if (text.rfind("\r\n", 0) == 0) {
    text.remove_prefix(2);
    EndDumpLine();
  }
  if (text.empty()) return;
  std::string lines;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    lines += text[i] == '\r' ? '\n' : text[i];
  }
  if (capture != nullptr) capture->append(lines);
  std::fwrite(lines.data(), 1, lines.size(), dumpTo_);
  std::fflush(dumpTo_);
  dumpOpen_ = lines.back() != '\n';
}

void TerminalFeedback::SetStatusText(std::string_view text) {
  if (quiet) return;
  FinishProgress();
  std::fprintf(err_, "status: %.*s\n", static_cast<int>(text.size()), text.data());
}

void TerminalFeedback::MessageBox(std::string_view text, std::string_view) {
  lastBox = Lines(text);
  FinishProgress();
  const std::string lines = Lines(text);
  std::fwrite(lines.data(), 1, lines.size(), err_);
  std::fputc('\n', err_);
  std::fflush(err_);
}

bool TerminalFeedback::CanAnswerYes() const { return assumeYes || isatty(fileno(in_)) != 0; }

bool TerminalFeedback::AskYesNo(std::string_view text, std::string_view) {
  FinishProgress();
  const std::string shown = Lines(text);
  std::fwrite(shown.data(), 1, shown.size(), err_);
  if (Interrupted()) {
    // The run is winding down: nothing new is started.
    std::fputs(" [y/N] no (interrupted)\n", err_);
    return false;
  }
  if (assumeYes) {
    std::fputs(" [y/N] yes (--yes)\n", err_);
    return true;
  }
  if (isatty(fileno(in_)) == 0) {
    std::fputs(" [y/N] no (standard input is not a terminal; --yes answers Yes)\n", err_);
    return false;
  }
  std::fputs(" [y/N] ", err_);
  std::fflush(err_);
  char buf[64];
  if (std::fgets(buf, sizeof buf, in_) == nullptr) return false;
  return buf[0] == 'y' || buf[0] == 'Y';
}

void TerminalFeedback::GaugeChanged(const Gauge& gauge) {
  if (!progressBars || quiet) return;
  const auto now = std::chrono::steady_clock::now();
  // A new phase: another gauge, another total, or a gauge started over. The
  // last phase's bar stays as one line above the new one.
  if (&gauge != barGauge_ || gauge.MaxValue() != barMax_ || gauge.Progress() < barProgress_) {
    FinishProgress();
    barStart_ = now;
    barGauge_ = &gauge;
    barMax_ = gauge.MaxValue();
  }
  barProgress_ = gauge.Progress();
  const int width = 30;
  const int filled = gauge.Percent() * width / 100;
  const double secs = std::chrono::duration<double>(now - barStart_).count();
  std::string bar(static_cast<size_t>(filled), '#');
  bar.resize(width, '.');
  char text[160];
  if (gauge.Name() == firmwareGauge.Name() || gaugeCountsTime) {
    // The firmware gauge and a wait's gauge count percent, not bytes.
    std::snprintf(text, sizeof text, "[%s] %3d%% %.0fs", bar.c_str(), gauge.Percent(), secs);
  } else {
    const double rate = secs > 0.05 ? gauge.Progress() / secs : 0.0;
    const double left = rate > 0 ? (gauge.MaxValue() - gauge.Progress()) / rate : 0.0;
    std::snprintf(text, sizeof text, "[%s] %3d%% %d/%d bytes %.1f KB/s %.0fs left", bar.c_str(),
                  gauge.Percent(), gauge.Progress(), gauge.MaxValue(), rate / 1024.0, left);
  }
  barText_ = text;
  DrawBar();
}

void TerminalFeedback::SetPhaseText(std::string_view text) {
  if (!progressBars || quiet) return;
  // While a gauge moves, its bar says more than the phase does.
  if (barGauge_ != nullptr) return;
  barText_ = std::string(text);
  if (barText_.empty()) {
    HideBar();
    return;
  }
  DrawBar();
}

void TerminalFeedback::DrawBar() {
  EndDumpLine();
  // Back to the start of the line and the rest of it cleared: the bar is
  // redrawn in place, never copied.
  std::fprintf(err_, "\r%s\x1b[K", barText_.c_str());
  std::fflush(err_);
  barShown_ = true;
}

void TerminalFeedback::HideBar() {
  if (!barShown_) return;
  std::fputs("\r\x1b[K", err_);
  std::fflush(err_);
  barShown_ = false;
}

}  // namespace kelvo::cli
