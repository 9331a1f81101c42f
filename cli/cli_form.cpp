/*
 * Shows a run's output on a console while the calls to MemoryForm keep their own handling of the
 * same text. Memo text and dumps go to one stream; status, messages, questions and the progress
 * bar go to the other. The bar is redrawn in place on an unfinished line, so whatever prints text
 * calls FinishProgress first. Quiet silences memo lines, status and the bar, but not message boxes
 * or questions.
 */
#include "cli/cli_form.h"

#include "cli/interrupt.h"

#include <unistd.h>

#include <string>

namespace kelvo::cli {

namespace {

// The text with every CR LF and lone CR as LF and no line break at its end.
std::string Lines(std::string_view text) {
  // "a\r\nb\rc\r\n" becomes "a\nb\nc": the pair counts as one break, and callers add the final
  // newline themselves.
  std::string lines;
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

CliForm::CliForm(FILE* memo, FILE* err, FILE* in) : memo_(memo), err_(err), in_(in) {
  progressBars = isatty(fileno(err)) != 0;
}

// Ends the bar's line so that the next text does not land on it; without a bar nothing is written,
// so repeated calls add no blank lines.
void CliForm::FinishProgress() {
  if (!barShown_) return;
  std::fputc('\n', err_);
  barShown_ = false;
}

void CliForm::MemoLine(std::string_view line) {
  MemoryForm::MemoLine(line);
  if (quiet) return;
  FinishProgress();
  const std::string text = Lines(line);
  std::fwrite(text.data(), 1, text.size(), memo_);
  std::fputc('\n', memo_);
  std::fflush(memo_);
}

void CliForm::AppendLine(std::string_view memo, std::string_view line) {
  MemoryForm::AppendLine(memo, line);
}

void CliForm::MemoBinInsert(std::string_view text) {
  if (!showReceiveDump) return;
  FinishProgress();
  std::fwrite(text.data(), 1, text.size(), memo_);
  std::fflush(memo_);
}

void CliForm::SetStatusText(std::string_view text) {
  MemoryForm::SetStatusText(text);
  if (quiet) return;
  FinishProgress();
  std::fprintf(err_, "status: %.*s\n", static_cast<int>(text.size()), text.data());
}

void CliForm::MessageBox(std::string_view text, std::string_view caption) {
  MemoryForm::MessageBox(text, caption);
  FinishProgress();
  const std::string lines = Lines(text);
  std::fwrite(lines.data(), 1, lines.size(), err_);
  std::fputc('\n', err_);
  std::fflush(err_);
}

// The order decides: an interrupt outranks --yes, which outranks queued answers, and only then is
// a terminal asked. End of input counts as No.
bool CliForm::AskYesNo(std::string_view text, std::string_view caption) {
  questions.emplace_back(text);
  FinishProgress();
  std::fwrite(text.data(), 1, text.size(), err_);
  if (Interrupted()) {
    // The run is winding down: nothing new is started.
    std::fputs(" [y/N] no (interrupted)\n", err_);
    return false;
  }
  if (assumeYes) {
    std::fputs(" [y/N] yes (--yes)\n", err_);
    return true;
  }
  if (!answers.empty()) {
    const bool a = answers.front();
    answers.pop_front();
    return a;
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

void CliForm::GaugeChanged(const Gauge& gauge) {
  if (!progressBars || quiet) return;
  const auto now = std::chrono::steady_clock::now();
  // A new maximum or zero progress restarts the clock. A bar merely broken off by text keeps its
  // start time, so the rate still covers the whole transfer.
  if (gauge.MaxValue() != barMax_ || gauge.Progress() == 0 || !barShown_) {
    if (gauge.MaxValue() != barMax_ || gauge.Progress() == 0) barStart_ = now;
    barMax_ = gauge.MaxValue();
  }
  const int width = 30;
  // 50 percent fills 15 of the 30 cells.
  const int filled = gauge.Percent() * width / 100;
  const double secs = std::chrono::duration<double>(now - barStart_).count();
  // In the first 0.05 s the elapsed time is too small to divide by, so rate and time left show as
  // 0.
  const double rate = secs > 0.05 ? gauge.Progress() / secs : 0.0;
  std::string bar(static_cast<size_t>(filled), '#');
  bar.resize(width, '.');
  const double left = rate > 0 ? (gauge.MaxValue() - gauge.Progress()) / rate : 0.0;
  if (&gauge == &CGauge_fwu) {
    // The firmware gauge counts percent, not bytes.
    std::fprintf(err_, "\r[%s] %3d%% %.0fs\x1b[K", bar.c_str(), gauge.Percent(), secs);
    std::fflush(err_);
    barShown_ = true;
    return;
  }
  // The closing escape erases what a longer previous bar left behind.
  std::fprintf(err_, "\r[%s] %3d%% %d/%d bytes %.1f KB/s %.0fs left\x1b[K", bar.c_str(), gauge.Percent(),
               gauge.Progress(), gauge.MaxValue(), rate / 1024.0, left);
  std::fflush(err_);
  barShown_ = true;
}

}  // namespace kelvo::cli
