// What the listing views share of their look: the scale their pixel sizes take and the list
// colours of the system theme.
#pragma once

#include <wx/colour.h>
#include <wx/settings.h>

namespace tsl {

// The content scale the views multiply pixel sizes by; the toolkit's sizes already are pixels.
inline constexpr double kContentScale = 1.0;

inline wxColour listBackground() { return wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX); }
inline wxColour listText() { return wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOXTEXT); }

}  // namespace tsl
