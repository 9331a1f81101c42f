// The firmware update against the simulated boot loader in-process: faults
// in the YMODEM exchange and a boot loader that never answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "inproc_stack.h"

namespace kelvo::test {
namespace {

const char* const kProgrammed = "Firmware programmed successfully.\r Unplug and replug USB cable.";

// The stack, a scratch folder, and the simulator writing what its boot
// loader received to received.bin.
struct UpdateRig {
  explicit UpdateRig(std::vector<std::string> extra) : k(Args(dir, std::move(extra))) {}
  static std::vector<std::string> Args(const ScratchDir& dir, std::vector<std::string> extra) {
    std::vector<std::string> args = {"--firmware-out", dir / "received.bin", "--reboot-gone-ms", "1000"};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }
  // Writes the image and runs the update on it.
  UpdateResult Update(const std::string& image) {
    std::ofstream(dir / "fw.bin", std::ios::binary) << image;
    return k.form.Present(k.firmware.UpdateFirmware(dir / "fw.bin", [] { return PortSelection{3, 7}; }));
  }
  ScratchDir dir;
  InProcessStack k;
};

TEST(InProcessUpdate, StrayByteAndNakedBlockAreRecoveredFrom) {
  UpdateRig u({"--bootloader", "--fault", "boot-stray", "--fault", "boot-nak:3"});
  const std::string image = ImageBytes(10000, 3);
  u.Update(image);
  EXPECT_EQ(u.k.form.boxes, std::vector<std::string>{kProgrammed});
  // 'C' then the stray byte: the count restarts.
  const std::vector<std::string> start = {"Detecting device BootLoader...", "#", ".", "|"};
  ASSERT_GE(u.k.form.memo.size(), start.size());
  EXPECT_TRUE(std::equal(start.begin(), start.end(), u.k.form.memo.begin()))
      << ::testing::PrintToString(u.k.form.memo);
  EXPECT_EQ(ReadFileBytes(u.dir / "received.bin"), image);
  EXPECT_EQ(CountOf(u.k.sim.trace, "# boot: NAK block 3"), 1u);
}

// A boot loader that, as standard YMODEM receivers do, asks for the next
// file with 'C' after acknowledging the EOT and ends its session with the
// end block: the 'C' comes just ahead of the end block's ACK.
TEST(InProcessUpdate, CAfterTheEotDoesNotHideTheEndBlocksAck) {
  UpdateRig u({"--bootloader", "--pace", "--fault", "c-after-eot"});
  const std::string image = ImageBytes(20000, 8);
  u.Update(image);
  EXPECT_EQ(u.k.form.boxes, std::vector<std::string>{kProgrammed});
  EXPECT_EQ(ReadFileBytes(u.dir / "received.bin"), image);
  EXPECT_EQ(CountOf(u.k.sim.trace, "# boot: programmed 20000 bytes"), 1u);
  EXPECT_EQ(CountOf(u.k.sim.trace, "# boot: block after the end of the session"), 0u);
}

TEST(InProcessUpdate, BootLoaderThatNeverAnswersIsReportedTwice) {
  UpdateRig u({"--bootloader", "--fault", "boot-silent"});
  const UpdateResult result = u.Update(ImageBytes(2000, 6));
  EXPECT_EQ(result.outcome, Outcome::NoAnswer);
  EXPECT_EQ(result.detail, "boot loader");
  const std::vector<std::string>& memo = u.k.form.memo;
  EXPECT_EQ(u.k.form.boxes, (std::vector<std::string>{"Boot loader not detected!", "Boot loader not detected!",
                                                      "Device syn failed!!"}));
  EXPECT_EQ(CountOf(memo, "."), 64u);
  EXPECT_EQ(CountOf(memo, "Device sync failed!"), 2u);
  EXPECT_EQ(CountOf(memo, "Reboot device for firmware update..."), 1u);
  EXPECT_EQ(u.k.channel.openPort, nullptr);
  EXPECT_FALSE(std::filesystem::exists(u.dir / "received.bin"));
}

}  // namespace
}  // namespace kelvo::test
