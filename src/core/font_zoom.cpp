#include "core/font_zoom.h"

#include "core/preferences.h"

#include <algorithm>
#include <array>

namespace tsl {

namespace {

std::array<int, 3> offsets{0, 0, 0};

int& offsetOf(FontScope scope) {
  const auto index = static_cast<std::size_t>(scope);
  return offsets[index < offsets.size() ? index : 0];
}

}  // namespace

int fontOffset(FontScope scope) { return offsetOf(scope); }

void setFontOffset(FontScope scope, int offset) {
  offsetOf(scope) = std::clamp(offset, kMinFontOffset, kMaxFontOffset);
}

int scaledPointSize(FontScope scope, int basePoints) {
  return std::max(kMinScaledPointSize, basePoints + fontOffset(scope));
}

int basePointSize() { return primaryFontSize; }

}  // namespace tsl
