#include "formats/common/decoded_image.h"

#include <array>
#include <cmath>
#include <new>
#include <stdexcept>

namespace tsl {

namespace {

constexpr int kSrgbSteps = 16'384;

// One table per process, built on first use and never freed: the decoders call the
// conversion once per channel of every pixel, and a power per call would dominate them.
const std::array<std::uint8_t, kSrgbSteps + 1>& srgbTable() {
  static const auto table = [] {
    std::array<std::uint8_t, kSrgbSteps + 1> t{};
    for (int i = 0; i <= kSrgbSteps; ++i) {
      const double a = static_cast<double>(i) / kSrgbSteps;
      const double s = a <= 0.0031308 ? a * 12.92 : 1.055 * std::pow(a, 0.4166666666666667) - 0.055;
      t[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(std::lround(s * 255.0));
    }
    return t;
  }();
  return table;
}

}  // namespace

bool DecodedImage::allocate(std::int32_t newWidth, std::int32_t newHeight, bool withAlpha) {
  width = newWidth;
  height = newHeight;
  if (newWidth < 0 || newHeight < 0) {
    rgb.clear();
    alpha.clear();
    return false;
  }
  const std::uint64_t pixels =
      static_cast<std::uint64_t>(newWidth) * static_cast<std::uint64_t>(newHeight);
  try {
    // Fresh vectors rather than resize: the old contents must not survive, and a failed
    // allocation must not leave half of the old picture behind.
    rgb = std::vector<std::uint8_t>(pixels * 3, 0);
    if (withAlpha) {
      alpha = std::vector<std::uint8_t>(pixels, 255);
    } else {
      alpha = std::vector<std::uint8_t>();
    }
  } catch (const std::bad_alloc&) {
    rgb = std::vector<std::uint8_t>();
    alpha = std::vector<std::uint8_t>();
    return false;
  } catch (const std::length_error&) {
    rgb = std::vector<std::uint8_t>();
    alpha = std::vector<std::uint8_t>();
    return false;
  }
  return true;
}

std::uint8_t linearToSrgb8(float value) {
  if (!(value > 0.0F)) return 0;
  if (value >= 1.0F) return 255;
  const float scaled = value * static_cast<float>(kSrgbSteps) + 0.5F;
  auto index = static_cast<int>(scaled);
  if (index > kSrgbSteps) index = kSrgbSteps;
  return srgbTable()[static_cast<std::size_t>(index)];
}

float halfToFloat(std::uint16_t bits) {
  const int exponent = (bits >> 10) & 0x1F;
  const int mantissa = bits & 0x3FF;
  float result;
  if (exponent == 31) {
    result = mantissa == 0 ? INFINITY : NAN;
  } else if (exponent == 0) {
    result = std::ldexp(static_cast<float>(mantissa), -24);
  } else {
    result = std::ldexp(static_cast<float>(mantissa + 1024), exponent - 25);
  }
  return (bits & 0x8000) != 0 ? -result : result;
}

}  // namespace tsl
