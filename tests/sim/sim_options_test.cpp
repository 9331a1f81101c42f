// The simulator's options, checked as kelvo-sim's command line checks them.
#include <gtest/gtest.h>

#include "inproc_sim.h"

namespace kelvo::test {
namespace {

TEST(InProcessSimTest, OptionsAreCheckedAsTheCommandLineDoes) {
  EXPECT_TRUE(InProcessSim({"--points", "5", "--pace", "--fault", "drop@04:2"}).ok());
  EXPECT_EQ(InProcessSim({"--fault", "drop@zz"}).error(), "bad --fault drop@zz");
  EXPECT_EQ(InProcessSim({"--frobnicate"}).error(), "unknown option --frobnicate");
}

}  // namespace
}  // namespace kelvo::test
