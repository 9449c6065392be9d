/*
 * Checks that reading the process's umask returns the mask in force without changing it, trying
 * several masks and restoring the original one at the end.
 */
#include "platform/umask.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace tsl {
namespace {

TEST(CurrentUmaskTest, ReportsTheMaskInForceAndLeavesItAsItWas) {
  const mode_t saved = ::umask(0);
  for (const mode_t mask : {mode_t{027}, mode_t{0}, mode_t{0777}}) {
    ::umask(mask);
    EXPECT_EQ(currentUmask(), mask);
    EXPECT_EQ(::umask(mask), mask) << "reading it must not change it";
  }
  ::umask(saved);
}

}  // namespace
}  // namespace tsl
