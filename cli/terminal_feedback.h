// What kelvo tells a person, on standard error: memo lines, status texts,
// message boxes, Yes/No questions (answered on the terminal), the receive
// dump on lines of its own, and a progress bar on a terminal while a gauge
// moves. Standard output is left to the commands' results. A carriage return
// in a memo or box text is a line break.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>

#include "feedback/feedback.h"

namespace kelvo::cli {

class TerminalFeedback : public Feedback {
 public:
  TerminalFeedback(FILE* err, FILE* in);

  void MemoLine(std::string_view line) override;
  void PortMemoLine(std::string_view line) override;
  void ReceiveDump(std::string_view text) override;
  void SetStatusText(std::string_view text) override;
  void MessageBox(std::string_view text, std::string_view caption = {}) override;
  bool AskYesNo(std::string_view text, std::string_view caption = {}) override;
  void SetCursor(CursorShape) override {}
  void GaugeChanged(const Gauge& gauge) override;
  // The phase of a long operation ("Rebooting the device… 6 of 13 s"): drawn
  // as the live line while no gauge moves.
  void SetPhaseText(std::string_view text) override;
  void SetCaption(std::string_view text) override { caption = text; }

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
  // When set, the dump's text (as shown) is kept here too.
  std::string* capture = nullptr;
  // The text of the last box shown (its line breaks as printed).
  std::string lastBox;
  bool assumeYes = false;        // --yes
  bool progressBars = false;     // draw gauges on standard error
  bool quiet = false;            // -q: no memo lines, status texts or bars
  // The gauge of a wait counts percent of its time (the clear), not bytes.
  bool gaugeCountsTime = false;
  // The caption the window would show, naming the connected device.
  std::string caption;

 private:
  FILE* err_;
  FILE* dumpTo_;
  FILE* in_;
  bool dumpOpen_ = false;  // a dump line is not ended yet
  void DrawBar();
  void HideBar();

  // The live bar: the gauge of the phase under way, its total and progress,
  // and the text last drawn.
  const Gauge* barGauge_ = nullptr;
  int barMax_ = -1;
  int barProgress_ = 0;
  std::string barText_;
  bool barShown_ = false;
  std::chrono::steady_clock::time_point barStart_{};
};

}  // namespace kelvo::cli
