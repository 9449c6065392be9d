/*
 * Runs the registered tests between environment setup and teardown, and exits with their combined
 * result.
 */
#include "support/test_env.h"
#include "support/toolkit_messages.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  tsl::test::setUpTestEnvironment();
  tsl::test::failOnToolkitMessages();
  int rc = RUN_ALL_TESTS();
  tsl::test::tearDownTestEnvironment();
  return rc;
}
