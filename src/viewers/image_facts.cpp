/*
 * Builds short label texts: pixel sizes and values cut to length.
 */
#include "viewers/image_facts.h"

#include "core/text.h"

#include <fmt/format.h>

namespace tsl {

wxString dimensionsText(int width, int height) {
  return fromUtf8(fmt::format("{}{}{}", width, "\u00d7", height));
}

wxString shortenText(const wxString& value) {
  // A cut text is 61 characters long with its ellipsis.
  if (value.length() <= 60) return value;
  return value.Left(60) + wxString::FromUTF8("\u2026");
}

}  // namespace tsl
