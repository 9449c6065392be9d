// The one notion of path equality. Linux file systems are case-sensitive and "\" is an
// ordinary file-name character, so two paths are the same when their texts are equal after
// trailing "/" are dropped ("/" itself stays "/").
#pragma once

#include <wx/string.h>

namespace tsl {

// The path with trailing "/" removed while it is at least two characters long.
wxString pathKey(const wxString& path);

bool samePath(const wxString& a, const wxString& b);

// Separators already are "/" here: both return the text unchanged. A "C:/x" on Linux is a
// relative name, and turning its "/" into "\" would name a different file.
wxString nativeSeparators(const wxString& text);
wxString nativeSeparatorsIfWindowsPath(const wxString& text);

}  // namespace tsl
