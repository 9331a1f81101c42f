// Golden transcripts of `kelvo`: standard output, standard error and the exit
// code of every command, run in this process against the in-process device on
// the manual clock, for its success, for a device that does not answer and
// for its main failure. `kelvo ports` and `kelvo doctor` describe this
// machine and are left out. KELVO_UPDATE_GOLDEN=1 rewrites the files in
// tests/golden/cli.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/commands.h"
#include "golden.h"
#include "inproc_sim.h"
#include "scratch_dir.h"
#include "sim_harness.h"
#include "cli_capture.h"
#include "json_reader.h"

namespace kelvo::cli {
namespace {

// Runs each row of a table as one golden test. Cases() builds the rows, INSTANTIATE_TEST_SUITE_P
// turns them into named tests, and the test body plays one row. It fills a scratch folder, starts
// a simulated device, calls RunCli with temporary files as its streams and joins the command, exit
// code and both outputs into one text. Whatever changes from run to run must be replaced in that
// text before it is compared with the golden file. A document printed under --json is also checked
// against the command table.
struct Case {
  // Two rows with the same name would be compared with the same golden file, so names must be
  // unique.
  std::string name;                           // the golden file's name, without .txt
  std::vector<std::string> simArgs;           // kelvo-sim's options
  std::vector<std::string> args;              // kelvo's, after "--port COM3"
  // Null when the command needs no file beforehand; otherwise it is called with the scratch
  // folder's path before the device starts.
  std::function<void(const std::string&)> prepare = nullptr;  // files in the current folder
  // The arguments name COM3 in every row, so another value here leaves nothing answering there, as
  // in info-port-missing with COM9. Rows are filled by position, so such a row must also spell out
  // prepare, if only as nullptr.
  std::string simPort = "COM3";               // where the device answers
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of Case. Without
// it a failure would show the parameter as raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

using kelvo::test::FixtureSbp;
using kelvo::test::WriteFileBytes;

using kelvo::test::ReadBack;

// The lambdas capture nothing, so the copies stored in the rows stay usable after this function
// returns. They write files only when a test calls them.
std::vector<Case> Cases() {
  auto firmware = [](const std::string& dir) { WriteFileBytes(dir + "/fw.bin", kelvo::test::ImageBytes(3000, 1)); };
  // The trk download and trk-to-rmc rows that use this pass no file name, so the name must be the
  // one those commands arrive at by themselves.
  auto image = [](const std::string& dir) {
    WriteFileBytes(dir + "/Drimo_TRK_64KB.bin", kelvo::test::ImageBytes(65536, 5));
  };
  auto upload = [](const std::string& dir) {
    WriteFileBytes(dir + "/Drimo_TRK_64KB_X.BIN", kelvo::test::ImageBytes(65536, 5));
  };
  // Serves as the input of convert and show, and as the file already in the way in
  // download-overwrite-declined.
  auto log = [](const std::string& dir) { WriteFileBytes(dir + "/log.sbp", FixtureSbp()); };
  // Rows with --yes skip the question; the declined ones leave it out and meet an empty standard
  // input. In log-state-json-ok the capacity of 320000 bytes holds 10000 records of 32 bytes, so
  // 9999 points are 99.99 percent, which must be cut to 99.9 and not rounded up.
  std::vector<Case> cases = {
      {"info-ok", {"--serial", "1234", "--user", "bob"}, {"info"}},
      {"info-no-answer", {"--fault", "drop"}, {"info"}},
      {"info-port-missing", {}, {"info"}, nullptr, "COM9"},
      {"info-json-ok", {}, {"--json", "info"}},
      {"log-state-ok", {"--points", "1000"}, {"log-state"}},
      {"log-state-no-answer", {"--fault", "drop"}, {"log-state"}},
      // 9999 of 10000 points: 99.9, not the 100 of a log that is full.
      {"log-state-json-ok", {"--points", "9999", "--capacity", "320000"}, {"--json", "log-state"}},
      {"download-ok", {"--points", "300"}, {"download", "-o", "log.sbp"}},
      {"download-no-answer", {"--points", "300", "--fault", "drop@04"}, {"download", "-o", "log.sbp"}},
      {"download-unwritable", {"--points", "300"}, {"download", "-o", "missing/log.sbp"}},
      {"download-first-ok", {"--points", "300"}, {"download", "-o", "first.sbp", "--first", "50"}},
      {"download-first-no-point", {"--points", "50"}, {"download", "-o", "first.sbp", "--first", "1"}},
      {"download-empty-log", {"--points", "0"}, {"download", "-o", "log.sbp"}},
      {"download-overwrite-declined", {"--points", "300"}, {"download", "-o", "log.sbp"}, log},
      {"clear-ok", {}, {"--yes", "clear"}},
      {"clear-no-answer", {"--fault", "drop@0B"}, {"--yes", "clear"}},
      {"clear-declined", {}, {"clear"}},
      {"clear-quick-ok", {}, {"--yes", "clear", "--quick"}},
      {"update-ok", {}, {"--yes", "update", "fw.bin"}, firmware},
      {"update-no-answer", {"--fault", "drop@14"}, {"--yes", "update", "fw.bin"}, firmware},
      {"update-no-file", {}, {"--yes", "update", "none.bin"}},
      // The tool's own track memory image is no firmware: nothing goes out without a Yes.
      {"update-track-image-declined", {}, {"update", "Drimo_TRK_64KB.bin"}, image},
      {"set-serial-ok", {}, {"set-serial", "987654321"}},
      {"set-serial-no-answer", {"--fault", "drop@05.02"}, {"set-serial", "987654321"}},
      {"set-serial-bad-number", {}, {"set-serial", "98x654321"}},
      {"set-user-ok", {}, {"set-user", "alice"}},
      {"set-user-no-answer", {"--fault", "drop@05.03"}, {"set-user", "alice"}},
      {"set-user-too-long", {}, {"set-user", "abcdefghijklmnopq"}},
      {"selftest-ok", {}, {"selftest"}},
      {"selftest-no-answer", {"--fault", "drop@13"}, {"selftest"}},
      {"selftest-items-fail", {"--bit-pass-mask", "0"}, {"selftest"}},
      {"selftest-json-ok", {}, {"--json", "selftest", "--items", "gps,battery"}},
      {"battery-ok", {"--battery", "4122"}, {"battery"}},
      {"battery-no-answer", {"--fault", "drop@34"}, {"battery"}},
      {"battery-bad-reply", {"--fault", "badsum@34"}, {"battery"}},
      {"battery-json-ok", {}, {"--json", "battery"}},
      {"trk-download-ok", {"--trk-random", "3"}, {"trk", "download"}},
      {"trk-download-no-answer", {"--fault", "drop@04"}, {"trk", "download"}},
      {"trk-download-overwrite-declined", {}, {"trk", "download"}, image},
      {"trk-download-unwritable", {}, {"--yes", "trk", "download"},
       [](const std::string& dir) { std::filesystem::create_directory(dir + "/Drimo_TRK_64KB.bin"); }},
      {"trk-upload-ok", {}, {"--yes", "trk", "upload"}, upload},
      {"trk-upload-no-answer", {"--fault", "drop@1D"}, {"--yes", "trk", "upload"}, upload},
      {"trk-upload-no-file", {}, {"trk", "upload"}},
      {"trk-erase-ok", {}, {"--yes", "trk", "erase"}},
      {"trk-erase-no-answer", {"--fault", "drop@1E"}, {"--yes", "trk", "erase"}},
      {"trk-erase-declined", {}, {"trk", "erase"}},
      // The third sector of quarter 1 is never acknowledged: the other quarters are erased.
      {"trk-erase-json-one-quarter-fails",
       {"--fault", "drop@1E:7", "--fault", "drop@1E:8", "--fault", "drop@1E:9"},
       {"--json", "--yes", "trk", "erase"}},
      {"console-ok", {}, {"console", "A0 A2 00 01 01 00 01 B0 B3"}},
      {"console-no-answer", {"--fault", "drop"}, {"console", "A0 A2 00 01 01 00 01 B0 B3"}},
      {"console-bad-hex", {}, {"console", "A0 ZZ"}},
      {"convert-ok", {}, {"convert", "log.sbp", "--formats", "nmea,plt"}, log},
      {"convert-no-file", {}, {"convert", "none.sbp"}},
      {"show-ok", {}, {"show", "log.sbp"}, log},
      {"show-no-file", {}, {"show", "none.sbp"}},
      {"trk-to-rmc-ok", {}, {"trk-to-rmc"}, image},
      {"trk-to-rmc-no-file", {}, {"trk-to-rmc"}},
  };
  // The code is kept as text because it is pasted into the --fault option. A new line here adds
  // three rows, each needing a golden file of its own.
  const struct {
    const char* action;
    const char* code;
  } controls[] = {{"nmea-on", "15"}, {"nmea-off", "16"},   {"gps-on", "17"}, {"gps-off", "18"},
                  {"cold-start", "19"}, {"debug-on", "1B"}, {"reboot", "14"}};
  // For nmea-on this gives control-nmea-on-ok without a fault, control-nmea-on-no-answer with
  // drop@15 and control-nmea-on-bad-reply with badsum@15.
  for (const auto& c : controls) {
    const std::string base = std::string("control-") + c.action;
    cases.push_back({base + "-ok", {}, {"control", c.action}});
    cases.push_back({base + "-no-answer", {"--fault", std::string("drop@") + c.code}, {"control", c.action}});
    cases.push_back({base + "-bad-reply", {"--fault", std::string("badsum@") + c.code}, {"control", c.action}});
  }
  return cases;
}

// A document holds the run's members and those its command's entry tells of
// (the man page lists them), no others.
void ExpectOnlyFigures(const std::string& printed) {
  const auto doc = test::ParseJson(printed);
  // A failed ASSERT leaves only this function; the caller still goes on to compare the transcript.
  ASSERT_TRUE(doc && doc->type == test::JsonValue::Type::Object) << printed;
  const Command* entry = FindCommand((*doc)["command"].text);
  ASSERT_NE(entry, nullptr) << printed;
  std::set<std::string> figures = {"command", "outcome", "detail", "exit"};
  for (const Figure& f : entry->json) figures.insert(f.key);
  // The check goes one way: a key outside the set fails, but a listed figure that the document
  // lacks is not reported here.
  for (const auto& [key, value] : doc->members) EXPECT_TRUE(figures.count(key)) << key << " is not in the table";
}

class GoldenCliTest : public ::testing::TestWithParam<Case> {};

TEST_P(GoldenCliTest, TranscriptIsUnchanged) {
  const Case& c = GetParam();
  kelvo::test::TempConfigHome home;
  // Also becomes the current folder, which is why rows can use bare names such as fw.bin while
  // prepare writes through the full path.
  const kelvo::test::ScratchDir scratch("kelvo-golden-");
  const std::string& dir = scratch.path();
  if (c.prepare) c.prepare(dir);
  std::string transcript;
  {
    // RunCli is given pointers to this device's clock and serial port, so the device must outlive
    // that call.
    kelvo::test::InProcessSim device(c.simArgs, c.simPort);
    ASSERT_TRUE(device.ok()) << device.error();
    // The port goes first so that a row's own global options still stand before its command, as in
    // "--port COM3 --json info".
    std::vector<std::string> args = {"--port", "COM3"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    FILE* out = std::tmpfile();
    FILE* err = std::tmpfile();
    // Left empty, so a question meets end of file at once instead of waiting for a terminal.
    FILE* in = std::tmpfile();
    const int code = RunCli(args, out, err, in, nullptr, &device.clock, &device.serial);
    // Only the input is done with; ReadBack still has to read the other two.
    std::fclose(in);
    std::string command = "kelvo";
    // Arguments are joined without quotes, so the single argument of console-ok looks like several
    // words in the transcript.
    for (const std::string& a : args) command += " " + a;
    const std::string printed = ReadBack(out);
    // No newline is added after standard output, so output that lacks its last one shows up as a
    // "--- stderr" marker in mid-line.
    transcript = "$ " + command + "\n--- exit " + std::to_string(code) + "\n--- stdout\n" + printed +
                 "--- stderr\n" + ReadBack(err);
    if (std::find(args.begin(), args.end(), "--json") != args.end()) ExpectOnlyFigures(printed);
  }
  transcript = kelvo::test::ReplaceAll(transcript, dir, "<dir>");
  // Byte rates and times of the live bar are the wall clock's.
  static const std::regex rate(R"(\d+\.\d KB/s)");
  // "12.3 KB/s" becomes "<rate> KB/s". Exactly one decimal is matched, so a rate printed as "12.34
  // KB/s" would stay and make the transcript differ between runs.
  transcript = std::regex_replace(transcript, rate, "<rate> KB/s");
  // The default log file name carries the date and time of the connection.
  static const std::regex stamp(R"(_\d{8}_\d{6}\.sbp)");
  // A name ending in "_12345678_123456.sbp" ends in "_<date>_<time>.sbp" afterwards; fixed names
  // such as log.sbp do not match.
  transcript = std::regex_replace(transcript, stamp, "_<date>_<time>.sbp");
  kelvo::test::ExpectGolden(KELVO_GOLDEN_DIR "/cli", c.name + ".txt", transcript);
}

INSTANTIATE_TEST_SUITE_P(Commands, GoldenCliTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           // gtest takes only letters, digits and underscores in a parameter's
                           // name, so info-ok runs as info_ok. Names that differ only in dash and
                           // underscore would collide here.
                           std::string name = info.param.name;
                           for (char& ch : name)
                             if (ch == '-') ch = '_';
                           return name;
                         });

}  // namespace
}  // namespace kelvo::cli
