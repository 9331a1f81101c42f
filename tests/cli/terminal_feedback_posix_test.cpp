// The form on a pseudo-terminal: a download shows one live bar and no block
// lines unless -v, and the bar fits a narrow terminal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/cli.h"
#include "cli_capture.h"
#include "inproc_sim.h"
#include "sim_harness.h"
#include "streams_cases.h"

namespace kelvo::cli {
namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A download run with standard error on a pseudo-terminal `columns` wide
// (0: one that does not tell its width): what the terminal received, and the
// exit code.
struct OnTerminal {
  std::string screen;
  int code = -1;
};

OnTerminal DownloadOnTerminal(bool verbose, unsigned short columns) {
  OnTerminal run;
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  EXPECT_GE(master, 0);
  if (master < 0) return run;
  EXPECT_EQ(grantpt(master), 0);
  EXPECT_EQ(unlockpt(master), 0);
  const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  EXPECT_GE(slave, 0);
  if (slave < 0) return run;
  termios raw{};
  tcgetattr(slave, &raw);
  cfmakeraw(&raw);
  tcsetattr(slave, TCSANOW, &raw);
  winsize size{};
  size.ws_row = 24;
  size.ws_col = columns;
  ioctl(slave, TIOCSWINSZ, &size);
  // The terminal is read as it fills, so that a long run never blocks on it.
  std::thread reader([&] {
    char buf[4096];
    for (ssize_t n; (n = read(master, buf, sizeof buf)) > 0;) run.screen.append(buf, static_cast<size_t>(n));
  });
  Case download = Cases()[2];
  const std::string dir = std::filesystem::canonical(kelvo::test::MakeTempDir("kelvo-tty-")).string();
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  {
    kelvo::test::TempConfigHome home;
    kelvo::test::InProcessSim device(download.simArgs);
    std::vector<std::string> args = {"--port", "COM3"};
    if (verbose) args.push_back("-v");
    args.insert(args.end(), download.args.begin(), download.args.end());
    FILE* out = std::tmpfile();
    FILE* err = fdopen(slave, "w");
    run.code = RunCli(args, out, err, nullptr, nullptr, &device.clock, &device.serial);
    std::fclose(err);
    EXPECT_EQ(kelvo::test::ReadBack(out), "saved log.sbp (9600 bytes)\n");
  }
  reader.join();
  close(master);
  std::filesystem::current_path(before);
  std::filesystem::remove_all(dir);
  return run;
}

// A download whose standard error is a terminal: the memo lines, one final
// line for the transfer's bar and none for the connection; the per-block
// lines only with -v.
TEST(StreamsTerminal, ADownloadShowsOneBarAndNoBlockLinesUnlessVerbose) {
  for (const bool verbose : {false, true}) {
    SCOPED_TRACE(verbose ? "-v" : "plain");
    const OnTerminal run = DownloadOnTerminal(verbose, 0);
    const std::string& screen = run.screen;
    EXPECT_EQ(run.code, 0) << screen;
    std::vector<std::string> shown;
    for (std::string line : Lines(screen)) {
      line = line.substr(line.rfind('\r') == std::string::npos ? 0 : line.rfind('\r') + 1);
      for (size_t at; (at = line.find("\x1b[K")) != std::string::npos;) line.erase(at, 3);
      shown.push_back(line);
    }
    const std::regex block(R"(\(\d+/\d+\))");
    const std::regex bar(R"(\[#{30}\] 100% 9600/9600 bytes in \d+\.\d s.*)");
    int blocks = 0, bars = 0;
    for (const std::string& line : shown) {
      blocks += std::regex_match(line, block);
      bars += std::regex_match(line, bar);
      EXPECT_EQ(line.find("/100 bytes"), std::string::npos) << line;
    }
    EXPECT_EQ(bars, 1) << screen;
    EXPECT_EQ(blocks, verbose ? 2 : 0) << screen;
    EXPECT_NE(std::find(shown.begin(), shown.end(), "Device connected "), shown.end()) << screen;
  }
}

// On a terminal of 40 columns every drawing of the bar, and its final line,
// is narrower than the terminal: a redraw never leaves a wrapped row behind.
TEST(StreamsTerminal, TheBarFitsANarrowTerminal) {
  const OnTerminal run = DownloadOnTerminal(false, 40);
  EXPECT_EQ(run.code, 0) << run.screen;
  int bars = 0;
  std::string row;
  for (size_t i = 0; i <= run.screen.size(); ++i) {
    if (i < run.screen.size() && run.screen[i] != '\r' && run.screen[i] != '\n') {
      row += run.screen[i];
      continue;
    }
    for (size_t at; (at = row.find("\x1b[K")) != std::string::npos;) row.erase(at, 3);
    if (!row.empty() && row[0] == '[') {
      ++bars;
      int columns = 0;
      for (const char c : row) columns += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
      EXPECT_LT(columns, 40) << "[" << row << "]";
    }
    row.clear();
  }
  EXPECT_GT(bars, 1) << run.screen;
}

}  // namespace
}  // namespace kelvo::cli
