/*
 * Compares paths purely as text after cutting trailing slashes, without asking the file system, so
 * "a/../b" and "b" count as different.
 */
#include "core/path_key.h"

namespace tsl {

wxString pathKey(const wxString& path) {
  size_t length = path.length();
  while (length >= 2 && path[length - 1] == '/') --length;
  return path.Left(length);
}

bool samePath(const wxString& a, const wxString& b) { return pathKey(a) == pathKey(b); }

wxString nativeSeparators(const wxString& text) { return text; }

wxString nativeSeparatorsIfWindowsPath(const wxString& text) { return text; }

}  // namespace tsl
