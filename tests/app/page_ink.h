// Counting the letters a web view drew, from a capture of the screen's pixels (0xRRGGBB).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tsl::test {

// Dark pixels with white close by on both sides: the strokes of letters on a page. The
// viewer's dark surroundings, its tool bar and a page's edge never have white on both sides.
// Columns left of left are not counted.
inline int pageInk(const std::vector<std::uint32_t>& pixels, int width, int left = 0) {
  if (width <= 8) return 0;
  const int height = static_cast<int>(pixels.size()) / width;
  const auto sum = [&](int x, int y) {
    const std::uint32_t p = pixels[static_cast<std::size_t>(y) * width + x];
    return static_cast<int>((p >> 16) & 0xff) + static_cast<int>((p >> 8) & 0xff) +
           static_cast<int>(p & 0xff);
  };
  int count = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = std::max(left, 4); x < width - 4; ++x) {
      if (sum(x, y) >= 3 * 128) continue;
      bool before = false;
      bool after = false;
      for (int d = 1; d <= 4; ++d) {
        before = before || sum(x - d, y) >= 3 * 250;
        after = after || sum(x + d, y) >= 3 * 250;
      }
      count += before && after;
    }
  }
  return count;
}

}  // namespace tsl::test
