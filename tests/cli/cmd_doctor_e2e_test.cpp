// `kelvo doctor` run as a program on this machine: a line per check.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "sim_harness.h"

namespace kelvo::test {
namespace {

// `kelvo doctor` on this machine: whatever it finds, one line per finding
// with a mark, the JSON form holding the same findings, and an exit code that
// agrees with both. A dangling link of its own COM map folder is reported.
TEST(CliDoctor, RunsOnThisMachineWithALinePerCheck) {
  TempConfigHome home;
  std::filesystem::create_directories(home.MapFolder());
  std::filesystem::create_symlink("/nonexistent/kelvo-gone", home.MapFolder() + "/COM9");

  setenv("LC_ALL", "C.UTF-8", 1);
  const RunResult text = RunKelvo({"doctor"});
  const RunResult json = RunKelvo({"doctor", "--json"});
  // Without UTF-8 the marks are words.
  setenv("LC_ALL", "C", 1);
  const RunResult plain = RunKelvo({"doctor"});
  unsetenv("LC_ALL");
  std::string marksAsWords = text.out;
  for (const auto& [mark, word] : {std::pair<std::string, std::string>{"\u2714 ", "ok "}, {"\u2718 ", "FAIL "}})
    for (size_t at = 0; (at = marksAsWords.find(mark, at)) != std::string::npos;)
      marksAsWords.replace(at, mark.size(), word);
  EXPECT_EQ(plain.out, marksAsWords);
  ASSERT_TRUE(text.exitCode == 0 || text.exitCode == 1) << text.out << text.err;
  EXPECT_EQ(json.exitCode, text.exitCode) << json.out << json.err;
  EXPECT_EQ(text.err, "");

  std::vector<std::string> lines;
  for (size_t at = 0; at < text.out.size();) {
    const size_t end = text.out.find('\n', at);
    lines.push_back(text.out.substr(at, end - at));
    at = end == std::string::npos ? text.out.size() : end + 1;
  }
  for (const std::string& line : lines)
    EXPECT_TRUE(line.rfind("\u2714 ", 0) == 0 || line.rfind("\u2718 ", 0) == 0) << line;
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "\u2718 COM9 in the COM map folder points to /nonexistent/kelvo-gone, which "
                      "is gone; fix: rm '" + home.MapFolder() + "/COM9'"),
            lines.end())
      << text.out;

  size_t checks = 0;
  for (size_t at = json.out.find("\"check\":"); at != std::string::npos;
       at = json.out.find("\"check\":", at + 1))
    ++checks;
  EXPECT_EQ(checks, lines.size()) << json.out;
  for (const char* check :
       {"port", "group", "modemmanager", "brltty", "holder", "com-map", "gpsbabel", "display"})
    EXPECT_NE(json.out.find(std::string("\"check\":\"") + check + "\""), std::string::npos) << check;
  EXPECT_EQ(json.out.rfind(text.exitCode == 0 ? "{\"ok\":true," : "{\"ok\":false,", 0), 0u) << json.out;

  EXPECT_EQ(RunKelvo({"doctor", "now"}).exitCode, 2);
}

}  // namespace
}  // namespace kelvo::test
