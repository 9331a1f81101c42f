// The Windows command line for GPSBabel: every argument must come back
// unchanged from the C runtime's parser, whatever blanks, quotes and
// backslashes a file name holds; and the program is found where expected.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>

#include "platform/windows_command_line.h"

namespace kelvo {
namespace {

// The Microsoft C runtime's reading of a command line into argv (the rules
// CommandLineToArgvW shares): the program word verbatim up to the next
// quote or blank, then 2n backslashes and a quote give n backslashes and
// toggle quoting, 2n+1 give n and a literal quote, "" inside quotes is a quote.
std::vector<std::string> ParseCommandLine(const std::string& line) {
  std::vector<std::string> argv;
  size_t i = 0;
  std::string program;
  if (i < line.size() && line[i] == '"') {
    for (++i; i < line.size() && line[i] != '"'; ++i) program.push_back(line[i]);
    if (i < line.size()) ++i;
  } else {
    for (; i < line.size() && line[i] != ' ' && line[i] != '\t'; ++i) program.push_back(line[i]);
  }
  argv.push_back(program);
  for (;;) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size()) break;
    std::string arg;
    bool quoted = false;
    while (i < line.size()) {
      size_t n = 0;
      while (i < line.size() && line[i] == '\\') {
        ++n;
        ++i;
      }
      if (i < line.size() && line[i] == '"') {
        arg.append(n / 2, '\\');
        if (n % 2 == 1) {
          arg.push_back('"');
          ++i;
        } else if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
          arg.push_back('"');
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
        continue;
      }
      arg.append(n, '\\');
      if (i >= line.size()) break;
      if (!quoted && (line[i] == ' ' || line[i] == '\t')) break;
      arg.push_back(line[i++]);
    }
    argv.push_back(arg);
  }
  return argv;
}

TEST(WindowsCommandLineTest, ArgumentsAreQuotedOnlyWhenNeededAndReadBackUnchanged) {
  struct Case {
    std::string argument;
    std::string quoted;
  };
  const std::vector<Case> cases = {
      {"-t", "-t"},
      {"kml,lines=1,points=0,line_width=5,line_color=A00000A0,floating=0",
       "kml,lines=1,points=0,line_width=5,line_color=A00000A0,floating=0"},
      {"C:\\logs\\day1.NMEA", "C:\\logs\\day1.NMEA"},  // backslashes alone stay as they are
      {"", "\"\""},
      {"my track.NMEA", "\"my track.NMEA\""},
      {"tab\there", "\"tab\there\""},
      {"line\nbreak", "\"line\nbreak\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"a\"b", "\"a\\\"b\""},
      {"C:\\dir with blank\\", "\"C:\\dir with blank\\\\\""},  // the closing quote stays a quote
      {"x\\\"y", "\"x\\\\\\\"y\""},                          // backslash before a quote
      {"\\\\server\\share\\a b", "\"\\\\server\\share\\a b\""},
      {"end\\\\", "end\\\\"},
      {"two\\\\ blank\\\\", "\"two\\\\ blank\\\\\\\\\""},
  };
  std::vector<std::string> args;
  for (const Case& c : cases) {
    EXPECT_EQ(QuoteWindowsArgument(c.argument), c.quoted) << c.argument;
    args.push_back(c.argument);
  }
  const std::string program = "C:\\Program Files\\GPSBabel\\gpsbabel.exe";
  std::vector<std::string> expected = {program};
  expected.insert(expected.end(), args.begin(), args.end());
  EXPECT_EQ(ParseCommandLine(WindowsCommandLine(program, args)), expected);
}

TEST(WindowsCommandLineTest, TheProgramComesFirstAndQuoted) {
  EXPECT_EQ(WindowsCommandLine("C:\\kelvo\\gpsbabel.exe", {"-i", "nmea", "-f", "a b.NMEA"}),
            "\"C:\\kelvo\\gpsbabel.exe\" -i nmea -f \"a b.NMEA\"");
  EXPECT_EQ(WindowsCommandLine("gpsbabel.exe", {}), "\"gpsbabel.exe\"");
}

TEST(WindowsCommandLineTest, ProgramIsFoundBesideUsFirstThenOnPathInOrderThenInItsInstallFolder) {
  const std::set<std::string> files = {
      "C:\\kelvo\\gpsbabel.exe", "C:\\tools\\gpsbabel.exe",
      "C:\\Program Files\\GPSBabel\\gpsbabel.exe", "D:\\bin\\gpsbabel.com"};
  // File names as Windows matches them: letter case aside.
  const auto lower = [](std::string t) {
    for (char& ch : t) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return t;
  };
  const auto isFile = [&](const std::string& p) {
    return std::any_of(files.begin(), files.end(), [&](const std::string& f) { return lower(f) == lower(p); });
  };
  struct Case {
    std::string name, own, path;
    std::optional<std::string> found;
    std::vector<std::string> programFolders = {};
  };
  const std::vector<Case> cases = {
      // Not beside us nor on PATH: the installer's folder.
      {"gpsbabel", "C:\\elsewhere", "C:\\none", "C:\\Program Files\\gpsbabel\\gpsbabel.exe",
       {"C:\\Program Files (x86)", "C:\\Program Files"}},
      {"gpsbabel.exe", "C:\\kelvo", "", "C:\\kelvo\\gpsbabel.exe", {"C:\\Program Files"}},  // beside us first
      {"gpsbabel.exe", "C:\\elsewhere", "C:\\tools", "C:\\tools\\gpsbabel.exe", {"C:\\Program Files"}},  // PATH next
      {"C:\\missing\\gpsbabel.exe", "", "", std::nullopt, {"C:\\Program Files"}},  // a folder given: no search
      {"gpsbabel.exe", "C:\\kelvo", "C:\\tools", "C:\\kelvo\\gpsbabel.exe"},
      {"gpsbabel.exe", "C:\\elsewhere", "C:\\none;;\"C:\\Program Files\\GPSBabel\";C:\\tools",
       "C:\\Program Files\\GPSBabel\\gpsbabel.exe"},
      {"gpsbabel.exe", "", "C:\\tools\\;C:\\kelvo", "C:\\tools\\gpsbabel.exe"},
      {"gpsbabel", "C:\\kelvo\\", "", "C:\\kelvo\\gpsbabel.exe"},  // .exe added
      {"gpsbabel.com", "C:\\kelvo", "D:\\bin", "D:\\bin\\gpsbabel.com"},
      {"C:\\tools\\gpsbabel.exe", "C:\\kelvo", "", "C:\\tools\\gpsbabel.exe"},  // taken as it is
      {"C:\\missing\\gpsbabel.exe", "C:\\kelvo", "C:\\tools", std::nullopt},
      {".\\gpsbabel.exe", "C:\\kelvo", "C:\\tools", std::nullopt},  // a folder: no search
      {"gpsbabel.exe", "C:\\elsewhere", "C:\\none", std::nullopt},
      {"", "C:\\kelvo", "C:\\tools", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindWindowsProgram(c.name, c.own, c.path, isFile, c.programFolders), c.found)
        << c.name << " | " << c.path;
  }
}

}  // namespace
}  // namespace kelvo
