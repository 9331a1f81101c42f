// The command line without a device: the global options, usage errors found
// before any port is opened, the exit codes, --help and --version, and how
// the form prints memo lines and boxes.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "cli/arguments.h"
#include "cli/cli.h"
#include "cli/progress_text.h"
#include "cli/terminal_feedback.h"
#include "cli/command.h"
#include "cli/commands.h"
#include "trackdata/sbp_record.h"
#include "cli_capture.h"
#include "fake_platform.h"
#include "json_reader.h"

namespace kelvo::cli {
namespace {

using kelvo::test::Captured;
using kelvo::test::ReadBack;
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

// The command line sends only what is plainly a hex byte: the window's
// lenient parse would turn "0xA0" into 0A and "hello world" into ED.
TEST(CliArguments, ConsoleBytesTakeOnlyHexPairs) {
  struct Good {
    std::string text;
    std::vector<uint8_t> bytes;
  };
  const std::vector<Good> good = {
      {"A0 A2 01", {0xA0, 0xA2, 0x01}},
      {"0xA0,0xA2, 0X1f", {0xA0, 0xA2, 0x1F}},
      {"a0a2", {0xA0, 0xA2}},
      {" ,ff,, 00 ", {0xFF, 0x00}},
  };
  for (const Good& g : good) {
    std::string why;
    EXPECT_EQ(ConsoleBytesArgument(g.text, &why), std::optional<std::vector<uint8_t>>(g.bytes)) << g.text;
  }
  const std::vector<std::pair<std::string, std::string>> bad = {
      {"hello world", "\"hello\""}, {"A0 ABC", "\"ABC\""},  {"0xA0A2", "\"0xA0A2\""},
      {"0x", "\"0x\""},             {"A0;A2", "\"A0;A2\""}, {"G1", "\"G1\""},
      {" , ", "no bytes"},
  };
  for (const auto& [text, named] : bad) {
    std::string why;
    EXPECT_FALSE(ConsoleBytesArgument(text, &why)) << text;
    EXPECT_NE(why.find(named), std::string::npos) << text << ": " << why;
  }
  // Refused before the port, exit 2, naming the token.
  const Captured r = Kelvo({"--port", "/nonexistent/kelvo-test-port", "console", "A0 A2", "hello world"});
  EXPECT_EQ(r.code, kExitUsage);
  EXPECT_NE(r.err.find("kelvo console: not a hex byte: \"hello\""), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("Open COM port error!"), std::string::npos) << r.err;
}

// Two logs of the same base name in different folders would write the same
// outputs, the second over the first: refused before anything is written.
TEST(CliUsage, ConvertRefusesInputsThatWouldWriteTheSameOutputs) {
  const std::string dir = testing::TempDir() + "kelvo-cli-clash-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed());
  for (const char* sub : {"/a", "/b", "/out"}) std::filesystem::create_directories(dir + sub);
  for (const char* name : {"/a/track.sbp", "/b/track.sbp", "/b/Track.SBP"}) {
    FILE* f = std::fopen((dir + name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
  }
  for (const char* second : {"/b/track.sbp", "/b/Track.SBP"}) {
    const Captured r = Kelvo({"convert", dir + "/a/track.sbp", dir + second, "-o", dir + "/out"});
    EXPECT_EQ(r.code, kExitUsage) << r.err;
    EXPECT_NE(r.err.find("would both write"), std::string::npos) << r.err;
    EXPECT_TRUE(std::filesystem::is_empty(dir + "/out"));
  }
  std::filesystem::remove_all(dir);
}

// What convert says of each input: the files it wrote, by name; a missing
// input and one without a single record, by name and cause.
TEST(CliWords, ConvertNamesTheFilesWrittenAndTheInputsItCannotUse) {
  const std::string dir = testing::TempDir() + "kelvo-cli-convert-words-" +
                          std::to_string(::testing::UnitTest::GetInstance()->random_seed());
  std::filesystem::create_directories(dir + "/out");
  std::filesystem::copy_file(std::string(KELVO_TEST_DATA) + "/fixture.sbp", dir + "/log.sbp");
  for (const auto& [name, size] : {std::pair<const char*, size_t>{"/empty.sbp", 0}, {"/short.sbp", 31}}) {
    FILE* f = std::fopen((dir + name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    for (size_t i = 0; i < size; ++i) std::fputc(1, f);
    std::fclose(f);
  }
  const std::string out = dir + "/out";
  const Captured r = Kelvo({"convert", "--writer", "native", "--formats", "gpx,plt", "-o", out, dir + "/log.sbp"});
  EXPECT_EQ(r.code, 0) << r.err;
  // The folder as given, the file name joined as the platform joins it.
  const auto written = [&](const char* name) { return (std::filesystem::path(out) / name).string(); };
  EXPECT_NE(r.out.find("wrote " + written("log.plt") + "\nwrote " + written("log.gpx") + "\n"), std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("log.kml\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("log.NMEA\n"), std::string::npos) << r.out;

  const struct {
    std::string input;
    std::string said;
  } refused[] = {
      {dir + "/none.sbp", "kelvo convert: " + dir + "/none.sbp does not exist\n"},
      {dir + "/empty.sbp", "kelvo convert: " + dir + "/empty.sbp holds no records (0 bytes): nothing to convert\n"},
      {dir + "/short.sbp", "kelvo convert: " + dir + "/short.sbp holds no records (31 bytes): nothing to convert\n"},
  };
  for (const auto& c : refused) {
    const Captured bad = Kelvo({"convert", "-o", out, c.input});
    EXPECT_EQ(bad.code, kExitFailed) << c.input;
    EXPECT_NE(bad.err.find(c.said), std::string::npos) << bad.err;
    EXPECT_EQ(bad.out.find("wrote "), std::string::npos) << bad.out;
  }
  std::filesystem::remove_all(dir);
}

TEST(CliArguments, SerialNumberAndUserName) {
  std::string why;
  EXPECT_EQ(SerialNumberArgument(" 12 34 ", &why), 1234u);
  EXPECT_EQ(SerialNumberArgument("000000007", &why), 7u);
  EXPECT_EQ(SerialNumberArgument("999999999", &why), 999999999u);
  EXPECT_EQ(SerialNumberArgument("+5", &why), 5u);
  // The window's box texts say why.
  EXPECT_EQ(SerialNumberArgument("-5", &why), std::nullopt);
  EXPECT_EQ(why, "SNO format Error(0~999999999)!");
  EXPECT_EQ(SerialNumberArgument("1234567890", &why), std::nullopt);
  EXPECT_EQ(why, "SNO format Error!");
  EXPECT_EQ(SerialNumberArgument("12x", &why), std::nullopt);
  EXPECT_NE(why.find("\"12x\" is not a decimal number"), std::string::npos) << why;
  EXPECT_EQ(UserNameArgument(" Ann ", &why), "Ann");
  EXPECT_EQ(UserNameArgument("ABCDEFGHIJKLMNO", &why), "ABCDEFGHIJKLMNO");  // 15
  EXPECT_EQ(UserNameArgument("ABCDEFGHIJKLMNOP", &why), std::nullopt);
  EXPECT_EQ(why, "Username format Error(1~15 char)!");
  EXPECT_EQ(UserNameArgument("   ", &why), std::nullopt);
  EXPECT_EQ(why, "Username format Error(1~15 char)!");
  // Not silently another name: "Jane Doe" is refused, not written as "JaneDoe".
  EXPECT_EQ(UserNameArgument(" Jane Doe ", &why), std::nullopt);
  EXPECT_EQ(why, "the user name takes no blanks: \"Jane Doe\" would be written as \"JaneDoe\"; give it as one word");
  EXPECT_EQ(UserNameArgument("del\x7f", &why), std::nullopt);

  const auto items = TestItemsArgument("gps,,rtc,gps", &why);
  ASSERT_TRUE(items);
  ASSERT_EQ(items->size(), 2u);
  EXPECT_STREQ((*items)[0]->shortName, "gps");
  EXPECT_STREQ((*items)[1]->shortName, "rtc");
}

TEST(CliRun, HelpVersionAndExitCodes) {
  const Captured version = Kelvo({"--version"});
  EXPECT_EQ(version.code, kExitOk);
  EXPECT_TRUE(std::regex_match(version.out, std::regex(R"(kelvo [0-9]+\.[0-9]+(\.[0-9]+)* \(Kelvo Updater V1\.1V0529U\)\n)")))
      << version.out;
  EXPECT_EQ(Kelvo({"-V"}).out, version.out);

  // --help lists the commands of the table in its order, and the exit codes.
  const Captured help = Kelvo({"--help"});
  EXPECT_EQ(help.code, kExitOk);
  EXPECT_EQ(help.err, "");
  size_t at = help.out.find("commands:\n");
  ASSERT_NE(at, std::string::npos);
  for (const Command& c : Commands()) {
    const size_t next = help.out.find("\n  " + c.Synopsis() + "\n", at);
    EXPECT_NE(next, std::string::npos) << c.name;
    at = next;
  }
  EXPECT_EQ(Commands().front().name, "ports");
  EXPECT_NE(help.out.find("exit status: 0 done, 1 failed, 2 usage error (nothing was touched),\n"
                          "3 no log data to download, 130 interrupted (Ctrl-C), 143 stopped (SIGTERM)."),
            std::string::npos)
      << help.out;
  // No line of the help ends in a blank.
  EXPECT_EQ(help.out.find(" \n"), std::string::npos);
  for (const Command& c : Commands()) {
    const Captured one = Kelvo({c.name, "--help"});
    EXPECT_EQ(one.code, kExitOk) << c.name;
    EXPECT_EQ(one.out.find(" \n"), std::string::npos) << c.name;
    // A help that tells the interrupt's status tells SIGTERM's too.
    if (one.out.find("130") != std::string::npos) {
      EXPECT_TRUE(one.out.find("143 by SIGTERM") != std::string::npos ||
                  one.out.find("SIGTERM 143") != std::string::npos)
          << one.out;
    }
  }
  EXPECT_NE(Kelvo({"download", "--help"}).out.find("130\nwhen stopped by Ctrl-C, 143 by SIGTERM."), std::string::npos);

  // A usage error: one line on standard error, nothing on standard output.
  const Captured bad = Kelvo({"--baud", "1", "info"});
  EXPECT_EQ(bad.code, kExitUsage);
  EXPECT_EQ(bad.out, "");
  EXPECT_EQ(bad.err, "kelvo: unsupported --baud 1; one of 4800 9600 19200 38400 57600 115200 "
                     "230400 460800 (see kelvo --help)\n");
  // No command at all: the usage, on standard error.
  const Captured none = Kelvo({});
  EXPECT_EQ(none.code, kExitUsage);
  EXPECT_EQ(none.err.rfind("usage: kelvo", 0), 0u) << none.err;

  // A file command that fails exits 1 (no device needed).
  const Captured missing = Kelvo({"show", "/nonexistent/log.sbp"});
  EXPECT_EQ(missing.code, kExitFailed);
  EXPECT_NE(missing.err.find("cannot be opened"), std::string::npos) << missing.err;
}

// With --json, wherever it stands, the help and the version are one JSON
// document each on standard output: the same texts as without it, the
// commands and options listed, outcome done and exit 0.
TEST(CliRun, HelpAndVersionUnderJsonAreOneDocument) {
  const std::string usage = Kelvo({"--help"}).out;
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--json", "--help"},
                                               {"--help", "--json"}, {"-h", "--json"}, {"help", "--json"}}) {
    SCOPED_TRACE(testing::PrintToString(args));
    const Captured r = Kelvo(args);
    EXPECT_EQ(r.code, kExitOk);
    EXPECT_EQ(r.err, "");
    ASSERT_EQ(r.out.find('\n'), r.out.size() - 1) << r.out;
    const auto doc = test::ParseJson(r.out);
    ASSERT_TRUE(doc) << r.out;
    EXPECT_EQ((*doc)["command"].text, "help");
    EXPECT_EQ((*doc)["usage"].text, usage);
    ASSERT_EQ((*doc)["commands"].items.size(), Commands().size());
    for (size_t i = 0; i < Commands().size(); ++i) {
      EXPECT_EQ((*doc)["commands"].items[i]["name"].text, Commands()[i].name);
      EXPECT_EQ((*doc)["commands"].items[i]["synopsis"].text, Commands()[i].Synopsis());
    }
    std::vector<std::string> options;
    for (const test::JsonValue& o : (*doc)["options"].items) options.push_back(o["option"].text);
    EXPECT_EQ(options, (std::vector<std::string>{"--port PORT", "--baud BPS", "-q, --quiet", "-v, --verbose",
                                                 "--dump", "--json", "-y, --yes", "-V, --version"}));
    EXPECT_EQ((*doc)["options"].items[1]["text"].text,
              "line rate: 4800, 9600, 19200, 38400, 57600, 115200, 230400 or 460800 (the default)");
    EXPECT_EQ((*doc)["outcome"].text, "done");
    EXPECT_EQ((*doc)["exit"].number, 0);
  }
  const std::string downloadUsage = Kelvo({"download", "--help"}).out;
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--json", "download", "--help"},
                                               {"download", "--help", "--json"}, {"help", "download", "--json"}}) {
    SCOPED_TRACE(testing::PrintToString(args));
    const Captured r = Kelvo(args);
    EXPECT_EQ(r.code, kExitOk);
    const auto doc = test::ParseJson(r.out);
    ASSERT_TRUE(doc) << r.out;
    EXPECT_EQ((*doc)["command"].text, "download");
    EXPECT_EQ((*doc)["usage"].text, downloadUsage);
    EXPECT_EQ((*doc)["synopsis"].text, FindCommand("download")->Synopsis());
    EXPECT_EQ((*doc)["exit"].number, 0);
  }
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--json", "--version"},
                                               {"-V", "--json"}}) {
    SCOPED_TRACE(testing::PrintToString(args));
    const Captured r = Kelvo(args);
    EXPECT_EQ(r.code, kExitOk);
    const auto doc = test::ParseJson(r.out);
    ASSERT_TRUE(doc) << r.out;
    EXPECT_EQ((*doc)["command"].text, "version");
    EXPECT_EQ((*doc)["text"].text + "\n", Kelvo({"--version"}).out);
    EXPECT_EQ((*doc)["programVersion"].text, "V1.1V0529U");
    EXPECT_TRUE(std::regex_match((*doc)["version"].text, std::regex(R"([0-9]+\.[0-9]+(\.[0-9]+)*)")));
    EXPECT_EQ((*doc)["outcome"].text, "done");
  }
}

std::vector<std::string> Split(const std::string& text, char by) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t at; (at = text.find(by, start)) != std::string::npos; start = at + 1)
    parts.push_back(text.substr(start, at - start));
  parts.push_back(text.substr(start));
  return parts;
}

