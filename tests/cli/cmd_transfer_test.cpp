// `kelvo` in this process against the simulated device on the manual clock:
// global options that do not fit, the console's bytes and its refusal of an
// overlong line, --json and -q, a device with an empty log, and
// download --resume. What needs a real pty or a signal (the port's settings
// restored, Ctrl-C, auto-detection, the COM map) is in cli_e2e_test.cpp.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "cli_capture.h"
#include "inproc_sim.h"
#include "json_reader.h"
#include "scratch_dir.h"
#include "sim_harness.h"

namespace kelvo::test {
namespace {

// The packets a device received (its trace without the remark lines).
std::vector<std::string> Packets(const InProcessSim& device) {
  std::vector<std::string> packets;
  for (const std::string& l : device.trace)
    if (!l.empty() && l[0] != '#') packets.push_back(l);
  return packets;
}

// The read-block requests among the packets, as the address of each.
std::vector<uint32_t> ReadAddresses(const std::vector<std::string>& packets) {
  std::vector<uint32_t> addresses;
  for (const std::string& p : packets) {
    if (p.rfind("A0 A2 07 00 04 ", 0) != 0) continue;
    uint32_t a = 0;
    for (int k = 3; k >= 0; --k) a = a * 256 + static_cast<uint32_t>(std::stoul(p.substr(15 + 3 * k, 2), nullptr, 16));
    addresses.push_back(a);
  }
  return addresses;
}

// Each test runs in a scratch folder of its own, the current folder while
// it runs, with a private config home.
class CliOnDevice : public ::testing::Test {
 protected:
  // A device answering on `port`, with kelvo-sim's options.
  InProcessSim& Device(const std::vector<std::string>& args, const std::string& port) {
    devices_.push_back(std::make_unique<InProcessSim>(args, port));
    EXPECT_TRUE(devices_.back()->ok()) << devices_.back()->error();
    return *devices_.back();
  }
  // `kelvo ARGS` against the device.
  static Captured Kelvo(InProcessSim& device, const std::vector<std::string>& args) {
    return RunCaptured(args, nullptr, &device.clock, &device.serial);
  }

  TempConfigHome home;
  ScratchDir dir{"kelvo-cli-device-"};

