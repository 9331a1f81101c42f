// How the form prints on standard error: memo lines, boxes, the receive dump,
// -q, and the live progress line with its final line, fitted to the terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/progress_text.h"
#include "cli/terminal_feedback.h"
#include "cli_capture.h"
#include "fake_platform.h"

namespace kelvo::cli {
namespace {

using kelvo::test::ReadBack;

// Memo lines, boxes and the receive dump all go to the error stream (the
// output stream is the results'): a lone carriage return is a line break (CR
// LF kept), no memo line under -q while boxes stay (they carry the outcome),
// and the dump's pieces become lines of their own, ended before the next
// line of any kind.
TEST(TerminalFeedbackOutput, MemoLinesBoxesDumpAndQuiet) {
  FILE* err = std::tmpfile();
  {
    TerminalFeedback form(err, stdin);
    form.progressBars = false;
    form.showReceiveDump = true;
    form.MemoLine("Device sync OK... ");
    form.ReceiveDump("\r\nA0 A2 00 ");
    form.ReceiveDump("\r\n01 B0 B3 ");
    form.MemoLine("===Summary===\r\n8KB,0.1sec\r\n");
    form.ReceiveDump("\r\nT:A0\r\nTX:A0 \r\n");
    form.ReceiveDump("\r\nB3 ");
    form.Box("Firmware programmed successfully.\r Unplug and replug USB cable.");
    form.quiet = true;
    form.MemoLine("Detecting device...");
    form.Status("Connecting device...");
    form.Box("Com Port Error!");
  }
  // A pipe gets plain line feeds: no carriage return, no blank line after the summary.
  EXPECT_EQ(ReadBack(err),
            "Device sync OK... \nA0 A2 00 \n01 B0 B3 \n===Summary===\n8KB,0.1sec\nT:A0\nTX:A0 \nB3 \n"
            "Firmware programmed successfully.\n Unplug and replug USB cable.\nCom Port Error!\n");
}

std::vector<std::string> Split(const std::string& text, char by) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t at; (at = text.find(by, start)) != std::string::npos; start = at + 1)
    parts.push_back(text.substr(start, at - start));
  parts.push_back(text.substr(start));
  return parts;
}

// What a terminal shows of the error stream: per line, the text after the
// last carriage return, without the clear-to-end-of-line codes.
std::vector<std::string> Visible(const std::string& stream) {
  std::vector<std::string> shown;
  for (std::string line : Split(stream, '\n')) {
    line = line.substr(line.rfind('\r') == std::string::npos ? 0 : line.rfind('\r') + 1);
    for (size_t at; (at = line.find("\x1b[K")) != std::string::npos;) line.erase(at, 3);
    shown.push_back(line);
  }
  return shown;
}

// A transfer whose progress steps back (to the bytes stored, after a
// time-out) is still the same bar: it goes on to the end, and its one final
// line gives the real totals.
TEST(TerminalFeedbackOutput, ABarThatStepsBackGoesOnToItsEnd) {
  kelvo::test::ManualClock clock;
  clock.step = 0;
  FILE* screen = std::tmpfile();
  {
    TerminalFeedback form(screen, stdin);
    form.progressBars = true;
    form.SetClock(&clock);
    form.receiveBar.SetMaxValue(96000);
    form.receiveBar.SetProgress(0);
    for (const int progress : {8192, 16000, 8192, 24576, 60000, 96000}) {
      clock.now += 1000000;
      form.receiveBar.SetProgress(progress);
    }
    form.FinishProgress();
  }
  const std::string stream = ReadBack(screen);
  const std::vector<std::string> shown = Visible(stream);
  ASSERT_EQ(shown.size(), 2u) << testing::PrintToString(shown);
  EXPECT_EQ(shown[0], "[##############################] 100% 96000/96000 bytes in 6.0 s, 15.6 KB/s");
  EXPECT_NE(stream.find("\r[##################............]  62% 60000/96000 bytes"), std::string::npos) << stream;
}

