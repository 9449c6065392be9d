/*
 * Measures the whole line first, then drops one character at a time from its start, measuring
 * again with the ellipsis included.
 */
#include "panel/elide.h"

namespace tsl {

wxString elideFromStart(const wxString& line, int room,
                        const std::function<int(const wxString&)>& width) {
  if (width(line) <= room) return line;
  const wxString ellipsis = wxString::FromUTF8("\xE2\x80\xA6");
  wxString rest = line;
  while (rest.length() > 8 && width(ellipsis + rest) > room) rest.Remove(0, 1);
  return ellipsis + rest;
}

}  // namespace tsl
