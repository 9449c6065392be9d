// Texts of the picture information panel that are its own: a pixel size and a value cut short.
#pragma once

#include <wx/string.h>

namespace tsl {

// "1920×1080".
wxString dimensionsText(int width, int height);
// At most 60 characters, a longer text cut and ended with "…".
wxString shortenText(const wxString& text);

}  // namespace tsl