 private:
  std::vector<std::unique_ptr<InProcessSim>> devices_;
};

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

// A console line longer than 121 characters: the box on standard error,
// exit 1, and none of the lines is sent, not even the good one before it.
TEST_F(CliOnDevice, ConsoleRefusesAnOverlongLine) {
  InProcessSim& device = Device({}, "COM3");
  const std::string sync = "A0 A2 01 00 01 01 00 B0 B3";
  const Captured r = Kelvo(device, {"--port", "COM3", "console", sync, std::string(122, '1')});
  EXPECT_EQ(r.code, 1) << r.out << r.err;
  EXPECT_EQ(r.err, "Command line too long: at most 121 characters are accepted. Nothing was sent.\n");
  EXPECT_EQ(r.out.find("T:"), std::string::npos) << r.out;
  EXPECT_EQ(Packets(device), std::vector<std::string>{});

  // 121 characters are taken: the sync packet padded with blanks.
  const std::string padded = sync + std::string(121 - sync.size(), ' ');
  const Captured fits = Kelvo(device, {"--port", "COM3", "console", padded});
  EXPECT_EQ(fits.code, 0) << fits.err;
  EXPECT_EQ(Packets(device), std::vector<std::string>{sync});
}

// The console sends exactly the bytes given as 0x pairs, and -v says which.
TEST_F(CliOnDevice, ConsoleSendsTheGivenBytesAndVerboseShowsThem) {
  InProcessSim& device = Device({}, "COM3");
  const Captured r =
      Kelvo(device, {"-v", "--port", "COM3", "console", "0xA0,0xA2,0x01,0x00,0x01,0x01,0x00,0xB0,0xB3"});
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_EQ(Packets(device), std::vector<std::string>{"A0 A2 01 00 01 01 00 B0 B3"});
  EXPECT_NE(r.err.find("sent: A0 A2 01 00 01 01 00 B0 B3 \n"), std::string::npos) << r.err;
}

// --json console: "received" holds what the device sent, in the lines the
// text shows below each echo, and nothing of the echo itself.
TEST_F(CliOnDevice, ConsoleJsonReceivedHoldsOnlyTheDevicesBytes) {
  InProcessSim& device = Device({}, "COM3");
  const std::vector<std::string> args = {"--port", "COM3", "console", "A0 A2 01 00 01 01 00 B0 B3",
                                         "A0A2 0100 0101 00B0 B3"};
  const std::string ack = "A0 A2 01 00 02 02 00 B0 B3 ";
  const Captured text = Kelvo(device, args);
  ASSERT_EQ(text.code, 0) << text.err;
  EXPECT_EQ(text.out, "T:A0 A2 01 00 01 01 00 B0 B3\nTX:A0 A2 01 00 01 01 00 B0 B3 \n" + ack +
                          "\nT:A0A2 0100 0101 00B0 B3\nTX:A0 A2 01 00 01 01 00 B0 B3 \n" + ack + "\n");
  std::vector<std::string> withJson = args;
  withJson.insert(withJson.begin(), "--json");
  const Captured json = Kelvo(device, withJson);
  ASSERT_EQ(json.code, 0) << json.err;
  const auto doc = cli::test::ParseJson(json.out);
  ASSERT_TRUE(doc) << json.out;
  EXPECT_EQ((*doc)["received"].text, ack + "\n" + ack) << json.out;
  ASSERT_EQ((*doc)["sent"].items.size(), 2u);
  EXPECT_EQ((*doc)["sent"].items[1].text, "A0 A2 01 00 01 01 00 B0 B3 ");
}

// --json: stdout holds exactly the result, one JSON value; the memo lines go
// to standard error. -q leaves only the result.
TEST_F(CliOnDevice, JsonResultsReadBack) {
  using cli::test::JsonValue;
  const std::vector<std::string> like = {"--serial", "42", "--user", "Ann", "--capacity", "1048576",
                                         "--points", "777"};
  InProcessSim& com6 = Device(like, "COM6");
  const Captured info = Kelvo(com6, {"--json", "--port", "COM6", "info"});
  ASSERT_EQ(info.code, 0) << info.out << info.err;
  const auto v = cli::test::ParseJson(info.out);
  ASSERT_TRUE(v) << info.out;
  EXPECT_EQ((*v)["firmware"].text, "KELVO 2.14.0529");
  EXPECT_EQ((*v)["serial"].type, JsonValue::Type::Number);
  EXPECT_EQ((*v)["serial"].number, 42);
  EXPECT_EQ((*v)["user"].text, "Ann");
  EXPECT_EQ((*v)["points"].number, 777);
  EXPECT_EQ((*v)["capacity"].number, 1048576 / 32);
  EXPECT_EQ((*v)["port"].text, "COM6");
  EXPECT_NE(info.err.find("Device sync OK... \n"), std::string::npos) << info.err;

  InProcessSim& com7 = Device(like, "COM7");
  const Captured test = Kelvo(com7, {"--json", "--port", "COM7", "selftest", "--items", "rtc,ttff,battery"});
  const auto t = cli::test::ParseJson(test.out);
  ASSERT_TRUE(t) << test.out << test.err;
  ASSERT_EQ((*t)["items"].items.size(), 3u) << test.out;
  const std::pair<const char*, const char*> expected[] = {
      {"rtc", "pass"}, {"ttff", "not-tested"}, {"battery", "pass"}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ((*t)["items"].items[i]["item"].text, expected[i].first);
    EXPECT_EQ((*t)["items"].items[i]["result"].text, expected[i].second);
  }
  EXPECT_EQ((*t)["battery"].number, 3950);
  EXPECT_EQ((*t)["passed"].boolean, test.code == 0) << test.code;

  // -q: only the result.
  InProcessSim& com8 = Device(like, "COM8");
  const Captured quiet = Kelvo(com8, {"-q", "--port", "COM8", "info"});
  EXPECT_EQ(quiet.code, 0) << quiet.err;
  EXPECT_EQ(quiet.out.rfind("Firmware version: KELVO 2.14.0529\n", 0), 0u) << quiet.out;
  EXPECT_EQ(quiet.err, "");
}

// A device whose log holds no points: "No log data!", no file, exit 3.
TEST_F(CliOnDevice, EmptyLogIsItsOwnOutcome) {
  InProcessSim& device = Device({"--points", "0"}, "COM6");
  const Captured r = Kelvo(device, {"--port", "COM6", "download", "-o", "out.sbp"});
  EXPECT_EQ(r.code, 3) << r.out << r.err;
  EXPECT_NE(r.err.find("No log data!\n"), std::string::npos) << r.err;
  EXPECT_FALSE(std::filesystem::exists("out.sbp"));
  EXPECT_EQ(r.err.find("kelvo: COM6"), std::string::npos) << r.err;
}

// A track-memory download the device breaks off keeps the blocks that
// arrived whole, and standard error says how many bytes and where; standard
// output holds no "saved" line for it.
TEST_F(CliOnDevice, TrackImageCutShortSaysWhatWasKept) {
  InProcessSim& device = Device({"--trk-random", "3", "--fault", "drop@04:2+"}, "COM6");
  const std::string image(device.device().state.trackMemory.begin(), device.device().state.trackMemory.end());
  const Captured r = Kelvo(device, {"--port", "COM6", "trk", "download"});
  EXPECT_EQ(r.code, 1) << r.out << r.err;
  EXPECT_EQ(r.out, "");
  const std::string kept = ReadFileBytes("Drimo_TRK_64KB.bin");
  ASSERT_GT(kept.size(), 0u);
  EXPECT_TRUE(kept == image.substr(0, kept.size()));
  EXPECT_NE(r.err.find("kelvo trk: failed (the device stopped answering after " + std::to_string(kept.size()) +
                       " bytes), kept " + std::to_string(kept.size()) + " bytes (whole blocks) in "),
            std::string::npos)
      << r.err;
}

// download --resume: a file holding the first blocks of this device's log
// gets only the rest (its last block read once more to check it); run again
// on the whole log, only the check is asked for. A file of another device is
// refused and left unchanged.
TEST_F(CliOnDevice, ResumeFetchesOnlyTheMissingBlocks) {
  InProcessSim& com6 = Device({"--points", "1000"}, "COM6");
  const std::string log(com6.device().state.log.begin(), com6.device().state.log.end());
  ASSERT_EQ(log.size(), 32000u);

  {
    WriteFileBytes("part.sbp", log.substr(0, 16384));
    const Captured r = Kelvo(com6, {"--port", "COM6", "download", "--resume", "-o", "part.sbp"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_TRUE(ReadFileBytes("part.sbp") == log);
    EXPECT_EQ(ReadAddresses(Packets(com6)),
              (std::vector<uint32_t>{0x10000 + 8192, 0x10000 + 16384, 0x10000 + 24576}));
    EXPECT_NE(r.err.find("Start downloading(15616 bytes)...\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "saved part.sbp (32000 bytes, 15616 of them new)\n");
  }

  // Run again on the whole log (the same device on COM9): only the check is asked for.
  {
    InProcessSim& com9 = Device({"--points", "1000"}, "COM9");
    WriteFileBytes("whole.sbp", log);
    const Captured r = Kelvo(com9, {"--port", "COM9", "download", "--resume", "-o", "whole.sbp"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(ReadAddresses(Packets(com9)), std::vector<uint32_t>{0x10000 + 24576});
    EXPECT_NE(r.err.find("whole.sbp holds the whole log already"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "kept whole.sbp as it was (32000 bytes)\n");
    EXPECT_TRUE(ReadFileBytes("whole.sbp") == log);
  }

  // The first device's log on another device (another track), in whole
  // blocks and not: refused, each with its own cause, the file unchanged.
  for (const size_t size : {16384u, 1000u}) {
    InProcessSim& other = Device({"--points", "1000", "--seed", "2"}, "COM7");
    const std::string name = "other" + std::to_string(size) + ".sbp";
    WriteFileBytes(name, log.substr(0, size));
    const Captured r = Kelvo(other, {"--port", "COM7", "download", "--resume", "-o", name});
    EXPECT_EQ(r.code, 1) << r.out << r.err;
    const std::string cause = size % 32 == 0 ? " is not the start of this device's log"
                                             : " is 1000 bytes, not a whole number of 32-byte records";
    EXPECT_NE(r.err.find("kelvo download: cannot resume: " + name + cause), std::string::npos) << r.err;
    EXPECT_TRUE(ReadFileBytes(name) == log.substr(0, size));
    // --json: the detail is that same line, naming the file.
    const Captured j = Kelvo(other, {"--json", "--port", "COM7", "download", "--resume", "-o", name});
    EXPECT_EQ(j.code, 1) << j.out << j.err;
    const auto doc = cli::test::ParseJson(j.out);
    ASSERT_TRUE(doc) << j.out;
    EXPECT_EQ((*doc)["detail"].text, "kelvo download: cannot resume: " + name + cause + "; nothing was changed");
    EXPECT_TRUE(ReadFileBytes(name) == log.substr(0, size));
  }

  // --resume needs the file named and is one decision with the overwrite question.
  const std::vector<std::vector<std::string>> bad = {
      {"download", "--resume"},
      {"download", "--resume", "-o", "x.sbp", "--yes"},
      {"download", "--resume", "-o", "x.sbp", "--first", "50"}};
  for (const auto& args : bad) EXPECT_EQ(Kelvo(com6, args).code, 2) << testing::PrintToString(args);
}

}  // namespace
}  // namespace kelvo::test
