// Fixed-width fonts, and the zoom keys of the panels, viewers and hex views.
#pragma once

#include "core/font_zoom.h"

#include <wx/font.h>
#include <wx/string.h>

#include <vector>

class wxKeyEvent;

namespace tsl {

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

// What a key press did to the zoom of an area.
inline constexpr int kZoomNotAKey = 0;    // not a zoom key: let the other handlers have it
inline constexpr int kZoomChanged = 1;    // the area's fonts must be rebuilt
inline constexpr int kZoomUnchanged = 2;  // a zoom key that changed nothing: consume it

// Ctrl or Alt (exactly one of them) with +, =, keypad +, -, _, keypad -, 0 or keypad 0 zooms
// the area in, out or back to 0; returns one of the kZoom values above.
int handleZoomKey(FontScope scope, const wxKeyEvent& event);

}  // namespace tsl
