// Splitting a typed path at its last separator into the directory typed so far and the
// partial name after it, as the locator and the path fields read what the user types.
#pragma once

#include <wx/string.h>

namespace tsl {

struct PathParts {
  wxString directory;         // the text before the last separator; empty without one
  wxString name;              // the text after the last separator; the whole text without one
  wxString prefix;            // the text up to and including the last separator; empty without one
  bool rooted = false;        // the text begins with a separator
  bool hasSeparator = false;  // a separator was found
};

// "/" always separates; "\" only when allowBackslash is set (see backslashSeparates in
// ui/locator_source.h: local paths on this system keep "\" as a name character).
PathParts splitTypedPath(const wxString& text, bool allowBackslash);

}  // namespace tsl
