/*
 * Checks that reducePixels shrinks a picture by averaging areas, weights colours by alpha when
 * there is an alpha plane, and returns false for growth, an empty size or a cancel. Calls go
 * through a helper that allocates the output planes, fills them with a marker and returns them
 * with the call's result; the zero-width call is made directly.
 */
#include "formats/common/image_resampler.h"

#include <gtest/gtest.h>

#include <vector>

namespace tsl {
namespace {

struct Reduced {
  bool ok = false;
  std::vector<std::uint8_t> rgb;
  std::vector<std::uint8_t> alpha;
};

Reduced reduceTo(const std::vector<std::uint8_t>& rgb, const std::vector<std::uint8_t>& alpha,
                 int sw, int sh, int w, int h, const CancelToken& cancel = {}) {
  Reduced out;
  // 77 marks bytes not yet written. The cancel test depends on it, so test pictures should not
  // average to 77.
  out.rgb.assign(static_cast<std::size_t>(w) * h * 3, 77);
  if (!alpha.empty()) out.alpha.assign(static_cast<std::size_t>(w) * h, 77);
  out.ok = reducePixels(rgb.data(), alpha.empty() ? nullptr : alpha.data(), sw, sh, out.rgb.data(),
                        alpha.empty() ? nullptr : out.alpha.data(), w, h, cancel);
  return out;
}

TEST(ImageResampler, AreaAverages) {
  // 4 x 4 to 2 x 2: each output pixel the plain average of its 2 x 2 block.
  std::vector<std::uint8_t> grid(4 * 4 * 3);
  // Red is ten times the pixel's index, and green and blue are one and two more, so a mix-up of
  // channels would show as well as a wrong block.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      for (int c = 0; c < 3; ++c)
        grid[(y * 4 + x) * 3 + c] = static_cast<std::uint8_t>((y * 4 + x) * 10 + c);
  Reduced r = reduceTo(grid, {}, 4, 4, 2, 2);
  ASSERT_TRUE(r.ok);
  // Block (0,0) holds pixels 0, 1, 4, 5: red 0, 10, 40, 50 → 25.
  EXPECT_EQ(r.rgb[0], 25);
  EXPECT_EQ(r.rgb[1], 26);
  EXPECT_EQ(r.rgb[3], 45);   // pixels 2, 3, 6, 7
  EXPECT_EQ(r.rgb[6], 105);  // pixels 8, 9, 12, 13
  EXPECT_EQ(r.rgb[9], 125);  // pixels 10, 11, 14, 15

  // 3 x 1 to 2 x 1: weights 2/3 and 1/3 over the shared middle pixel.
  r = reduceTo({0, 0, 0, 90, 90, 90, 180, 180, 180}, {}, 3, 1, 2, 1);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.rgb[0], 30);   // 0 × 2/3 + 90 × 1/3
  EXPECT_EQ(r.rgb[3], 150);  // 90 × 1/3 + 180 × 2/3
  EXPECT_TRUE(r.alpha.empty());
}

TEST(ImageResampler, ColoursAreWeightedByAlpha) {
  // Opaque red beside transparent green: pure red at half alpha (127.5 + 0.5 truncated).
  Reduced r = reduceTo({255, 0, 0, 0, 255, 0}, {255, 0}, 2, 1, 1, 1);
  ASSERT_TRUE(r.ok);
  // Red is 255 × 255 / (255 + 0) = 255; a plain average would give 128, 128, 0.
  EXPECT_EQ(r.rgb, (std::vector<std::uint8_t>{255, 0, 0}));
  EXPECT_EQ(r.alpha, (std::vector<std::uint8_t>{128}));
  // A wholly transparent region has no colour to give.
  r = reduceTo({10, 20, 30, 40, 50, 60, 70, 80, 90, 1, 2, 3}, {0, 0, 0, 0}, 2, 2, 1, 1);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.rgb, (std::vector<std::uint8_t>{0, 0, 0}));
  EXPECT_EQ(r.alpha, (std::vector<std::uint8_t>{0}));
}

TEST(ImageResampler, RefusesGrowthAndEmptySizes) {
  const std::vector<std::uint8_t> px(2 * 2 * 3, 1);
  // Growth on one axis is enough to refuse, even while the other axis shrinks: here the width goes
  // from 2 to 3 and the height from 2 to 1.
  EXPECT_FALSE(reduceTo(px, {}, 2, 2, 3, 1).ok);
  EXPECT_FALSE(reduceTo(px, {}, 2, 2, 1, 3).ok);
  std::uint8_t out[3] = {};
  EXPECT_FALSE(reducePixels(px.data(), nullptr, 2, 2, out, nullptr, 0, 1, {}));
}

TEST(ImageResampler, ACancelRaisedBeforeTheCallWritesNoRow) {
  std::vector<std::uint8_t> px(4 * 8 * 3, 200);
  CancelSource cancelled;
  cancelled.cancel();
  const Reduced r = reduceTo(px, {}, 4, 8, 2, 4, cancelled.token());
  EXPECT_FALSE(r.ok);
  // The source is 200 throughout, so a row that had been written would no longer hold 77.
  EXPECT_EQ(r.rgb, std::vector<std::uint8_t>(r.rgb.size(), 77));
  // The same call without the cancelled token succeeds, so the refusal above came from the token
  // and not from the sizes.
  EXPECT_TRUE(reduceTo(px, {}, 4, 8, 2, 4).ok);
}

}  // namespace
}  // namespace tsl
