// The `kelvo` program itself: usage errors, help and a port that will not
// open, with their exit codes.
#include <gtest/gtest.h>

#include "sim_harness.h"

namespace kelvo {
namespace {

TEST(CliUsageTest, ErrorsAndHelp) {
  test::TempConfigHome home;
  struct Case {
    std::vector<std::string> args;
    int exit;
    const char* text;  // expected in stdout or stderr
  };
  const std::vector<Case> cases = {
      {{}, 2, "usage: kelvo"},
      {{"--help"}, 0, "commands:"},
      {{"frobnicate"}, 2, "unknown command 'frobnicate'"},
      {{"--bogus", "ports"}, 2, "unknown option --bogus"},
      {{"console"}, 2, "give at least one command line"},
      {{"console", "--help"}, 0, "usage: kelvo [global options] console HEX..."},
      {{"--baud", "12345", "--port", "COM5", "console", "01"}, 2, "unsupported --baud 12345"},
      {{"--port", "COM300", "console", "01"}, 2, "bad port 'COM300'"},
      {{"--port", "COM77", "console", "01"}, 1, "cannot open COM77"},
  };
  for (const Case& c : cases) {
    auto r = test::RunKelvo(c.args);
    EXPECT_EQ(r.exitCode, c.exit) << c.text;
    EXPECT_NE((r.out + r.err).find(c.text), std::string::npos) << c.text << "\n" << r.out << r.err;
  }
}

}  // namespace
}  // namespace kelvo
