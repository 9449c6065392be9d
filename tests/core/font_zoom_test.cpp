/*
 * Checks that font offsets are kept per area, held between -6 and 40, and applied to a base size
 * that follows the primaryFontSize preference.
 */
#include "core/font_zoom.h"

#include "core/preferences.h"

#include <gtest/gtest.h>

namespace tsl {
namespace {

class FontZoomTest : public ::testing::Test {
 protected:
  // Offsets and primary size outlive a test, so both are reset here to keep later tests
  // independent.
  void TearDown() override {
    for (FontScope scope : {FontScope::Panels, FontScope::Viewers, FontScope::Hex})
      setFontOffset(scope, 0);
    primaryFontSize = kDefaultPrimaryFontSize;
  }
};

TEST_F(FontZoomTest, OffsetsAreClampedAndScaleTheBaseSize) {
  setFontOffset(FontScope::Viewers, -10);
  EXPECT_EQ(fontOffset(FontScope::Viewers), -6);
  setFontOffset(FontScope::Viewers, 100);
  EXPECT_EQ(fontOffset(FontScope::Viewers), 40);
  EXPECT_EQ(fontOffset(FontScope::Panels), 0) << "each area has its own offset";

  setFontOffset(FontScope::Hex, -6);
  EXPECT_EQ(scaledPointSize(FontScope::Hex, 8), 6);
  setFontOffset(FontScope::Panels, 40);
  EXPECT_EQ(scaledPointSize(FontScope::Panels, basePointSize()), 51);
  // Takes effect at once: basePointSize reads the current preference.
  primaryFontSize = 15;
  EXPECT_EQ(basePointSize(), 15);
}

}  // namespace
}  // namespace tsl
