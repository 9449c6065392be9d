// Fixed-width fonts and the zoom of the panels, viewers and hex views.
//
// Every font size of those areas is the base size of the preferences plus the area's zoom
// offset, which the user changes with Ctrl (or Alt) and +, - or 0.
#pragma once

#include <wx/font.h>
#include <wx/string.h>

#include <vector>

class wxKeyEvent;

namespace tsl {

// The area a font belongs to; views and windows receive theirs at construction.
enum class FontScope : int { Panels = 0, Viewers = 1, Hex = 2 };

inline constexpr int kMinFontOffset = -6;
inline constexpr int kMaxFontOffset = 40;
// No area's font is ever smaller than this.
inline constexpr int kMinScaledPointSize = 6;

// A teletype font of the given size in the preferred fixed-width face (the toolkit's teletype
// face when none is installed). A size below 1 means the dialog size that applies now.
// GUI thread.
wxFont makeMonoFont(int pointSize);

// The face makeMonoFont uses: chosen once, at the first call, from the installed faces;
// empty when none of the preferred faces is installed.
const wxString& monoFaceName();

// The preferred faces, best first.
const std::vector<wxString>& preferredMonoFaces();

// The installed spelling of face when installed holds a name of the same length that equals
// it ignoring case; empty otherwise.
wxString pickInstalledFace(const wxString& face, const std::vector<wxString>& installed);

// The first preferred face that is installed, in its installed spelling; empty when none is.
wxString chooseMonoFace(const std::vector<wxString>& installed);

// The zoom offset of an area, within kMinFontOffset..kMaxFontOffset; 0 at start.
int fontOffset(FontScope scope);
// Stores the offset clamped to kMinFontOffset..kMaxFontOffset.
void setFontOffset(FontScope scope, int offset);

// base plus the area's offset, at least kMinScaledPointSize; no upper bound.
int scaledPointSize(FontScope scope, int basePoints);

// The primary font size of the preferences; pass it to scaledPointSize.
int basePointSize();

// What a key press did to the zoom of an area.
inline constexpr int kZoomNotAKey = 0;    // not a zoom key: let the other handlers have it
inline constexpr int kZoomChanged = 1;    // the area's fonts must be rebuilt
inline constexpr int kZoomUnchanged = 2;  // a zoom key that changed nothing: consume it

// Ctrl or Alt (exactly one of them) with +, =, keypad +, -, _, keypad -, 0 or keypad 0 zooms
// the area in, out or back to 0; returns one of the kZoom values above.
int handleZoomKey(FontScope scope, const wxKeyEvent& event);

}  // namespace tsl
