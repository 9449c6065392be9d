#include "core/format_time.h"

#include <wx/datetime.h>

namespace tsl {

wxString formatFileTime(std::int64_t nanoseconds) {
  // Truncated toward zero, so -0.5 s is 0 and only times in (-2 s, -1 s] count as missing.
  const std::int64_t seconds = nanoseconds / 1'000'000'000;
  if (seconds == -1) return "unknown";
  const wxDateTime time(wxLongLong(seconds * 1000));
  if (!time.IsValid()) return "unknown";
  return time.Format("%Y-%m-%d %H:%M");
}

}  // namespace tsl
