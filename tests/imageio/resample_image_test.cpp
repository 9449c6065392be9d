#include "imageio/resample_image.h"

#include <gtest/gtest.h>

#include <memory>

namespace tsl {
namespace {

wxImage resampleStripes(int width, int height) {
  wxImage image(width, height, false);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) image.SetRGB(x, y, y % 2 == 0 ? 0 : 200, 10, 20);
  return image;
}

TEST(ResampleImage, PicksTheWayBySize) {
  const wxImage source = resampleStripes(100, 100);
  // The right size already: the very same image, not a copy.
  EXPECT_TRUE(resampleImage(source, 100, 100).IsSameAs(source));
  // Shrinking: row pairs of 0 and 200 average to 100.
  const wxImage halved = resampleImage(source, 100, 50);
  ASSERT_TRUE(halved.IsOk());
  EXPECT_EQ(halved.GetRed(7, 3), 100);
  EXPECT_FALSE(halved.HasAlpha());
  // One side growing: the toolkit's scaling for both, whatever the other does.
  const wxImage grown = resampleImage(source, 200, 50);
  ASSERT_TRUE(grown.IsOk());
  EXPECT_EQ(grown.GetWidth(), 200);
  EXPECT_EQ(grown.GetHeight(), 50);
  // Nothing to make.
  EXPECT_FALSE(resampleImage(source, 0, 10).IsOk());
  EXPECT_FALSE(resampleImage(source, 10, -1).IsOk());
  EXPECT_FALSE(resampleImage(wxImage(), 10, 10).IsOk());
}

TEST(ResampleImage, AMaskBecomesAlpha) {
  wxImage source(2, 1, false);
  source.SetRGB(0, 0, 255, 0, 0);
  source.SetRGB(1, 0, 0, 255, 0);
  source.SetMaskColour(0, 255, 0);
  const wxImage reduced = resampleImage(source, 1, 1);
  ASSERT_TRUE(reduced.IsOk());
  ASSERT_TRUE(reduced.HasAlpha());
  EXPECT_FALSE(reduced.HasMask());
  // The masked green adds nothing: pure red at half alpha.
  EXPECT_EQ(reduced.GetRed(0, 0), 255);
  EXPECT_EQ(reduced.GetGreen(0, 0), 0);
  EXPECT_EQ(reduced.GetAlpha(0, 0), 128);
  // The source keeps its mask.
  EXPECT_TRUE(source.HasMask());
  EXPECT_FALSE(source.HasAlpha());
}

TEST(ResampleImage, ACancelledReductionGivesNothing) {
  auto control = std::make_shared<JobControl>();
  control->cancel = true;
  EXPECT_FALSE(resampleImage(resampleStripes(40, 40), 10, 10, CancelToken(control)).IsOk());
}

}  // namespace
}  // namespace tsl
