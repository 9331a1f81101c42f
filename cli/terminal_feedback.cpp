#include "cli/terminal_feedback.h"

#include "cli/interrupt.h"
#include "cli/progress_text.h"
#include "cli/terminal_width.h"

#include <unistd.h>

#include <chrono>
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

// A transfer's per-block line, "(8192/96000)".
bool IsBlockLine(std::string_view line) {
  if (line.size() < 5 || line.front() != '(' || line.back() != ')') return false;
  bool slash = false;
  for (const char c : line.substr(1, line.size() - 2)) {
    if (c == '/' && !slash) {
      slash = true;
    } else if (c < '0' || c > '9') {
      return false;
    }
  }
  return slash;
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
  EndLive();
}

void TerminalFeedback::MemoLine(std::string_view line) {
  if (quiet) return;
  // On a terminal the live line tells how far a transfer is.
  if (progressBars && !showReceiveDump && IsBlockLine(line)) return;
  EndDumpLine();
  // The line scrolls above the live line of the phase under way.
  const bool live = shown_;
  HideLive();
  const std::string text = Lines(line);
  std::fwrite(text.data(), 1, text.size(), err_);
  std::fputc('\n', err_);
  std::fflush(err_);
  if (live) DrawLive();
}

// The transfer summaries of the port memo are told in memo lines too.
void TerminalFeedback::PortMemoLine(std::string_view) {}

void TerminalFeedback::ReceiveDump(std::string_view text) { ShowDump(text, true); }

void TerminalFeedback::ConsoleEcho(std::string_view text) { ShowDump(text, false); }

void TerminalFeedback::ShowDump(std::string_view text, bool keep) {
  if (!showReceiveDump) return;
  // The dump scrolls above the live line, as memo lines do.
  const bool live = shown_ && dumpTo_ == err_;
  if (live) HideLive();
  // The dump's pieces start a line ("\r\nA0 A2 ") and leave the last one
  // open: they become lines of their own, ended before anything else shows.
  const bool newLine = text.rfind("\r\n", 0) == 0;
  if (newLine) {
    text.remove_prefix(2);
    EndDumpLine();
  }
  std::string lines;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    lines += text[i] == '\r' ? '\n' : text[i];
  }
  if (keep && capture != nullptr) {
    // The kept text has the lines the dump shows.
    if (newLine && !capture->empty() && capture->back() != '\n') capture->push_back('\n');
    capture->append(lines);
  }
  if (!lines.empty()) {
    std::fwrite(lines.data(), 1, lines.size(), dumpTo_);
    std::fflush(dumpTo_);
    dumpOpen_ = lines.back() != '\n';
  }
  if (live) DrawLive();
}

void TerminalFeedback::Status(std::string_view text) {
  if (quiet) return;
  FinishProgress();
  std::fprintf(err_, "status: %.*s\n", static_cast<int>(text.size()), text.data());
}

void TerminalFeedback::Notice(std::string_view text, std::string_view) { Box(text); }

void TerminalFeedback::Box(std::string_view text) {
  lastBox = Lines(text);
  FinishProgress();
  const std::string lines = Lines(text);
  std::fwrite(lines.data(), 1, lines.size(), err_);
  std::fputc('\n', err_);
  std::fflush(err_);
}

bool TerminalFeedback::CanAnswerYes() const { return assumeYes || isatty(fileno(in_)) != 0; }

bool TerminalFeedback::Ask(std::string_view text, std::string_view) {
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

double TerminalFeedback::Now() const {
  if (clock_ != nullptr)
    return static_cast<double>(clock_->Counter()) / static_cast<double>(clock_->Frequency());
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void TerminalFeedback::BarMoved(const ProgressBar& gauge) {
  if (!progressBars || quiet) return;
  Watch& watch = WatchOf(gauge);
  if (gauge.Progress() <= 0) {
    // Set up or reset by its operation: a bar may start from here. The bar
    // of this gauge that ran ends.
    if (&gauge == gauge_) EndLive();
    watch = {true, Now()};
    return;
  }
  if (!watch.armed) return;
  // The same transfer also when its progress steps back (to the bytes
  // stored, after a time-out): the bar goes on from there.
  const bool same = (live_ == Live::Bar || live_ == Live::Wait) && &gauge == gauge_ && gauge.MaxValue() == max_;
  if (!same) {
    EndLive();
    live_ = gaugeCountsTime && gauge.Name() != firmwareBar.Name() ? Live::Wait : Live::Bar;
    gauge_ = &gauge;
    max_ = gauge.MaxValue();
    start_ = watch.zeroAt;
  }
  progress_ = gauge.Progress();
  DrawLive();
  // A transfer that is through leaves its final line at once.
  if (live_ == Live::Bar && progress_ >= max_) EndLive();
}

void TerminalFeedback::SetPhaseText(std::string_view text) {
  if (!progressBars || quiet) return;
  // While a transfer's bar moves, it says more than the phase does ("Sending 41 %").
  if (live_ == Live::Bar) return;
  if (text.empty()) {
    if (live_ == Live::Text) EndLive();
    return;
  }
  if (live_ != Live::Text) EndLive();
  live_ = Live::Text;
  text_ = std::string(text);
  DrawLive();
}

int TerminalFeedback::LineColumns() const {
  const int width = columns > 0 ? columns : TerminalColumns(err_);
  // The last column stays free: a line that fills it makes some terminals
  // wrap at once, and the next redraw would start on the line below.
  return width > 1 ? width - 1 : 0;
}

std::string TerminalFeedback::LiveText() const {
  switch (live_) {
    case Live::None:
      return {};
    case Live::Text:
      return FitColumns(text_, LineColumns());
    case Live::Wait:
      return FitColumns(WaitText(Now() - start_), LineColumns());
    case Live::Bar:
      break;
  }
  TransferState s;
  s.done = progress_;
  s.total = max_;
  s.seconds = Now() - start_;
  if (gauge_ != nullptr && gauge_->Name() == firmwareBar.Name())
    s.bytesPerUnit = max_ > 0 && firmwareBytes > 0 ? static_cast<double>(firmwareBytes) / max_ : 0;
  return LiveBarText(s, LineColumns());
}

void TerminalFeedback::EndLive() {
  if (shown_ && live_ == Live::Bar && progress_ > 0) {
    TransferState s;
    s.done = progress_;
    s.total = max_;
    s.seconds = Now() - start_;
    if (gauge_ != nullptr && gauge_->Name() == firmwareBar.Name())
      s.bytesPerUnit = max_ > 0 && firmwareBytes > 0 ? static_cast<double>(firmwareBytes) / max_ : 0;
    std::fprintf(err_, "\r%s\x1b[K\n", FinalBarText(s, LineColumns()).c_str());
    std::fflush(err_);
    shown_ = false;
  }
  HideLive();
  if (gauge_ != nullptr) WatchOf(*gauge_).armed = false;
  live_ = Live::None;
  gauge_ = nullptr;
  max_ = -1;
  progress_ = 0;
  text_.clear();
}

void TerminalFeedback::DrawLive() {
  EndDumpLine();
  // Back to the start of the line and the rest of it cleared: the line is
  // redrawn in place, never copied.
  std::fprintf(err_, "\r%s\x1b[K", LiveText().c_str());
  std::fflush(err_);
  shown_ = true;
}

void TerminalFeedback::HideLive() {
  if (!shown_) return;
  std::fputs("\r\x1b[K", err_);
  std::fflush(err_);
  shown_ = false;
}

}  // namespace kelvo::cli
