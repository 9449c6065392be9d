/*
 * Checks that fitRectIntoArea handles the two axes separately: width 1600 exceeds 1280, so x and
 * width come from the area, while height 900 fits in 984 and y stays 100.
 */
#include "core/int_rect.h"

#include <gtest/gtest.h>

namespace tsl {
namespace {

TEST(FitRectIntoAreaTest, TakesTheAreaSideThatIsTooSmall) {
  EXPECT_EQ(fitRectIntoArea({100, 100, 1600, 900}, {0, 0, 1280, 984}),
            (IntRect{0, 100, 1280, 900}));
  EXPECT_EQ(fitRectIntoArea({100, 100, 800, 900}, {10, 20, 1280, 600}),
            (IntRect{100, 20, 800, 600}));
  EXPECT_EQ(fitRectIntoArea({5, 6, 70, 80}, {0, 0, 70, 80}), (IntRect{5, 6, 70, 80}));
}

}  // namespace
}  // namespace tsl
