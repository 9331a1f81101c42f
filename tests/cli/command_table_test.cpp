// The table of commands and what is written from an entry: the options read
// from the arguments, the help's rows, the man page's entry; and that every
// entry's synopsis names exactly the options it parses.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/commands.h"
#include "cli/manual_page.h"

namespace kelvo::cli {
namespace {

const std::vector<Option> kOptions = {
    {.name = "--output", .alias = "-o", .value = "FILE"},
    {.name = "--first", .value = "PERCENT"},
    {.name = "--verify"},
    {.name = "--json", .global = true},
};

TEST(CommandArguments, OptionsFlagsAndPositionalWords) {
  struct Case {
    std::vector<std::string> given;
    std::string why;  // empty: parsed
    std::vector<std::string> positional = {};
    std::string output = {};  // the value of --output
    bool first = false;       // --first given
    bool verify = false;
  };
  const std::vector<Case> cases = {
      {{"a", "-o", "x.sbp", "b"}, "", {"a", "b"}, "x.sbp"},
      {{"--output=x.sbp", "--output", "y.sbp"}, "", {}, "y.sbp"},  // the last one counts
      {{"--first="}, "", {}, "", true},                          // given, though empty
      {{"--verify", "-"}, "", {"-"}, "", false, true},            // a lone "-" is a word
      {{"--", "--verify", "-o"}, "", {"--verify", "-o"}},
      {{"--bogus"}, "unknown option --bogus"},
      {{"--json"}, "unknown option --json"},  // global: never the command's
      {{"--verify=yes"}, "--verify takes no value"},
      {{"-o"}, "-o needs a value"},
      {{"-o=x"}, "unknown option -o=x"},  // "=" only after a long name
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.given));
    Arguments args;
    std::string why;
    EXPECT_EQ(args.Parse(kOptions, c.given, &why), c.why.empty());
    EXPECT_EQ(why, c.why);
    if (!c.why.empty()) continue;
    EXPECT_EQ(args.Positional(), c.positional);
    EXPECT_EQ(args.Value("--output"), c.output);
    EXPECT_EQ(args.Has("--output"), !c.output.empty());
    EXPECT_EQ(args.Has("--first"), c.first);
    EXPECT_EQ(args.Has("--verify"), c.verify);
  }
}

// A command with words, options with and without a row, a row of two lines
// and a text after them.
Command Fixture() {
  return {
      .name = "demo",
      .arguments = "go|stop [-o FILE] [--fast]",
      .help = "Does the demo.\n.5 s later it is done; see --fast, not back\\slash.",
      .words = {{{"go", "stop"}, "start or end it"}},
      .options = {{.name = "--output", .alias = "-o", .value = "FILE", .help = "where it goes,\nreplaced when whole"},
                  {.name = "--quarter", .value = "Q"},
                  {.name = "--fast", .help = "at once"}},
      .more = "Exit 0 when done.",
      .manual = "First paragraph.\n\nSecond, with rtc,sfm,gps.",
      .json = {{"file", "the file written"}},
  };
}

TEST(CommandHelp, RowsLineUpUnderTheLongestHead) {
  EXPECT_EQ(Fixture().Synopsis(), "demo go|stop [-o FILE] [--fast]");
  EXPECT_EQ(Fixture().Help(),
            "Does the demo.\n.5 s later it is done; see --fast, not back\\slash.\n"
            "  go/stop            start or end it\n"
            "  -o, --output FILE  where it goes,\n"
            "                     replaced when whole\n"
            "  --fast             at once\n"
            "Exit 0 when done.");
  Command bare = Fixture();
  bare.arguments.clear();
  bare.words.clear();
  bare.options.clear();
  bare.more.clear();
  EXPECT_EQ(bare.Synopsis(), "demo");
  EXPECT_EQ(bare.Help(), bare.help);
}

TEST(ManualPage, AnEntryInRoff) {
  EXPECT_EQ(ManualCommands({Fixture()}),
            ".TP\n"
            "\\%\\fBdemo\\fR \\%\\fBgo\\fR|\\fBstop\\fR \\%[\\fB\\-o\\fR \\%\\fIFILE\\fR] \\%[\\fB\\-\\-fast\\fR]\n"
            "Does the demo.\n\\&.5 s later it is done; see \\fB\\-\\-fast\\fR, not back\\eslash.\n"
            ".RS\n"
            ".TP\n\\%\\fBgo\\fR, \\%\\fBstop\\fR\nStart or end it.\n"
            ".TP\n\\%\\fB\\-o\\fR, \\%\\fB\\-\\-output\\fR \\%\\fIFILE\\fR\nWhere it goes,\nreplaced when whole.\n"
            ".TP\n\\%\\fB\\-\\-fast\\fR\nAt once.\n"
            ".RE\n"
            ".IP\nExit 0 when done.\n"
            ".IP\nFirst paragraph.\n"
            ".IP\nSecond, with rtc,\\:sfm,\\:gps.\n"
            ".IP\nWith\n.BR \\-\\-json :\n"
            "one object with command, outcome, detail (when it did not succeed) and exit, and:\n"
            ".RS\n.TP\n.B file\nthe file written\n.RE\n");
  const std::string page = ".TH KELVO 1\n.SH COMMANDS\n@COMMANDS@\n.SH PORTS\n";
  EXPECT_EQ(ManualPage(page, {Fixture()}), ".TH KELVO 1\n.SH COMMANDS\n" + ManualCommands({Fixture()}) + ".SH PORTS\n");
  EXPECT_EQ(ManualPage(".SH COMMANDS\n", {Fixture()}), ".SH COMMANDS\n");
}

// The synopsis is what --help, the man page and the completion show of a
// command's options: it names each option the command parses, and only
// those (a global one too, where the help explains it).
TEST(CommandTable, EachSynopsisNamesTheOptionsParsed) {
  const std::regex option(R"((^|[\[ |])(--?[a-z][a-z0-9-]*))");
  std::set<std::string> names;
  for (const Command& c : Commands()) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(names.insert(c.name).second) << "twice in the table";
    EXPECT_TRUE(c.run) << "no work";
    std::set<std::string> shown;
    for (std::sregex_iterator m(c.arguments.begin(), c.arguments.end(), option), end; m != end; ++m)
      shown.insert((*m)[2]);
    std::set<std::string> parsed;
    for (const Option& o : c.options) {
      parsed.insert(o.name);
      if (!o.alias.empty()) parsed.insert(o.alias);
    }
    // An option is shown by its alias or its name ("-o FILE" for --output).
    for (const std::string& s : shown) EXPECT_NE(c.FindOption(s), nullptr) << s << " is shown, not parsed";
    for (const Option& o : c.options)
      EXPECT_TRUE(shown.count(o.name) || shown.count(o.alias)) << o.name << " is parsed, not shown";
    if (c.rawArguments) {
      EXPECT_TRUE(c.options.empty()) << "options it never parses";
    }
    if (c.needs == Needs::Nothing) {
      EXPECT_EQ(c.yes, "") << "a Yes before a command that touches nothing";
    }
  }
}

}  // namespace
}  // namespace kelvo::cli
