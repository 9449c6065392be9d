#include "formats/common/image_enlarge.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace tsl {
namespace {

TEST(ImageEnlarge, KeepsFlatColourAndEdgesClean) {
  // Left half opaque red, right half transparent green: the green must not show anywhere,
  // and the opaque red stays pure red however the filter rings.
  const int sw = 4;
  const int sh = 2;
  std::vector<std::uint8_t> rgb;
  std::vector<std::uint8_t> alpha;
  for (int y = 0; y < sh; ++y)
    for (int x = 0; x < sw; ++x) {
      const bool red = x < 2;
      rgb.insert(rgb.end(), {static_cast<std::uint8_t>(red ? 255 : 0),
                             static_cast<std::uint8_t>(red ? 0 : 255), 0});
      alpha.push_back(red ? 255 : 0);
    }
  const int w = 11;
  const int h = 5;
  std::vector<std::uint8_t> outRgb(w * h * 3);
  std::vector<std::uint8_t> outAlpha(w * h);
  ASSERT_TRUE(
      enlargePixels(rgb.data(), alpha.data(), sw, sh, outRgb.data(), outAlpha.data(), w, h, {}));
  for (int p = 0; p < w * h; ++p) {
    if (outAlpha[p] == 0) continue;
    EXPECT_EQ(outRgb[p * 3], 255) << p;
    EXPECT_EQ(outRgb[p * 3 + 1], 0) << p;
  }
  EXPECT_EQ(outAlpha[0], 255);
  EXPECT_EQ(outAlpha[w - 1], 0);
}

TEST(ImageEnlarge, FollowsARampAndStopsWhenAsked) {
  // A linear ramp stays linear inside (the cubic is exact on straight lines).
  std::vector<std::uint8_t> rgb;
  for (int x = 0; x < 8; ++x) rgb.insert(rgb.end(), {static_cast<std::uint8_t>(x * 30), 0, 0});
  std::vector<std::uint8_t> out(16 * 3);
  ASSERT_TRUE(enlargePixels(rgb.data(), nullptr, 8, 1, out.data(), nullptr, 16, 1, {}));
  for (int d = 3; d < 13; ++d) EXPECT_NEAR(out[d * 3], ((d + 0.5) / 2 - 0.5) * 30, 1) << d;
  CancelSource cancelled;
  cancelled.cancel();
  EXPECT_FALSE(
      enlargePixels(rgb.data(), nullptr, 8, 1, out.data(), nullptr, 16, 3, cancelled.token()));
  EXPECT_FALSE(enlargePixels(rgb.data(), nullptr, 8, 1, out.data(), nullptr, 0, 3, {}));
}

}  // namespace
}  // namespace tsl
