// `kelvo` as a function of its arguments, without a device: the global options
// and the command, and the usage errors found before any port is opened.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/command.h"
#include "cli_capture.h"

namespace kelvo::cli {
namespace {

using kelvo::test::Captured;
// `kelvo ARGS` with KELVO_PORT as given (null: unset).
Captured Kelvo(const std::vector<std::string>& args, const char* envPort = nullptr) {
  return kelvo::test::RunCaptured(args, envPort);
}

TEST(CliParse, GlobalOptionsAndTheCommand) {
  using Action = CommandLine::Action;
  struct Case {
    std::vector<std::string> args;
    const char* env;
    Action action;
    const char* text;  // the error (Usage) or the command (Run)
    std::string port;
    std::string portFrom;
  };
  const std::vector<Case> cases = {
      {{}, nullptr, Action::Usage, "", "", ""},
      {{"--help"}, nullptr, Action::Help, "", "", ""},
      {{"help"}, nullptr, Action::Help, "", "", ""},
      {{"-V"}, nullptr, Action::Version, "", "", ""},
      {{"--version", "info"}, nullptr, Action::Version, "", "", ""},
      {{"--port", "COM5", "info"}, nullptr, Action::Run, "info", "COM5", "--port"},
      {{"--port=/dev/ttyACM0", "info"}, nullptr, Action::Run, "info", "/dev/ttyACM0", "--port"},
      {{"info"}, "COM7", Action::Run, "info", "COM7", "KELVO_PORT"},
      {{"--port", "9", "info"}, "COM7", Action::Run, "info", "9", "--port"},
      {{"info"}, "", Action::Run, "info", "", ""},
      {{"info"}, "ttyUSB0", Action::Usage, "bad port 'ttyUSB0' in KELVO_PORT", "", ""},
      {{"--port", "five", "info"}, nullptr, Action::Usage, "bad port 'five'", "", ""},
      {{"--port", "COM256", "info"}, nullptr, Action::Usage, "bad port 'COM256'", "", ""},
      {{"--port"}, nullptr, Action::Usage, "--port needs a value", "", ""},
      {{"--baud", "12345", "info"}, nullptr, Action::Usage, "unsupported --baud 12345", "", ""},
      {{"--baud=fast", "info"}, nullptr, Action::Usage, "--baud takes a number", "", ""},
      {{"-q", "-v", "info"}, nullptr, Action::Usage, "exclude each other", "", ""},
      {{"--bogus", "info"}, nullptr, Action::Usage, "unknown option --bogus", "", ""},
      {{"frobnicate"}, nullptr, Action::Usage, "unknown command 'frobnicate'", "", ""},
      {{"help", "frobnicate"}, nullptr, Action::Usage, "unknown command 'frobnicate'", "", ""},
      {{"help", "download"}, nullptr, Action::Run, "download", "", ""},
  };
  for (const Case& c : cases) {
    const CommandLine line = ParseCommandLine(c.args, c.env);
    SCOPED_TRACE(testing::PrintToString(c.args));
    EXPECT_EQ(line.action, c.action);
    if (c.action == Action::Usage) {
      EXPECT_NE(line.error.find(c.text), std::string::npos) << line.error;
    }
    if (c.action == Action::Run) {
      EXPECT_EQ(line.command, c.text);
    }
    EXPECT_EQ(line.options.port, c.port);
    EXPECT_EQ(line.options.portFrom, c.portFrom);
  }

  // The output options, before or after the command; the rest of what
  // follows the command stays the command's, and so does all after a "--".
  const CommandLine line = ParseCommandLine(
      {"-q", "-y", "--baud", "115200", "selftest", "--items", "rtc", "--json", "--port=COM4", "--", "-v"}, nullptr);
  ASSERT_EQ(line.action, CommandLine::Action::Run);
  EXPECT_TRUE(line.options.quiet);
  EXPECT_TRUE(line.options.json);
  EXPECT_TRUE(line.options.yes);
  EXPECT_FALSE(line.options.dump);
  EXPECT_EQ(line.options.baud, 115200);
  EXPECT_EQ(line.options.port, "COM4");
  EXPECT_EQ(line.args, (std::vector<std::string>{"--items", "rtc", "--", "-v"}));
  EXPECT_TRUE(ParseCommandLine({"-v", "info"}, nullptr).options.dump);
  EXPECT_TRUE(ParseCommandLine({"info", "--verbose"}, nullptr).options.dump);
  EXPECT_TRUE(ParseCommandLine({"info", "--json"}, nullptr).options.json);
  EXPECT_TRUE(ParseCommandLine({"info", "--json"}, nullptr).args.empty());
  // After the command, a global option is checked as before it.
  const CommandLine both = ParseCommandLine({"-q", "info", "-v"}, nullptr);
  EXPECT_EQ(both.action, CommandLine::Action::Usage);
  EXPECT_NE(both.error.find("exclude each other"), std::string::npos) << both.error;
  const CommandLine badBaud = ParseCommandLine({"info", "--baud", "12345"}, nullptr);
  EXPECT_EQ(badBaud.action, CommandLine::Action::Usage);
  EXPECT_NE(badBaud.error.find("unsupported --baud 12345"), std::string::npos) << badBaud.error;
  EXPECT_EQ(ParseCommandLine({"help", "download"}, nullptr).args, std::vector<std::string>{"--help"});
}

// A value that does not fit is exit 2 with one line saying why, before any
// port is opened: the port named here does not exist, so a check made after
// connecting would show the connection's failure lines and exit 1 instead.
TEST(CliUsage, BadValuesAreRefusedBeforeThePortIsOpened) {
  const std::vector<std::vector<std::string>> cases = {
      {"set-serial", "12a"},
      {"set-serial", "1234567890"},
      {"set-serial", "-5"},
      {"set-serial", "+"},
      {"set-serial", "   "},
      {"set-serial", "1", "2"},
      {"set-user", "ABCDEFGHIJKLMNOP"},
      {"set-user", ""},
      {"set-user", "tab\tname"},
      {"set-user", "caf\xc3\xa9"},
      {"selftest", "--items", "rtc,warp"},
      {"selftest", "--items", ","},
      {"download", "--first", "0"},
      {"download", "--first", ""},
      {"download", "--block-kb", "32"},
      {"download", "extra"},
      {"clear", "--quick", "--one-step"},
      {"control", "self-destruct"},
      {"trk", "erase", "--quarter", "4"},
      {"info", "--mode", "turbo"},
      {"update"},
      {"console"},
  };
  for (const auto& command : cases) {
    std::vector<std::string> args = {"--port", "/nonexistent/kelvo-test-port"};
    args.insert(args.end(), command.begin(), command.end());
    const Captured r = Kelvo(args);
    SCOPED_TRACE(testing::PrintToString(command));
    EXPECT_EQ(r.code, kExitUsage) << r.out << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.find("Open COM port error!"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("kelvo: COM"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("kelvo " + command[0]), std::string::npos) << r.err;
  }
}

#ifndef _WIN32
// A FIFO blocks whoever opens it until the other end is opened; a device
// or a folder is no file either. Inputs and outputs that are not regular
// files are refused at once, before any port, naming the file and its kind.
TEST(CliUsage, FilesThatAreNotRegularAreRefusedAtOnce) {
  const std::string dir = testing::TempDir() + "kelvo-cli-fifo-" + std::to_string(getpid());
  std::filesystem::create_directories(dir);
  const std::string fifo = dir + "/track.sbp";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::vector<std::string> command;
    std::string said;
  };
  const std::vector<Case> cases = {
      {{"download", "-o", fifo, "--yes"}, fifo + " is a FIFO, not a regular file"},
      {{"download", "-o", fifo, "--resume"}, fifo + " is a FIFO, not a regular file"},
      {{"update", fifo}, fifo + " is a FIFO, not a regular file"},
      {{"update", dir}, dir + " is a directory"},
      {{"convert", fifo}, fifo + " is a FIFO, not a regular file"},
      {{"show", fifo}, fifo + " is a FIFO, not a regular file"},
      {{"show", "/dev/null"}, "/dev/null is a character device, not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.command));
    std::vector<std::string> args = {"--port", "/nonexistent/kelvo-test-port"};
    args.insert(args.end(), c.command.begin(), c.command.end());
    const Captured r = Kelvo(args);
    EXPECT_EQ(r.code, kExitUsage) << r.out << r.err;
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("Open COM port error!"), std::string::npos) << r.err;
  }
  std::filesystem::remove_all(dir);
}
#endif

}  // namespace
}  // namespace kelvo::cli
