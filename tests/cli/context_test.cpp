// Which stream holds what, for every command that has a result, plain, with
// -q and with --json: standard output holds the results alone (the info
// block, the rows, "saved ...", the files written), or under --json exactly
// one JSON document, also when the command fails; the device's memo lines,
// the status and the diagnostics go to standard error, and -q leaves only
// the results and the errors there. Run in this process against the
// in-process device on the manual clock; and the global options that do not
// fit, refused before anything is opened.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/commands.h"
#include "cli_capture.h"
#include "cli_on_device_fixture.h"
#include "inproc_sim.h"
#include "scratch_dir.h"
#include "json_reader.h"
#include "sim_harness.h"
#include "streams_cases.h"

namespace kelvo::cli {
namespace {

using test::JsonValue;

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

// The port a run uses: a device path outside the COM map goes by that path
// all the way to the serial port, for the connection and for the firmware
// update's reopen after the reboot, and is named by it (never by a number
// of the run's own).
TEST(ContextPort, ADevicePathOutsideTheMapIsOpenedByItsPath) {
  const std::string path = "/dev/kelvo-test-port";  // no such node: only the device in this process answers
  struct Case {
    std::vector<std::string> args;
    std::string out, err;  // what each must contain
  };
  kelvo::test::TempConfigHome home;  // an empty COM map
  const kelvo::test::ScratchDir scratch("kelvo-port-");
  const std::string firmware = scratch.path() + "/fw.bin";
  kelvo::test::WriteFileBytes(firmware, kelvo::test::ImageBytes(3000, 1));
  for (const Case& c : {Case{{"--json", "info"}, "\"port\":\"" + path + "\"", ""},
                        Case{{"--yes", "update", firmware}, "", "Firmware programmed successfully."}}) {
    SCOPED_TRACE(c.args.back());
    kelvo::test::InProcessSim device({}, path);
    ASSERT_TRUE(device.ok()) << device.error();
    std::vector<std::string> args = {"--port", path};
    args.insert(args.end(), c.args.begin(), c.args.end());
    FILE* out = std::tmpfile();
    FILE* err = std::tmpfile();
    FILE* in = std::tmpfile();
    const int code = RunCli(args, out, err, in, nullptr, &device.clock, &device.serial);
    std::fclose(in);
    const std::string printed = kelvo::test::ReadBack(out), told = kelvo::test::ReadBack(err);
    EXPECT_EQ(code, 0) << printed << told;
    EXPECT_NE(printed.find(c.out), std::string::npos) << printed;
    EXPECT_NE(told.find(c.err), std::string::npos) << told;
    EXPECT_EQ(told.find("COM2"), std::string::npos) << told;
    EXPECT_EQ(printed.find("COM2"), std::string::npos) << printed;
  }
}

}  // namespace
}  // namespace kelvo::cli

namespace kelvo::test {
namespace {

// A --port or --baud value that does not fit is a usage error before
// anything is opened; none is narrowed to another port or rate (2^32 + 5
// would be COM5, where a device answers; 2^32 + 460800 would be 460800).
TEST_F(CliOnDevice, PortAndBaudThatDoNotFitAreUsageErrors) {
  InProcessSim& com5 = Device({}, "COM5");
  struct Case {
    std::vector<std::string> options;
    const char* text;
  };
  const char* kRates = "one of 4800 9600 19200 38400 57600 115200 230400 460800";
  const std::vector<Case> cases = {
      {{"--port", "4294967301"}, "bad port '4294967301'"},
      {{"--port", "99999999999999999999"}, "bad port '99999999999999999999'"},
      {{"--port", "-5"}, "bad port '-5'"},
      {{"--port", "0"}, "bad port '0'"},
      {{"--port", "256"}, "bad port '256'"},
      {{"--port=COM4294967301"}, "bad port 'COM4294967301'"},
      {{"--port", "COM0"}, "bad port 'COM0'"},
      {{"--port", "COM256"}, "bad port 'COM256'"},
      {{"--port", "five"}, "bad port 'five'"},
      {{"--port", "5", "--baud", "4295428096"}, "unsupported --baud 4295428096; "},
      {{"--port", "5", "--baud", "18446744073710012416"}, "unsupported --baud 18446744073710012416; "},
      {{"--port", "5", "--baud", "-460800"}, "unsupported --baud -460800; "},
      {{"--port", "5", "--baud", "0"}, "unsupported --baud 0; "},
      {{"--port", "5", "--baud=4608"}, "unsupported --baud 4608; "},
      {{"--port", "5", "--baud", "460801"}, "unsupported --baud 460801; "},
      {{"--port", "5", "--baud", "fast"}, "--baud takes a number of bits per second"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.options;
    args.push_back("info");
    const Captured r = Kelvo(com5, args);
    EXPECT_EQ(r.code, 2) << c.text << "\n" << r.out << r.err;
    EXPECT_NE(r.err.find(c.text), std::string::npos) << r.err;
    if (std::string(c.text).rfind("unsupported", 0) == 0) {
      EXPECT_NE(r.err.find(kRates), std::string::npos) << r.err;
    }
    EXPECT_EQ(r.out, "") << c.text;
  }
  EXPECT_EQ(Packets(com5), std::vector<std::string>{});
  EXPECT_EQ(com5.serial.opens, 0);

  // The values that fit still work.
  InProcessSim& com6 = Device({}, "COM6");
  const Captured fits[] = {Kelvo(com5, {"--port", "5", "--baud", "115200", "info"}),
                           Kelvo(com6, {"--port=COM6", "--baud=4800", "info"})};
  for (const Captured& r : fits) {
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("Points logged:    1000"), std::string::npos) << r.out;
  }
}

}  // namespace
}  // namespace kelvo::test