// On a terminal: one live line per phase, redrawn in place, with memo lines
// scrolling above it; after each phase at most one final line. A connection's
// bytes make no bar (its gauge was never set up for a transfer); a transfer's
// bar has its rate and time left and leaves one line with its totals; a
// wait (the clear) and a phase text leave none; the firmware's bar counts
// the image's bytes; the per-block lines show only with -v.
TEST(TerminalFeedbackOutput, OneLiveLinePerPhaseAndOneFinalLine) {
  kelvo::test::ManualClock clock;
  clock.step = 0;
  auto at = [&clock](double seconds) { clock.now = static_cast<int64_t>(seconds * 1e6); };
  FILE* screen = std::tmpfile();
  {
    TerminalFeedback form(screen, stdin);
    form.progressBars = true;
    form.SetClock(&clock);
    // Connecting: the receive gauge counts the replies' bytes.
    for (int i = 0; i < 41; ++i) form.receiveBar.Step();
    form.MemoLine("Device connected ");
    // The download: set up, one block, the last.
    form.receiveBar.SetMaxValue(9600);
    form.receiveBar.SetProgress(0);
    at(1.0);
    form.receiveBar.SetProgress(4800);
    form.MemoLine("(4800/9600)");
    at(2.0);
    form.receiveBar.SetProgress(9600);
    form.MemoLine("(9600/9600)");
    form.MemoLine("===Summary===");
    // The clear's wait.
    form.gaugeCountsTime = true;
    form.receiveBar.SetMaxValue(100);
    form.receiveBar.SetProgress(0);
    at(5.0);
    form.receiveBar.SetProgress(41);
    form.MemoLine("Log data cleared successfully");
    form.FinishProgress();
    form.gaugeCountsTime = false;
    // The firmware update: the reboot's seconds, the search, the transfer.
    form.firmwareBytes = 3000;
    form.firmwareBar.SetProgress(0);
    form.SetPhaseText("Rebooting the device… 6 of 13 s");
    form.SetPhaseText("Looking for the boot loader…");
    at(6.0);
    form.firmwareBar.SetProgress(0);  // the transfer starts: its rate counts from here
    at(6.5);
    form.firmwareBar.SetProgress(50);
    form.SetPhaseText("Sending 50 %");  // the bar says it already
    at(7.0);
    form.firmwareBar.SetProgress(100);
    form.SetPhaseText("");
    form.FinishProgress();
  }
  const std::string stream = ReadBack(screen);
  const std::vector<std::string> shown = Visible(stream);
  ASSERT_EQ(shown.size(), 6u) << testing::PrintToString(shown);
  EXPECT_EQ(shown[0], "Device connected ");
  EXPECT_EQ(shown[1], "[##############################] 100% 9600/9600 bytes in 2.0 s, 4.7 KB/s");
  EXPECT_EQ(shown[2], "===Summary===");
  EXPECT_EQ(shown[3], "Log data cleared successfully");
  EXPECT_EQ(shown[4], "[##############################] 100% 3000/3000 bytes in 1.0 s, 2.9 KB/s");
  EXPECT_EQ(shown[5], "");
  // What the live line said on its way.
  for (const char* live : {"[###############...............]  50% 4800/9600 bytes, 4.7 KB/s, 1 s left",
                           "Waiting for the device… 3 s", "Rebooting the device… 6 of 13 s",
                           "Looking for the boot loader…",
                           "[###############...............]  50% 1500/3000 bytes"})
    EXPECT_NE(stream.find(std::string("\r") + live), std::string::npos) << live;
  EXPECT_EQ(stream.find("Sending 50 %"), std::string::npos);
  EXPECT_EQ(stream.find("/100 bytes"), std::string::npos);

  // -v on a terminal: the per-block lines too.
  FILE* verbose = std::tmpfile();
  {
    TerminalFeedback form(verbose, stdin);
    form.progressBars = true;
    form.showReceiveDump = true;
    form.SetClock(&clock);
    form.receiveBar.SetMaxValue(1000);
    form.receiveBar.SetProgress(0);
    form.receiveBar.SetProgress(500);
    form.MemoLine("(500/1000)");
    form.FinishProgress();
  }
  EXPECT_EQ(Visible(ReadBack(verbose))[0], "(500/1000)");

  // Not a terminal (the default for a file): the per-block lines are the
  // log, and nothing is drawn.
  FILE* file = std::tmpfile();
  {
    TerminalFeedback form(file, stdin);
    form.receiveBar.SetMaxValue(1000);
    form.receiveBar.SetProgress(0);
    form.receiveBar.SetProgress(500);
    form.MemoLine("(500/1000)");
    form.SetPhaseText("Rebooting the device… 6 of 13 s");
    form.FinishProgress();
  }
  EXPECT_EQ(ReadBack(file), "(500/1000)\n");
}

