// What kelvo --help, kelvo COMMAND --help and kelvo --version print, as text
// and under --json, and the exit codes they tell.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/commands.h"
#include "cli_capture.h"
#include "json_reader.h"

namespace kelvo::cli {
namespace {

using kelvo::test::Captured;

// `kelvo ARGS` with KELVO_PORT as given (null: unset).
Captured Kelvo(const std::vector<std::string>& args, const char* envPort = nullptr) {
  return kelvo::test::RunCaptured(args, envPort);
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

}  // namespace
}  // namespace kelvo::cli