// show --degrees: the time as ISO 8601 UTC, the position in decimal degrees,
// altitude, speed and climb rate in m, km/h and m/s, each header with its
// unit, the other columns as the grid has them; CSV cells without padding;
// aligned rows of one width with no trailing blanks. A date that cannot be
// is counted.
TEST(CliShow, DegreesAndIsoTimes) {
  struct Point {
    int32_t lat, lon;
    PackedDateTime utc;
    const char* time;
    const char* latText;
    const char* lonText;
  };
  const Point points[] = {
      {-337654321, 1512345678, PackDateTime(24, 5, 29, 10, 11, 12), "2024-05-29T10:11:12Z",
       "-33.7654321", "151.2345678"},
      {5, -1800000000, PackDateTime(9, 12, 31, 23, 59, 59), "2009-12-31T23:59:59Z", "0.0000005",
       "-180.0000000"},
      // A time that cannot be is given as none: not the grid's stand-in for
      // a second of 60 or more, nor the December 2255 a month field of 0
      // reads as.
      {900000000, 0, PackDateTime(24, 1, 2, 3, 4, 60), "", "90.0000000", "0.0000000"},
      {-900000000, 1, PackDateTime(0, 0, 1, 3, 4, 5), "", "-90.0000000", "0.0000001"},
  };
  std::string bytes;
  for (const Point& p : points) {
    uint8_t r[32] = {};
    auto put32 = [&](int at, uint32_t v) {
      for (int k = 0; k < 4; ++k) r[at + k] = static_cast<uint8_t>(v >> (8 * k));
    };
    put32(4, p.utc);
    put32(12, static_cast<uint32_t>(p.lat));
    put32(16, static_cast<uint32_t>(p.lon));
    put32(20, static_cast<uint32_t>(-4079));  // cm
    put32(24, 748);                           // speed cm/s (the course 0)
    put32(28, static_cast<uint16_t>(-10) | 100u << 24);  // climb cm/s, bpm
    bytes.append(reinterpret_cast<const char*>(r), sizeof r);
  }
  const std::string path = testing::TempDir() + "kelvo-cli-show.sbp";
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);

  const Captured csv = Kelvo({"show", "--csv", "--degrees", path});
  ASSERT_EQ(csv.code, kExitOk) << csv.err;
  EXPECT_EQ(csv.err, "kelvo show: 2 of 4 records have an impossible date or time (their UTC left empty)\n");
  const std::vector<std::string> rows = Split(csv.out, '\n');
  ASSERT_EQ(rows.size(), 6u) << csv.out;  // header, four points, the empty rest
  EXPECT_EQ(rows[0],
            "VUD-U2,HDOP,SVID#,Msec,UTC,SVID List,Lat (deg),Lon (deg),Alt (m),SOG (km/h),COG (deg),"
            "Climb Rate (m/s),Flags,BPM (bpm)");
  const Captured raw = Kelvo({"show", "--csv", path});
  EXPECT_EQ(raw.err, "kelvo show: 2 of 4 records have an impossible date or time (shown as the grid shows them)\n");
  // The grid's own column shows the fields as they decode.
  EXPECT_EQ(Split(Split(raw.out, '\n')[3], ',')[4], "2008-01-01 00:00:00");
  EXPECT_EQ(Split(Split(raw.out, '\n')[4], ',')[4], "2255-12-01 03:04:05");
  for (size_t i = 0; i < 4; ++i) {
    const std::vector<std::string> cells = Split(rows[i + 1], ',');
    ASSERT_EQ(cells.size(), 14u) << rows[i + 1];
    EXPECT_EQ(cells[4], points[i].time);
    EXPECT_EQ(cells[6], points[i].latText);
    EXPECT_EQ(cells[7], points[i].lonText);
    EXPECT_EQ(cells[8], "-40.79");
    EXPECT_EQ(cells[9], "26.93");
    EXPECT_EQ(cells[11], "-0.10");
    EXPECT_EQ(cells[13], "100");
    // The rest as without --degrees, and no cell padded.
    const std::vector<std::string> rawCells = Split(Split(raw.out, '\n')[i + 1], ',');
    for (size_t c : {0u, 1u, 2u, 3u, 5u, 10u, 12u, 13u}) EXPECT_EQ(cells[c], rawCells[c]);
    for (size_t c = 0; c < cells.size(); ++c) {
      if (c == 4 && !*points[i].time) continue;
      ASSERT_FALSE(cells[c].empty()) << rows[i + 1];
      EXPECT_NE(cells[c].front(), ' ') << rows[i + 1];
    }
  }
  // JSON: the same empty cell.
  const auto json = test::ParseJson(Kelvo({"--json", "show", "--degrees", path}).out);
  ASSERT_TRUE(json.has_value());
  EXPECT_EQ((*json)["rows"].items[2].items[4].text, "");
  EXPECT_EQ((*json)["rows"].items[0].items[4].text, "2024-05-29T10:11:12Z");

  const Captured table = Kelvo({"show", "--degrees", path});
  ASSERT_EQ(table.code, kExitOk);
  EXPECT_NE(table.out.find("  Alt (m)  SOG (km/h)  COG (deg)  Climb Rate (m/s)"), std::string::npos) << table.out;
  const std::vector<std::string> lines = Split(table.out, '\n');
  ASSERT_EQ(lines.size(), 6u);
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(lines[i].size(), lines[0].size()) << lines[i];
    EXPECT_NE(lines[i].back(), ' ') << lines[i];
  }

  // A part of a record at the end: warned of and ignored, the whole records listed.
  f = std::fopen(path.c_str(), "ab");
  ASSERT_NE(f, nullptr);
  std::fwrite("xyz", 1, 3, f);
  std::fclose(f);
  const Captured cut = Kelvo({"show", "--csv", path});
  EXPECT_EQ(cut.code, kExitOk);
  EXPECT_EQ(cut.out, raw.out);
  EXPECT_EQ(cut.err, "Warning: " + path + " ends in 3 bytes that make no whole record; they were ignored\n" + raw.err);
  std::remove(path.c_str());
}

