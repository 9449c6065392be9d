// A rectangle in whole pixels, and fitting a restored window rectangle into a display.
#pragma once

#include <cstdint>

namespace tsl {

struct IntRect {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  friend bool operator==(const IntRect&, const IntRect&) = default;
};

// The rectangle, except that it takes the area's x and width when the area is narrower and
// the area's y and height when the area is lower.
IntRect fitRectIntoArea(const IntRect& rect, const IntRect& area);

}  // namespace tsl
