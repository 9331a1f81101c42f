// The simulator's fault language and its plan of replies per command.
#include <gtest/gtest.h>

#include "sim/faults.h"

namespace kelvo::sim {
namespace {

// Checks how a fault's text is read and when the fault strikes. The text is a kind, then
// optionally @code or @code.sub, which replies it hits, and an argument; replies count from 1 and
// are given as a list (2,3) or as a number and all after it (4+). SplitUnitFault takes off a
// leading unit number, and FaultPlan counts replies to find the faults due.
TEST(FaultParseTest, Table) {
  auto f = ParseFault("drop@04:2,3");
  ASSERT_TRUE(f);
  EXPECT_EQ(f->kind, "drop");
  EXPECT_EQ(f->key, 0x04);
  EXPECT_FALSE(f->Matches(1));
  EXPECT_TRUE(f->Matches(2));
  EXPECT_TRUE(f->Matches(3));
  EXPECT_FALSE(f->Matches(4));

  f = ParseFault("delay:1:3000");
  ASSERT_TRUE(f);
  EXPECT_EQ(f->key, -1);
  EXPECT_EQ(f->arg, 3000);

  f = ParseFault("badlen@05.0B:4+");
  ASSERT_TRUE(f);
  // The code goes in the high byte and the sub-code in the low one.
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
  for (const Case& c : {Case{"2:drop@04:3", 2, "drop@04:3"}, Case{"12:delay:1:300", 12, "delay:1:300"},
                        Case{"drop@04:3", 0, "drop@04:3"}, Case{"delay:1:300", 0, "delay:1:300"},
                        Case{"silent", 0, "silent"}}) {
    const auto split = SplitUnitFault(c.text);
    ASSERT_TRUE(split) << c.text;
    EXPECT_EQ(split->unit, c.unit) << c.text;
    EXPECT_EQ(split->fault, c.fault) << c.text;
    EXPECT_TRUE(ParseFault(split->fault)) << c.text;
  }
  for (const char* bad : {"0:drop", "3:", "1001:drop"}) EXPECT_FALSE(SplitUnitFault(bad)) << bad;
}

TEST(FaultPlanTest, CountsRepliesPerCommand) {
  FaultPlan plan;
  plan.Add(*ParseFault("drop@04:2"));
  EXPECT_TRUE(plan.ForReply(0x01).empty());
  EXPECT_TRUE(plan.ForReply(0x04).empty());
  EXPECT_TRUE(plan.ForReply(0x01).empty());
  // ForReply counts as it is called, each command apart: this is the fourth call but the second
  // for 04.
  EXPECT_EQ(plan.ForReply(0x04).size(), 1u);
  EXPECT_TRUE(plan.ForReply(0x04).empty());
}

}  // namespace
}  // namespace kelvo::sim
