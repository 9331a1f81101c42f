// `kelvo console` against kelvo-sim on a real pty: the replies on standard
// output, by COM name and by device path.
#include <gtest/gtest.h>

#include "sim_harness.h"

namespace kelvo {
namespace {

TEST(CliConsoleTest, PortsListAndConsoleDump) {
  test::TempConfigHome home;
  test::SimProcess sim({"--com", "23"});
  ASSERT_TRUE(sim.ready());
  auto ports = test::RunKelvo({"ports"});
  EXPECT_EQ(ports.exitCode, 0);
  EXPECT_NE(ports.out.find("COM23  " + home.MapFolder() + "/COM23\n       device " + sim.device() + "\n"),
            std::string::npos)
      << ports.out;

  // A device path works as well as a COM name (against a second device, so
  // that both runs go on side by side).
  test::SimProcess second({"--com", "24"});
  ASSERT_TRUE(second.ready());
  const auto runs = test::RunKelvoTogether({{"--port", "23", "console", "A0 A2 01 00 01 01 00 B0 B3"},
                                            {"--port", second.device(), "console", "A0A2 0100 0101 00B0 B3"}});
  const test::RunResult& console = runs[0];
  EXPECT_EQ(console.exitCode, 0) << console.err;
  // The replies are the result, on standard output in lines of their own.
  EXPECT_EQ(console.out.rfind("T:A0 A2 01 00 01 01 00 B0 B3\n", 0), 0u) << console.out;
  EXPECT_EQ(console.out.find('\r'), std::string::npos) << console.out;
  EXPECT_NE(console.out.find("A0 A2 01 00 02 02 00 B0 B3 "), std::string::npos) << console.out;

  const test::RunResult& byPath = runs[1];
  EXPECT_EQ(byPath.exitCode, 0) << byPath.err;
  EXPECT_NE(byPath.out.find("A0 A2 01 00 02 02 00 B0 B3 "), std::string::npos) << byPath.out;
}

}  // namespace
}  // namespace kelvo
