/*
 * Cuts typed text at its last separator without normalising it, so prefix followed by name always
 * gives back the input.
 */
#include "ui/typed_path.h"

namespace tsl {

// For example, "/usr/lo" gives directory "/usr", prefix "/usr/" and name "lo", while "/usr" gives
// an empty directory.
PathParts splitTypedPath(const wxString& text, bool allowBackslash) {
  PathParts parts;
  size_t at = text.rfind('/');
  if (allowBackslash) {
    const size_t backslash = text.rfind('\\');
    if (backslash != wxString::npos && (at == wxString::npos || backslash > at)) at = backslash;
  }
  if (at == wxString::npos) {
    parts.name = text;
  } else {
    parts.directory = text.Left(at);
    parts.name = text.Mid(at + 1);
    parts.prefix = text.Left(at + 1);
    parts.hasSeparator = true;
  }
  parts.rooted = text.StartsWith("/") || (allowBackslash && text.StartsWith("\\"));
  return parts;
}

}  // namespace tsl
