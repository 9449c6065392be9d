// A colour as the layers below the windows hold it: preferences, filters and listing models
// name colours without the toolkit's windows library; the windows convert at their edge.
#pragma once

#include <cstdint>

namespace tsl {

struct Rgb {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  std::uint8_t a = 255;  // opaque
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

}  // namespace tsl
