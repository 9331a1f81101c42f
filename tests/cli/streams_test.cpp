// Which stream holds what, for every command that has a result, plain, with
// -q and with --json: standard output holds the results alone (the info
// block, the rows, "saved ...", the files written), or under --json exactly
// one JSON document, also when the command fails; the device's memo lines,
// the status and the diagnostics go to standard error, and -q leaves only
// the results and the errors there. Run in this process against the
// in-process device on the manual clock.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/commands.h"
#include "cli_capture.h"
#include "inproc_sim.h"
#include "scratch_dir.h"
#include "json_reader.h"
#include "sim_harness.h"

namespace kelvo::cli {
namespace {

using test::JsonValue;

struct Case {
  std::string label;
  std::vector<std::string> simArgs;  // the device's options
  std::vector<std::string> args;     // kelvo's, after "--port COM3" and the mode's option
  int code;                          // the exit code in every mode
  // What every line of standard output matches (plain and -q); empty: the
  // command has no result in words, standard output stays empty.
  std::string resultLine;
  // A memo line the plain run shows on standard error and -q leaves out;
  // empty when the command has none.
  std::string memo;
  // --json: the document's outcome and the members it must have. An empty
  // outcome: the command writes a document of its own (a list).
  std::string outcome;
  std::vector<std::string> members = {};
  std::function<void(const std::string&)> prepare = nullptr;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.label; }

using kelvo::test::FixtureSbp;
using kelvo::test::WriteFileBytes;

std::vector<Case> Cases() {
  auto log = [](const std::string& dir) { WriteFileBytes(dir + "/log.sbp", FixtureSbp()); };
  auto firmware = [](const std::string& dir) { WriteFileBytes(dir + "/fw.bin", kelvo::test::ImageBytes(3000, 1)); };
  auto image = [](const std::string& dir) {
    WriteFileBytes(dir + "/Drimo_TRK_64KB.bin", kelvo::test::ImageBytes(65536, 5));
  };
  const std::string connected = "Device connected \n";
  const std::string info = "(Firmware version|Serial number|User name|Points logged|Maximum points|Window caption|"
                           "Log file name): +.*";
  return {
      {"info", {}, {"info"}, 0, info, connected, "done", {"firmware", "serial", "points", "logFile"}},
      {"info_no_answer", {"--fault", "drop"}, {"info"}, 1, "", "Open COM port error!\n", "failed"},
      {"download", {"--points", "300"}, {"download", "-o", "log.sbp"}, 0, R"(saved log\.sbp \(9600 bytes\))",
       "===Summary===\n", "done", {"file", "bytes", "newBytes", "blocksRetried", "seconds"}},
      {"download_no_answer", {"--points", "600", "--fault", "drop@04:2+"}, {"download", "-o", "log.sbp"}, 1, "",
       "Start downloading(", "no-answer", {"file", "bytes", "newBytes"}},
      {"clear", {}, {"--yes", "clear", "--quick"}, 0, "", connected, "done", {"mode"}},
      {"update", {}, {"--yes", "update", "fw.bin"}, 0, "", "BootLoader Found\n", "done",
       {"file", "bytes", "seconds"}, firmware},
      {"update_no_file", {}, {"update", "none.bin"}, 2, "", "", "usage"},
      // Not a .bin: sent only on Yes, and nobody here to say it.
      {"update_not_confirmed", {}, {"update", "fw.img"}, 2, "", "", "usage", {},
       [](const std::string& dir) { WriteFileBytes(dir + "/fw.img", kelvo::test::ImageBytes(3000, 1)); }},
      {"set_serial", {}, {"set-serial", "987654321"}, 0, "", connected, "done", {"serial"}},
      {"set_user", {}, {"set-user", "alice"}, 0, "", connected, "done", {"user"}},
      {"set_user_refused", {}, {"set-user", "abcdefghijklmnopq"}, 2, "", "", "usage"},
      {"control", {}, {"control", "gps-on"}, 0, "", connected, "done", {"action"}},
      {"selftest", {}, {"selftest"}, 0,
       R"((Test mask sent|Pass mask|Battery): +.*|\w+ +.* +(PASS|FAIL|NOT TESTED.*))", connected, "done",
       {"mask", "items", "passed"}},
      {"battery", {"--battery", "4122"}, {"battery"}, 0, R"(Battery: 4122)", connected, "done", {"battery"}},
      {"trk_download", {}, {"trk", "download"}, 0, R"(saved .*Drimo_TRK_64KB\.bin \(65536 bytes\))", connected,
       "done", {"action", "file", "bytes"}},
      {"trk_erase", {}, {"--yes", "trk", "erase", "--quarter", "2"}, 0, "", connected, "done",
       {"action", "quarter"}},
      // Erasing needs a Yes, and nobody here to say it: the device is not touched.
      {"trk_erase_unconfirmed", {}, {"trk", "erase"}, 2, "", "", "usage"},
      {"console", {}, {"console", "A0 A2 00 01 01 00 01 B0 B3"}, 0, R"((T|TX):[0-9A-F ]+|([0-9A-F]{2} )+)", "",
       "done", {"sent", "received"}},
      {"convert", {}, {"convert", "log.sbp", "--formats", "nmea,plt"}, 0, R"(wrote log\.(NMEA|plt))",
       "converting...\n", "done", {"files", "points"}, log},
      {"convert_no_file", {}, {"convert", "none.sbp"}, 1, "", "", "failed"},
      {"show", {}, {"show", "log.sbp", "--csv"}, 0, R"([^,]*(,[^,]*){13})", "", "done",
       {"columns", "rows", "records"}, log},
      {"stats", {}, {"stats", "log.sbp"}, 0, R"(.+)", "", "", {}, log},
      {"plot", {}, {"plot", "log.sbp", "-o", "p.svg"}, 0, R"(p\.svg: \d+x\d+, .*)", "", "done",
       {"file", "points", "pointsDrawn"}, log},
      {"trk_to_rmc", {}, {"trk-to-rmc"}, 0, R"(wrote TRK_[0-3]_RMC\.TXT)", "", "done", {"files"}, image},
  };
}

enum class Mode { Plain, Quiet, Json };

kelvo::test::Captured RunIn(const Case& c, Mode mode) {
  kelvo::test::TempConfigHome home;
  const kelvo::test::ScratchDir scratch("kelvo-streams-");
  if (c.prepare) c.prepare(scratch.path());
  kelvo::test::Captured r;
  {
    kelvo::test::InProcessSim device(c.simArgs);
    EXPECT_TRUE(device.ok()) << device.error();
    std::vector<std::string> args = {"--port", "COM3"};
    if (mode == Mode::Quiet) args.push_back("-q");
    // --json after the command, where it is taken as before it.
    args.insert(args.end(), c.args.begin(), c.args.end());
    if (mode == Mode::Json) args.push_back("--json");
    r = kelvo::test::RunCaptured(args, nullptr, &device.clock, &device.serial);
  }
  return r;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Standard output holds results alone: every line one of the command's.
void ExpectOnlyResults(const Case& c, const std::string& out) {
  if (c.resultLine.empty()) {
    EXPECT_EQ(out, "");
    return;
  }
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out.back(), '\n');
  const std::regex result(c.resultLine);
  for (const std::string& line : Lines(out)) EXPECT_TRUE(std::regex_match(line, result)) << "[" << line << "]";
}

class StreamsTest : public ::testing::TestWithParam<Case> {};

TEST_P(StreamsTest, ResultsOnStandardOutputTheRestOnStandardError) {
  const Case& c = GetParam();
  const kelvo::test::Captured plain = RunIn(c, Mode::Plain);
  const kelvo::test::Captured quiet = RunIn(c, Mode::Quiet);
  const kelvo::test::Captured json = RunIn(c, Mode::Json);

  {
    SCOPED_TRACE("plain\n--- stdout\n" + plain.out + "--- stderr\n" + plain.err);
    EXPECT_EQ(plain.code, c.code);
    ExpectOnlyResults(c, plain.out);
    if (!c.memo.empty()) EXPECT_NE(plain.err.find(c.memo), std::string::npos);
  }
  {
    SCOPED_TRACE("-q\n--- stdout\n" + quiet.out + "--- stderr\n" + quiet.err);
    EXPECT_EQ(quiet.code, c.code);
    ExpectOnlyResults(c, quiet.out);
    EXPECT_EQ(Lines(quiet.out).size(), Lines(plain.out).size());
    if (!c.memo.empty()) EXPECT_EQ(quiet.err.find(c.memo), std::string::npos);
    EXPECT_EQ(quiet.err.find("status: "), std::string::npos);
    // A failure still says why.
    if (c.code != 0) EXPECT_NE(quiet.err, "");
  }
  {
    SCOPED_TRACE("--json\n--- stdout\n" + json.out + "--- stderr\n" + json.err);
    EXPECT_EQ(json.code, c.code);
    ASSERT_EQ(json.out.find('\n'), json.out.size() - 1) << "one line, one document";
    const auto doc = test::ParseJson(json.out);
    ASSERT_TRUE(doc.has_value()) << "not one JSON value";
    if (!c.memo.empty()) EXPECT_NE(json.err.find(c.memo), std::string::npos);
    // Every member is one the command's entry tells of (the man page lists
    // them): the run's own ones aside, those of the document or its items.
    const Command* entry = FindCommand(c.args[c.args[0] == "--yes" ? 1 : 0]);
    ASSERT_NE(entry, nullptr);
    std::set<std::string> figures = {"command", "outcome", "detail", "exit"};
    for (const Figure& f : entry->json) figures.insert(f.key);
    const std::vector<JsonValue> objects = doc->type == JsonValue::Type::Array ? doc->items : std::vector{*doc};
    for (const JsonValue& object : objects)
      for (const auto& [key, value] : object.members) EXPECT_TRUE(figures.count(key)) << key << " is not in the table";
    if (c.outcome.empty()) return;
    ASSERT_EQ(doc->type, JsonValue::Type::Object);
    EXPECT_EQ((*doc)["command"].text, c.args[c.args[0] == "--yes" ? 1 : 0]);
    EXPECT_EQ((*doc)["outcome"].text, c.outcome);
    EXPECT_EQ((*doc)["exit"].number, c.code);
    for (const std::string& member : c.members) EXPECT_TRUE(doc->Has(member)) << member;
    if (c.code != 0) {
      EXPECT_EQ((*doc)["detail"].type, JsonValue::Type::String);
      EXPECT_NE((*doc)["detail"].text, "");
    } else {
      EXPECT_FALSE(doc->Has("detail"));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Commands, StreamsTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.label; });

// The values of a document, read back: a download's file and byte counts,
// and a failure's cause in the words of standard error.
TEST(StreamsJson, DocumentsCarryTheRunsFigures) {
  Case download = Cases()[2];
  const kelvo::test::Captured ok = RunIn(download, Mode::Json);
  const auto doc = test::ParseJson(ok.out);
  ASSERT_TRUE(doc) << ok.out;
  EXPECT_EQ((*doc)["file"].text, "log.sbp");
  EXPECT_EQ((*doc)["bytes"].number, 9600);
  EXPECT_EQ((*doc)["newBytes"].number, 9600);
  EXPECT_EQ((*doc)["blocksRetried"].number, 0);
  // The human result is not lost: it moves to standard error.
  EXPECT_NE(ok.err.find("saved log.sbp (9600 bytes)\n"), std::string::npos) << ok.err;

  const kelvo::test::Captured broken = RunIn(Cases()[3], Mode::Json);
  const auto failed = test::ParseJson(broken.out);
  ASSERT_TRUE(failed) << broken.out;
  EXPECT_EQ((*failed)["bytes"].number, 8192);
  EXPECT_EQ((*failed)["detail"].text, "the device stopped answering after 8192 bytes");

  const kelvo::test::Captured silent = RunIn(Cases()[1], Mode::Json);
  const auto none = test::ParseJson(silent.out);
  ASSERT_TRUE(none) << silent.out;
  EXPECT_EQ((*none)["detail"].text, "kelvo: COM3: opened, but no Kelvo answered");

  // A failed update under -q still says what state the device is left in.
  Case nak = {"update_nak", {"--bootloader", "--fault", "boot-nak"}, {"update", "fw.bin"}, 1, "", "", "failed",
              {}, [](const std::string& dir) { WriteFileBytes(dir + "/fw.bin", kelvo::test::ImageBytes(3000, 1)); }};
  const kelvo::test::Captured quiet = RunIn(nak, Mode::Quiet);
  EXPECT_EQ(quiet.code, 1);
  EXPECT_NE(quiet.err.find("The device is in its boot loader without firmware"), std::string::npos) << quiet.err;
  const kelvo::test::Captured nakJson = RunIn(nak, Mode::Json);
  const auto naked = test::ParseJson(nakJson.out);
  ASSERT_TRUE(naked) << nakJson.out;
  EXPECT_NE((*naked)["deviceState"].text.find("boot loader without firmware"), std::string::npos) << nakJson.out;
  // Its detail is what the run told, not the name of the step that failed.
  EXPECT_EQ((*naked)["detail"].text, "Firmware programmed unsuccessfully!!") << nakJson.out;

  // An update whose port does not open says why in the words of the port's
  // cause, as the other commands do.
  {
    kelvo::test::TempConfigHome home;
    const kelvo::test::ScratchDir scratch("kelvo-streams-");
    WriteFileBytes(scratch.path() + "/fw.bin", kelvo::test::ImageBytes(3000, 1));
    const kelvo::test::Captured gone = kelvo::test::RunCaptured({"--json", "--port", "COM9", "update", "fw.bin"});
    EXPECT_EQ(gone.code, 1);
    const auto noPort = test::ParseJson(gone.out);
    ASSERT_TRUE(noPort) << gone.out;
    EXPECT_EQ((*noPort)["outcome"].text, "no-port");
    EXPECT_EQ((*noPort)["detail"].text, "kelvo: COM9: not present") << gone.err;
  }

  // A usage error of the global options is one document too.
  const kelvo::test::Captured usage = kelvo::test::RunCaptured({"--json", "info", "--baud", "12345"});
  EXPECT_EQ(usage.code, 2);
  const auto refused = test::ParseJson(usage.out);
  ASSERT_TRUE(refused) << usage.out;
  EXPECT_EQ((*refused)["outcome"].text, "usage");
  EXPECT_NE((*refused)["detail"].text.find("unsupported --baud 12345"), std::string::npos);
}

// A download whose file is there and is not to be overwritten (nobody at
// the terminal to say Yes): the detail names the file that was kept.
TEST(StreamsJson, ARefusedOverwriteNamesTheFileKept) {
  auto log = [](const std::string& dir) { WriteFileBytes(dir + "/log.sbp", FixtureSbp()); };
  auto image = [](const std::string& dir) {
    WriteFileBytes(dir + "/Drimo_TRK_64KB.bin", kelvo::test::ImageBytes(65536, 5));
  };
  const Case cases[] = {
      {"download", {}, {"download", "-o", "log.sbp"}, 1, "", "", "cancelled", {}, log},
      {"trk", {}, {"trk", "download"}, 1, "", "", "cancelled", {}, image},
  };
  const std::string kept = " was not overwritten (not confirmed; --yes answers Yes); nothing was downloaded";
  const std::string told[] = {"kelvo download: log.sbp" + kept, "kelvo trk: ./Drimo_TRK_64KB.bin" + kept};
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(cases[i].label);
    const kelvo::test::Captured json = RunIn(cases[i], Mode::Json);
    EXPECT_EQ(json.code, 1);
    const auto doc = test::ParseJson(json.out);
    ASSERT_TRUE(doc) << json.out;
    EXPECT_EQ((*doc)["outcome"].text, "cancelled");
    EXPECT_EQ((*doc)["detail"].text, told[i]) << json.out;
    // Said on standard error too, also under -q.
    const kelvo::test::Captured quiet = RunIn(cases[i], Mode::Quiet);
    EXPECT_NE(quiet.err.find(told[i] + "\n"), std::string::npos) << quiet.err;
  }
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
