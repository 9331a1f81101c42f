// The port a run uses: a device path outside the COM map goes by that path
// all the way to the serial port, for the connection and for the firmware
// update's reopen after the reboot, and is named by it (never by a number
// of the run's own).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "inproc_sim.h"
#include "scratch_dir.h"
#include "sim_harness.h"
#include "cli_capture.h"

namespace kelvo::cli {
namespace {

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
