/*
 * Checks the shared picture buffer and the two number conversions, linear light to 8-bit sRGB and
 * half float to float, mostly at the edges of their ranges.
 */
#include "formats/common/decoded_image.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tsl {
namespace {

TEST(DecodedImage, AllocateGivesFreshBlackOpaqueBuffers) {
  DecodedImage image;
  ASSERT_TRUE(image.allocate(3, 2, true));
  EXPECT_EQ(image.rgb, std::vector<std::uint8_t>(18, 0));
  EXPECT_EQ(image.alpha, std::vector<std::uint8_t>(6, 255));

  // Dirties the buffer so that the second allocate, which is smaller and without alpha, has to
  // clear old pixels and drop the old alpha.
  image.rgb[0] = 7;
  ASSERT_TRUE(image.allocate(2, 2, false));
  EXPECT_EQ(image.rgb, std::vector<std::uint8_t>(12, 0));
  EXPECT_TRUE(image.alpha.empty());
}

TEST(DecodedImage, AllocationThatCannotBeHadFailsButKeepsTheSize) {
  DecodedImage image;
  ASSERT_TRUE(image.allocate(4, 4, true));
  // 2^31-1 squared times three is far beyond any address space: the product must be taken in
  // 64 bits and the failure reported, not a wrapped small buffer.
  const auto big = std::numeric_limits<std::int32_t>::max();
  // The earlier 4 x 4 buffers must be gone after the failure, while the requested size stays
  // readable.
  EXPECT_FALSE(image.allocate(big, big, true));
  EXPECT_EQ(image.width, big);
  EXPECT_EQ(image.height, big);
  EXPECT_TRUE(image.rgb.empty());
  EXPECT_TRUE(image.alpha.empty());
  EXPECT_FALSE(image.allocate(-1, 5, false));
}

TEST(LinearToSrgb8, FollowsTheTableAndSaturates) {
  struct Case {
    float value;
    int code;
  };
  // Out-of-range light clamps to 0 or 255 and NaN gives 0. The value 3/16384 lies on the linear
  // part of the curve: 0.000183 * 12.92 * 255 is about 0.6, which rounds to 1.
  const Case cases[] = {
      {-1.0F, 0},
      {0.0F, 0},
      {3.0F / 16'384.0F, 1},
      {0.5F, 188},
      {1.0F, 255},
      {7.5F, 255},
      {std::numeric_limits<float>::infinity(), 255},
      {std::nanf(""), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(linearToSrgb8(c.value), c.code) << c.value;
  // The curve never falls as the light grows.
  int last = 0;
  for (int i = 0; i <= 1000; ++i) {
    const int code = linearToSrgb8(static_cast<float>(i) / 1000.0F);
    EXPECT_GE(code, last);
    last = code;
  }
}

TEST(HalfToFloat, DecodesEveryClass) {
  EXPECT_EQ(halfToFloat(0x0000), 0.0F);
  // Negative zero compares equal to zero, so only the sign bit tells them apart.
  EXPECT_TRUE(std::signbit(halfToFloat(0x8000)));
  EXPECT_EQ(halfToFloat(0x3C00), 1.0F);
  EXPECT_EQ(halfToFloat(0xC000), -2.0F);
  EXPECT_EQ(halfToFloat(0x7BFF), 65'504.0F);
  // The smallest and largest subnormals, which have no implicit leading one.
  EXPECT_EQ(halfToFloat(0x0001), std::ldexp(1.0F, -24));
  EXPECT_EQ(halfToFloat(0x03FF), std::ldexp(1023.0F, -24));
  EXPECT_TRUE(std::isinf(halfToFloat(0x7C00)));
  EXPECT_LT(halfToFloat(0xFC00), 0.0F);
  EXPECT_TRUE(std::isnan(halfToFloat(0x7E00)));
}

}  // namespace
}  // namespace tsl
