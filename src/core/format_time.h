// File times as the questions about existing files show them.
#pragma once

#include <wx/string.h>

#include <cstdint>

namespace tsl {

// A last-write time (nanoseconds since 1970) in local time as "%Y-%m-%d %H:%M": to the minute,
// so two files a few seconds apart read the same. Whole seconds of -1 are the file systems'
// "no time" and read "unknown"; any other time before 1970 is an ordinary date.
wxString formatFileTime(std::int64_t nanoseconds);

}  // namespace tsl