// Every piece a terminal would show on one row: the text between line
// ends and carriage returns, the clearing of the line's rest removed.
std::vector<std::string> Rows(const std::string& stream) {
  std::vector<std::string> rows;
  std::string row;
  for (size_t i = 0; i <= stream.size(); ++i) {
    if (i == stream.size() || stream[i] == '\r' || stream[i] == '\n') {
      for (size_t at; (at = row.find("\x1b[K")) != std::string::npos;) row.erase(at, 3);
      if (!row.empty()) rows.push_back(row);
      row.clear();
    } else {
      row += stream[i];
    }
  }
  return rows;
}

// On a narrow terminal the live line and its final line stay narrower than
// the terminal (so a redraw never leaves a wrapped row behind): the bar
// narrows first, then the end is cut with an ellipsis. Memo lines are left
// as they are.
TEST(TerminalFeedbackOutput, TheLiveLineFitsTheTerminalsWidth) {
  kelvo::test::ManualClock clock;
  clock.step = 0;
  const std::string phase = "Looking for the boot loader on COM255 (/dev/ttyACM254)…";
  auto run = [&](int columns) {
    clock.now = 0;
    FILE* screen = std::tmpfile();
    {
      TerminalFeedback form(screen, stdin);
      form.progressBars = true;
      form.columns = columns;
      form.SetClock(&clock);
      form.receiveBar.SetMaxValue(9600);
      form.receiveBar.SetProgress(0);
      clock.now = 1000000;
      form.receiveBar.SetProgress(4800);
      clock.now = 2000000;
      form.receiveBar.SetProgress(9600);
      form.SetPhaseText(phase);
      form.FinishProgress();
      form.gaugeCountsTime = true;
      form.receiveBar.SetMaxValue(100);
      form.receiveBar.SetProgress(0);
      form.receiveBar.SetProgress(41);
      form.FinishProgress();
    }
    return ReadBack(screen);
  };
  for (const int columns : {12, 20, 40, 60}) {
    SCOPED_TRACE(columns);
    const std::vector<std::string> rows = Rows(run(columns));
    ASSERT_FALSE(rows.empty());
    for (const std::string& row : rows) EXPECT_LT(TextColumns(row), columns) << "[" << row << "]";
  }
  const std::vector<std::string> narrow = Rows(run(40));
  // The bar at its narrowest, its figures cut where the terminal ends.
  EXPECT_NE(std::find(narrow.begin(), narrow.end(), "[#####.....]  50% 4800/9600 bytes, 4.7…"), narrow.end())
      << testing::PrintToString(narrow);
  EXPECT_NE(std::find(narrow.begin(), narrow.end(), "[##########] 100% 9600/9600 bytes in 2…"), narrow.end())
      << testing::PrintToString(narrow);
  EXPECT_NE(std::find(narrow.begin(), narrow.end(), "Looking for the boot loader on COM255 …"), narrow.end())
      << testing::PrintToString(narrow);
  // Where there is room, a narrower bar rather than a cut; with room enough, all of it.
  const std::vector<std::string> middle = Rows(run(60));
  EXPECT_NE(std::find(middle.begin(), middle.end(),
                      "[#################] 100% 9600/9600 bytes in 2.0 s, 4.7 KB/s"),
            middle.end())
      << testing::PrintToString(middle);
  const std::vector<std::string> wide = Rows(run(200));
  EXPECT_NE(std::find(wide.begin(), wide.end(),
                      "[##############################] 100% 9600/9600 bytes in 2.0 s, 4.7 KB/s"),
            wide.end());
  EXPECT_NE(std::find(wide.begin(), wide.end(), phase), wide.end());
}

}  // namespace
}  // namespace kelvo::cli
