/*
 * Walks the process-wide operation counter and its text through nested begins and ends. The
 * counter starts at zero and is brought back to zero, since the state is shared with whatever else
 * runs in this process.
 */
#include "core/operation_state.h"

#include <gtest/gtest.h>

#include <string>

namespace tsl {
namespace {

TEST(OperationStateTest, TextFollowsTheCounter) {
  EXPECT_FALSE(operationRunning());
  EXPECT_EQ(currentOperationText(), nullptr);

  beginOperation("copying files");
  beginOperation("deleting files");
  EXPECT_TRUE(operationRunning());
  EXPECT_EQ(runningOperationCount().load(), 2);
  EXPECT_EQ(std::string(currentOperationText()), "deleting files");

  // endOperation returns how many operations remain.
  EXPECT_EQ(endOperation(), 1);
  ASSERT_NE(currentOperationText(), nullptr) << "cleared only once none is left";
  EXPECT_EQ(endOperation(), 0);
  EXPECT_EQ(currentOperationText(), nullptr);
  EXPECT_FALSE(operationRunning());

  // A stray extra result cannot drive the counter below zero.
  EXPECT_EQ(endOperation(), 0);
  // Had the stray end left -1, this begin would only reach 0 and nothing would seem to be running.
  beginOperation("moving files");
  EXPECT_TRUE(operationRunning());
  EXPECT_EQ(endOperation(), 0);
}

}  // namespace
}  // namespace tsl
