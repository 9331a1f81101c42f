// kelvo console in this process against the simulated device on the manual
// clock: the bytes sent, -v and --json, and an overlong line refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli_on_device_fixture.h"
#include "json_reader.h"

namespace kelvo::test {
namespace {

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

}  // namespace
}  // namespace kelvo::test
