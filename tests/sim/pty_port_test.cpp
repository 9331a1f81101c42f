// kelvo-sim's port: linked at the lowest free COM number or at a given path,
// the link removed at exit; and the options the program refuses.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>

#include "sim/faults.h"
#include "sim_harness.h"

namespace kelvo::sim {
namespace {

// Runs kelvo-sim as a separate process and checks the link to its port and the command lines it
// turns down. The link goes to the lowest unused COM name in the map folder, or to the path given
// with --link, and must be gone after exit. Refused options give exit code 2 and an exact message
// on the error stream. The temporary home is declared before the process, so it is destroyed after
// it.
TEST(SimPortTest, LinksTheLowestFreeNumberAndRemovesItsLinkAtExit) {
  test::TempConfigHome home;
  std::filesystem::create_directories(home.MapFolder());
  // This link takes COM1, which leaves COM2 as the lowest free number.
  std::filesystem::create_symlink("/dev/null", home.MapFolder() + "/COM1");
  test::SimProcess sim({});
  ASSERT_TRUE(sim.ready());
  EXPECT_EQ(sim.link(), home.MapFolder() + "/COM2");
  EXPECT_TRUE(std::filesystem::exists(sim.link()));
  sim.Stop();
  // exists() on the path itself would follow the link and report a dangling one as missing.
  // symlink_status looks at the link, so a leftover is caught even when its device is gone.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(home.MapFolder() + "/COM2")));
}

TEST(SimPortTest, LinkAtAGivenPathAndBadOptions) {
  test::TempConfigHome home;
  const std::string path = home.path() + "/kelvo-port";
  {
    // The inner scope ends the process before the check that its link is gone.
    test::SimProcess sim({"--link", path});
    ASSERT_TRUE(sim.ready());
    EXPECT_EQ(sim.link(), path);
    EXPECT_EQ(std::filesystem::read_symlink(path), sim.device());
  }
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(path)));

  // A bad code and an unknown kind are refused.
  for (const char* fault : {"drop@zz", "dorp@04", "boot-nack"}) {
    const auto r = test::RunProgram(test::BinPath("kelvo-sim"), {"--fault", fault});
    EXPECT_EQ(r.exitCode, 2) << fault;
    EXPECT_EQ(r.err, std::string("kelvo-sim: bad --fault ") + fault + "\n");
  }
  // --help names every kind it takes, each on a line of its own.
  auto r = test::RunProgram(test::BinPath("kelvo-sim"), {"--help"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.out.find("--fault"), std::string::npos);
  for (const char* kind : {"drop", "silent", "badsum", "badlen", "noise", "delay", "jitter", "flip", "hangup",
                           "hangup-mid", "lose", "echo-mismatch", "boot-silent", "boot-stray", "boot-nak",
                           "c-after-eot"}) {
    // The line break, the indent and the space after the name tie the match to a whole name, so
    // the line for hangup-mid cannot stand in for hangup.
    EXPECT_NE(r.out.find(std::string("\n  ") + kind + " "), std::string::npos) << kind;
    EXPECT_TRUE(ParseFault(kind).has_value()) << kind;
  }
  // Options that do not go together, each refused with its reason.
  struct Refused {
    std::vector<std::string> args;
    const char* err;
  };
  // Two units starting at --com 255 would need 255 and 256, which is past the limit.
  for (const Refused& c :
       {Refused{{"--units", "3", "--fault", "4:drop@04"}, "kelvo-sim: bad --fault 4:drop@04: there are units 1 to 3\n"},
        Refused{{"--fault", "2:drop"}, "kelvo-sim: bad --fault 2:drop: there is one unit\n"},
        Refused{{"--units", "2", "--fault", "2:dorp"}, "kelvo-sim: bad --fault 2:dorp\n"},
        Refused{{"--units", "0"}, "kelvo-sim: --units takes 1..64\n"},
        Refused{{"--units", "2", "--com", "255"}, "kelvo-sim: --com takes 1..255, for every unit\n"},
        Refused{{"--acm", "3"}, "kelvo-sim: --acm needs --usb-root\n"},
        Refused{{"--reboot-new-node"}, "kelvo-sim: --reboot-new-node needs --usb-root\n"},
        Refused{{"--usb-root", home.path() + "/usb", "--com", "3"},
                "kelvo-sim: --usb-root names each port by its ttyACM node; --com and --link do not go with it\n"},
        Refused{{"--usb-root", home.path() + "/usb", "--usb-id", "f055"},
                "kelvo-sim: --usb-id takes VVVV:PPPP, four hexadecimal digits each\n"},
        Refused{{"--usb-root", "/"}, "kelvo-sim: --usb-root takes a folder of its own, not /\n"}}) {
    const auto refused = test::RunProgram(test::BinPath("kelvo-sim"), c.args);
    EXPECT_EQ(refused.exitCode, 2) << c.args[0] << " " << c.args[1];
    EXPECT_EQ(refused.err, c.err);
  }
  r = test::RunProgram(test::BinPath("kelvo-sim"), {"--version"});
  EXPECT_EQ(r.exitCode, 0);
  // rfind from position 0 can match only at the start, so the version after the name is free to
  // change.
  EXPECT_EQ(r.out.rfind("kelvo-sim ", 0), 0u) << r.out;
}

}  // namespace
}  // namespace kelvo::sim
