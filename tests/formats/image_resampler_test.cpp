#include "formats/common/image_resampler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace tsl {
namespace {

struct Reduced {
  bool ok = false;
  std::vector<std::uint8_t> rgb;
  std::vector<std::uint8_t> alpha;
};

Reduced reduceTo(const std::vector<std::uint8_t>& rgb, const std::vector<std::uint8_t>& alpha, int sw, int sh,
                 int w, int h, const std::function<bool()>& stop = {}) {
  Reduced out;
  out.rgb.assign(static_cast<std::size_t>(w) * h * 3, 77);
  if (!alpha.empty()) out.alpha.assign(static_cast<std::size_t>(w) * h, 77);
  out.ok = reducePixels(rgb.data(), alpha.empty() ? nullptr : alpha.data(), sw, sh, out.rgb.data(),
                        alpha.empty() ? nullptr : out.alpha.data(), w, h, stop);
  return out;
}

TEST(ImageResampler, AreaAverages) {
  // 4 x 4 to 2 x 2: each output pixel the plain average of its 2 x 2 block.
  std::vector<std::uint8_t> grid(4 * 4 * 3);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      for (int c = 0; c < 3; ++c) grid[(y * 4 + x) * 3 + c] = static_cast<std::uint8_t>((y * 4 + x) * 10 + c);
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
  EXPECT_FALSE(reduceTo(px, {}, 2, 2, 3, 1).ok);
  EXPECT_FALSE(reduceTo(px, {}, 2, 2, 1, 3).ok);
  std::uint8_t out[3] = {};
  EXPECT_FALSE(reducePixels(px.data(), nullptr, 2, 2, out, nullptr, 0, 1, {}));
}

TEST(ImageResampler, CancelsBetweenRows) {
  // 8 rows to 4: the stop test runs before each output row; answering yes before the third
  // ends the call with the first two rows written and the rest untouched.
  std::vector<std::uint8_t> px(4 * 8 * 3, 200);
  int asked = 0;
  Reduced r = reduceTo(px, {}, 4, 8, 2, 4, [&] { return ++asked == 3; });
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(asked, 3);
  for (std::size_t i = 0; i < r.rgb.size(); ++i) EXPECT_EQ(r.rgb[i], i < 12 ? 200 : 77) << i;

  // Set before the call: not one row is written.
  r = reduceTo(px, {}, 4, 8, 2, 4, [] { return true; });
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.rgb, std::vector<std::uint8_t>(r.rgb.size(), 77));
}

TEST(ImageResampler, AFlagSetByAnotherThreadStopsALargeReduction) {
  // The flag is set once the worker has begun its rows, so the stop lands between rows of a
  // reduction still running, not before its first.
  const int sw = 2'000, sh = 2'000;
  std::vector<std::uint8_t> px(static_cast<std::size_t>(sw) * sh * 3, 9);
  std::atomic<bool> cancel{false};
  std::atomic<int> rows{0};
  std::vector<std::uint8_t> out(100 * 100 * 3, 77);
  bool ok = true;
  std::thread worker([&] {
    ok = reducePixels(px.data(), nullptr, sw, sh, out.data(), nullptr, 100, 100, [&] {
      rows.fetch_add(1);
      // Hold the worker before row 9 until the flag is up: the test's stand-in for another
      // thread setting it at some moment during the reduction.
      if (rows.load() == 10)
        while (!cancel.load()) std::this_thread::yield();
      return cancel.load();
    });
  });
  while (rows.load() < 10) std::this_thread::yield();
  cancel.store(true);
  worker.join();
  EXPECT_FALSE(ok);
  EXPECT_EQ(rows.load(), 10);
  // Asked before rows 0 to 9: rows 0 to 8 were written, row 9 was not.
  EXPECT_EQ(out[8 * 100 * 3], 9);
  EXPECT_EQ(out[9 * 100 * 3], 77);
}

}  // namespace
}  // namespace tsl
