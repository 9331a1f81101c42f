// One device operation at a time: the guard and its scopes.
#include <gtest/gtest.h>

#include "feedback/operation_guard.h"
#include "recorded_feedback.h"

namespace kelvo {
namespace {

TEST(OperationGuardTest, SecondOperationIsRefusedWhileTheFirstRuns) {
  RecordedFeedback form;
  OperationGuard guard;
  {
    OperationScope first(guard, "Download");
    ASSERT_TRUE(first);
    OperationScope second(guard, "Clear log");
    EXPECT_FALSE(second);
    EXPECT_EQ(guard.Current(), "Download");  // the one the refusal names
  }
  OperationScope third(guard, "Clear log");
  EXPECT_TRUE(third);
}

}  // namespace
}  // namespace kelvo
