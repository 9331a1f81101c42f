// The simulator itself: its fault language, its track, and its port's life.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>

#include "sim/faults.h"
#include "sim/track_generator.h"
#include "sim_harness.h"

namespace kelvo::sim {
namespace {

// Checks the simulator's parts by direct calls and its port by running kelvo-sim. A fault text may
// first lose its unit prefix in SplitUnitFault, is then read by ParseFault, and is handed to a
// FaultPlan, which counts replies to decide when it is due. GenerateTrack returns records of 32
// bytes, the same for the same arguments, with packed time and position. The process tests look at
// the link's place and removal and at the exact message for each refused command line.
TEST(FaultParseTest, Table) {
  auto f = ParseFault("drop@04:2,3");
  ASSERT_TRUE(f);
  EXPECT_EQ(f->kind, "drop");
  EXPECT_EQ(f->key, 0x04);
  // Replies count from 1, and the list names just the second and the third.
  EXPECT_FALSE(f->Matches(1));
  EXPECT_TRUE(f->Matches(2));
  EXPECT_TRUE(f->Matches(3));
  EXPECT_FALSE(f->Matches(4));

  f = ParseFault("delay:1:3000");
  ASSERT_TRUE(f);
  // Without an @code the key is -1. The first number tells which reply, the second is the
  // argument.
  EXPECT_EQ(f->key, -1);
  EXPECT_EQ(f->arg, 3000);

  f = ParseFault("badlen@05.0B:4+");
  ASSERT_TRUE(f);
  // 0x05 << 8 | 0x0B: code and sub-code share one key.
  EXPECT_EQ(f->key, 0x050B);
  EXPECT_FALSE(f->Matches(3));
  EXPECT_TRUE(f->Matches(40));

  f = ParseFault("silent");
  ASSERT_TRUE(f);
  EXPECT_TRUE(f->Matches(1));

  for (const char* bad : {"", "drop@zz", "drop:x", "delay:1:soon"}) EXPECT_FALSE(ParseFault(bad)) << bad;
}

TEST(FaultParseTest, AUnitPrefixIsTakenOffAndNeverMistakenForWhich) {
  struct Case {
    const char* text;
    int unit;
    const char* fault;
  };
  // Only a number in front of the kind is a unit. The 1 in delay:1:300 comes after the kind and
  // stays with the fault, and unit 0 means that no prefix was given.
  for (const Case& c : {Case{"2:drop@04:3", 2, "drop@04:3"}, Case{"12:delay:1:300", 12, "delay:1:300"},
                        Case{"drop@04:3", 0, "drop@04:3"}, Case{"delay:1:300", 0, "delay:1:300"},
                        Case{"silent", 0, "silent"}}) {
    const auto split = SplitUnitFault(c.text);
    ASSERT_TRUE(split) << c.text;
    EXPECT_EQ(split->unit, c.unit) << c.text;
    EXPECT_EQ(split->fault, c.fault) << c.text;
    EXPECT_TRUE(ParseFault(split->fault)) << c.text;
  }
  // 0 is kept for texts without a prefix, 3: has no fault behind it, and 1001 is too high.
  for (const char* bad : {"0:drop", "3:", "1001:drop"}) EXPECT_FALSE(SplitUnitFault(bad)) << bad;
}

TEST(FaultPlanTest, CountsRepliesPerCommand) {
  FaultPlan plan;
  plan.Add(*ParseFault("drop@04:2"));
  EXPECT_TRUE(plan.ForReply(0x01).empty());
  EXPECT_TRUE(plan.ForReply(0x04).empty());
  EXPECT_TRUE(plan.ForReply(0x01).empty());
  // The calls for 01 do not move the count for 04, so the second 04 reply is this one, the fourth
  // call in all.
  EXPECT_EQ(plan.ForReply(0x04).size(), 1u);
  EXPECT_TRUE(plan.ForReply(0x04).empty());
}

TEST(TrackGeneratorTest, RecordsAreValidAndRepeatable) {
  const auto a = GenerateTrack(500, 3);
  ASSERT_EQ(a.size(), 500u * 32);
  EXPECT_EQ(a, GenerateTrack(500, 3));
  EXPECT_NE(a, GenerateTrack(500, 4));
  EXPECT_EQ(a[30] & 0x08, 0x08);  // the first point starts a segment
  for (size_t i = 0; i < 500; ++i) {
    const uint8_t* r = a.data() + i * 32;
    // The time is stored low byte first. The top byte is widened before its shift, because as an
    // int a value of 0x80 or more would run into the sign bit.
    const uint32_t utc = r[4] | r[5] << 8 | r[6] << 16 | static_cast<uint32_t>(r[7]) << 24;
    // Seconds are in bits 0 to 5, minutes in 6 to 11 and hours in 12 to 16. These fields could
    // hold up to 63, 63 and 31, so the limits catch values that fit the bits but not a clock.
    EXPECT_LT(utc & 63, 60u);
    EXPECT_LT((utc >> 6) & 63, 60u);
    EXPECT_LT((utc >> 12) & 31, 24u);
    const int32_t lat = static_cast<int32_t>(r[12] | r[13] << 8 | r[14] << 16 | static_cast<uint32_t>(r[15]) << 24);
    EXPECT_GT(lat, 470000000);
    EXPECT_LT(lat, 480000000);
  }
  // The bits from 22 up count months from the year 2000: (2001 - 2000) * 12 + 1 = 13. The day
  // starts at bit 17.
  EXPECT_EQ(PackDateTime(2001, 1, 5, 7, 8, 9), (13u << 22) | (5u << 17) | (7u << 12) | (8u << 6) | 9u);
}

TEST(SimPortTest, LinksTheLowestFreeNumberAndRemovesItsLinkAtExit) {
  test::TempConfigHome home;
  std::filesystem::create_directories(home.MapFolder());
  std::filesystem::create_symlink("/dev/null", home.MapFolder() + "/COM1");
  test::SimProcess sim({});
  ASSERT_TRUE(sim.ready());
  EXPECT_EQ(sim.link(), home.MapFolder() + "/COM2");
  EXPECT_TRUE(std::filesystem::exists(sim.link()));
  sim.Stop();
  // Asks about the link and not its target, since a link left behind would point to a device that
  // went away with the process.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(home.MapFolder() + "/COM2")));
}

TEST(SimPortTest, LinkAtAGivenPathAndBadOptions) {
  test::TempConfigHome home;
  const std::string path = home.path() + "/kelvo-port";
  {
    // The process must have ended before the link is looked for again, hence the inner scope.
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
    // Matched with its indent and the space after it, so that drop or hangup is not found inside
    // another word or a longer kind.
    EXPECT_NE(r.out.find(std::string("\n  ") + kind + " "), std::string::npos) << kind;
    EXPECT_TRUE(ParseFault(kind).has_value()) << kind;
  }
  // Options that do not go together, each refused with its reason.
  struct Refused {
    std::vector<std::string> args;
    const char* err;
  };
  // Unit numbers start at 1, so with 3 units a fault for unit 4 has no target. With a single unit
  // even a well-formed prefix is refused.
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
  EXPECT_EQ(r.out.rfind("kelvo-sim ", 0), 0u) << r.out;
}

}  // namespace
}  // namespace kelvo::sim
