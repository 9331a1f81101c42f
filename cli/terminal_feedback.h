// What kelvo tells a person, on standard error: memo lines, status texts,
// the boxes of notices and results, Yes/No questions (answered on the
// terminal), the receive dump on lines of its own, and a progress bar on a
// terminal while a bar moves. Standard output is left to the commands' results. A carriage return
// in a memo or box text is a line break.
#pragma once

#include <cstdio>
#include <string>

#include "feedback/feedback.h"
#include "feedback/operation_result.h"
#include "platform/platform.h"

namespace kelvo::cli {

class TerminalFeedback : public Feedback {
 public:
  TerminalFeedback(FILE* err, FILE* in);

  void MemoLine(std::string_view line) override;
  void PortMemoLine(std::string_view line) override;
  void ReceiveDump(std::string_view text) override;
  // Shown as the dump is, but never kept in `capture`.
  void ConsoleEcho(std::string_view text) override;
  void Notice(std::string_view text, std::string_view caption = {}) override;
  bool Ask(std::string_view text, std::string_view caption = {}) override;
  void BarMoved(const ProgressBar& gauge) override;
  // The phase of a long operation ("Rebooting the device… 6 of 13 s"): drawn
  // as the live line while no gauge moves.
  void SetPhaseText(std::string_view text) override;

  // "status: <text>", as the window's status bar would show it.
  void Status(std::string_view text);
  // A box, printed as its text.
  void Box(std::string_view text);
  // The boxes of a result that has just come back, in order.
  template <class R>
  const R& Present(const R& result) {
    for (const std::string& box : result.boxes) Box(box);
    return result;
  }

  // Whether a question can get a Yes: --yes or a user at the terminal of
  // standard input.
  bool CanAnswerYes() const;
  // Ends the bar of the phase under way: its last state stays as a line.
  void FinishProgress();

  // Where the receive dump goes: standard error unless it is the result
  // (the console's replies).
  void DumpTo(FILE* to);
  // Ends a dump line left open, before something else is written.
  void EndDumpLine();

  bool showReceiveDump = false;  // -v: the receive dump
  // When set, the dump's text (as shown) is kept here too: the device's
  // bytes only, not the console's echo.
  std::string* capture = nullptr;
  // The text of the last box shown (its line breaks as printed).
  std::string lastBox;
  bool assumeYes = false;        // --yes
  // On a terminal: one live line per phase, redrawn in place (a transfer's
  // bar with rate and time left, a wait's seconds, a phase text such as
  // "Rebooting the device… 6 of 13 s"), and after it at most one final line.
  // The per-block lines of a transfer ("(8192/96000)") show there only with
  // -v; elsewhere they stay, as the run's log.
  bool progressBars = false;
  bool quiet = false;  // -q: no memo lines, status texts or live lines
  // The gauge of a wait counts percent of its time (the clear), not bytes.
  bool gaugeCountsTime = false;
  // The size of the firmware image being sent (its gauge counts percent):
  // the bar's bytes and rate; 0 when not known.
  long long firmwareBytes = 0;
  // The clock of the run, for the live line's rates and times; the system's
  // steady clock when none is given.
  void SetClock(Clock* clock) { clock_ = clock; }
  // The terminal's width in columns; 0: asked of the terminal at each
  // redraw, so that a resized window is followed. The live line and its
  // final line are kept narrower than this, so they never wrap.
  int columns = 0;

 private:
  FILE* err_;
  FILE* dumpTo_;
  FILE* in_;
  bool dumpOpen_ = false;  // a dump line is not ended yet
  void ShowDump(std::string_view text, bool keep);
  enum class Live { None, Bar, Wait, Text };
  // A gauge starts a bar only once its operation has set it to zero: the
  // receive gauge also counts the bytes of a connection or a probe, which
  // are no transfer. `zeroAt`: when, the bar's start.
  struct Watch {
    bool armed = false;
    double zeroAt = 0;
  };
  Watch& WatchOf(const ProgressBar& gauge) { return watches_[gauge.Name() == firmwareBar.Name() ? 1 : 0]; }
  double Now() const;
  // The columns the live line may take; 0 when the width is not known.
  int LineColumns() const;
  std::string LiveText() const;
  // Ends the live line: a bar that moved leaves one final line, the rest
  // leave none.
  void EndLive();
  void DrawLive();
  void HideLive();

  Clock* clock_ = nullptr;
  Watch watches_[2];
  Live live_ = Live::None;
  const ProgressBar* gauge_ = nullptr;  // the bar's or the wait's gauge
  int max_ = -1;
  int progress_ = 0;
  double start_ = 0;
  std::string text_;  // a phase text
  bool shown_ = false;
};

}  // namespace kelvo::cli