// The Msec column: as stored without --degrees, as the grid has it; with
// it, a field of 1000 or more is no millisecond and is left empty. Either
// way a line on standard error counts those records.
TEST(CliShow, MillisecondsOfAThousandOrMore) {
  std::string bytes;
  for (const uint16_t ms : {250, 999, 1000, 65535}) {
    uint8_t r[32] = {};
    r[1] = 8;
    r[2] = static_cast<uint8_t>(ms);
    r[3] = static_cast<uint8_t>(ms >> 8);
    const PackedDateTime utc = PackDateTime(24, 5, 29, 10, 11, 12);
    for (int k = 0; k < 4; ++k) r[4 + k] = static_cast<uint8_t>(utc >> (8 * k));
    bytes.append(reinterpret_cast<const char*>(r), sizeof r);
  }
  const std::string path = testing::TempDir() + "kelvo-cli-show-ms.sbp";
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> msec;
    std::string note;
  };
  const Case cases[] = {
      {{"show", "--csv", path}, {"250", "999", "1000", "65535"}, "(shown as stored)"},
      {{"show", "--csv", "--degrees", path}, {"250", "999", "", ""}, "(left empty)"},
  };
  for (const Case& c : cases) {
    const Captured r = Kelvo(c.args);
    ASSERT_EQ(r.code, kExitOk) << r.err;
    const std::vector<std::string> rows = Split(r.out, '\n');
    ASSERT_EQ(rows.size(), 6u) << r.out;
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(Split(rows[i + 1], ',')[3], c.msec[i]) << rows[i + 1];
    EXPECT_EQ(r.err, "kelvo show: 2 of 4 records have a millisecond field of 1000 or more " + c.note + "\n");
  }
  std::remove(path.c_str());
}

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
