#include "support/test_env.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  tsl::test::setUpTestEnvironment();
  int rc = RUN_ALL_TESTS();
  tsl::test::tearDownTestEnvironment();
  return rc;
}
