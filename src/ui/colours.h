// The colour arithmetic of the program's own drawing: every tint and shade, and black or
// white text on a coloured background.
#pragma once

#include <wx/colour.h>

class wxWindow;

namespace tsl {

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

// The thickness of frame lines for a window: one pixel per whole step of the display's
// scaling, in the window's own pixels, never below one.
int frameLineWidth(const wxWindow* window);

}  // namespace tsl
