// The colour arithmetic of the program's own drawing: every tint and shade, and black or
// white text on a coloured background.
#pragma once

#include "core/rgb.h"

#include <wx/colour.h>

#include <optional>

class wxWindow;

namespace tsl {

// A colour held below the windows as the toolkit's; none gives an invalid colour.
wxColour toWxColour(Rgb colour);
wxColour toWxColour(const std::optional<Rgb>& colour);
// The toolkit's colour as held below the windows; none for an invalid colour.
std::optional<Rgb> toRgb(const wxColour& colour);

// The accent colour of focused frames and active key captions.
inline const wxColour& accentColour() {
  static const wxColour accent(60, 166, 196);
  return accent;
}

// from + (to - from) * t per channel, truncated toward zero into 0..255; always opaque.
// t = 0 gives from, t = 1 gives to.
wxColour blendColour(const wxColour& from, const wxColour& to, double t);

// Opaque black on a light background, opaque white on a dark one (by perceived brightness:
// 0.299 R + 0.587 G + 0.114 B above 140 counts as light). The background's alpha is ignored.
wxColour contrastingTextColour(const wxColour& background);

// Highlighted text the program draws itself (a selection, a cursor, a status row) sits on the
// accent tinted 55 % of the way from the background, as a search match in a text does: it stands
// out on a light and a dark list alike, where the theme's own highlight may not. Its text is
// readableTextOn(highlightFill(background)).
wxColour highlightFill(const wxColour& background);

// Black or white, whichever has the higher contrast ratio with fill: at least 4.58:1 on any
// opaque colour.
wxColour readableTextOn(const wxColour& fill);

// The fields checked while typing pick their warning colours by this: a background whose
// weighted brightness 0.299·R + 0.587·G + 0.114·B is below 128 counts as dark.
bool isDarkBackground(const wxColour& colour);

// WCAG relative luminance of an opaque sRGB colour: 0 for black, 1 for white.
double relativeLuminance(const wxColour& colour);

// WCAG contrast ratio of two opaque colours: 1 (the same luminance) to 21 (black on white).
double contrastRatio(const wxColour& a, const wxColour& b);

// The fill of the cursor row over the list background: dark grey (64, 64, 64) when the list
// has the focus, that grey halfway to the background when not. Where that fill stands out from
// the background by less than 3:1 (as the grey does on a dark theme), the nearest shade of it
// that reaches 3:1 takes its place, so a keyboard user always sees where the cursor is; of a
// lighter and a darker such shade, the one the row's text (listText when not focused, black or
// white by contrastingTextColour when focused) reads better on. The focused fill also stands
// 1.4:1 apart from the unfocused one (going further from the background where it must), so the
// list with the keyboard is told from the other.
wxColour cursorRowFill(bool focused, const wxColour& listBackground, const wxColour& listText);

// The thickness of frame lines for a window: one pixel per whole step of the display's
// scaling, in the window's own pixels, never below one.
int frameLineWidth(const wxWindow* window);

}  // namespace tsl
