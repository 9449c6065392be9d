// The zoom of the panels, viewers and hex views.
//
// Every font size of those areas is the base size of the preferences plus the area's zoom
// offset, which the user changes with Ctrl (or Alt) and +, - or 0.
#pragma once

namespace tsl {

// The area a font belongs to; views and windows receive theirs at construction.
enum class FontScope : int { Panels = 0, Viewers = 1, Hex = 2 };

inline constexpr int kMinFontOffset = -6;
inline constexpr int kMaxFontOffset = 40;
// No area's font is ever smaller than this.
inline constexpr int kMinScaledPointSize = 6;

// The zoom offset of an area, within kMinFontOffset..kMaxFontOffset; 0 at start.
int fontOffset(FontScope scope);
// Stores the offset clamped to kMinFontOffset..kMaxFontOffset.
void setFontOffset(FontScope scope, int offset);

// base plus the area's offset, at least kMinScaledPointSize; no upper bound.
int scaledPointSize(FontScope scope, int basePoints);

// The primary font size of the preferences; pass it to scaledPointSize.
int basePointSize();

}  // namespace tsl
