// kelvo download and trk in this process against the simulated device on the
// manual clock: a device with an empty log, a track image cut short, and
// download --resume. The runs on a real pty are in cmd_transfer_e2e_test.cpp.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli_capture.h"
#include "cli_on_device_fixture.h"
#include "inproc_sim.h"
#include "json_reader.h"
#include "sim_harness.h"

namespace kelvo::test {
namespace {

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
