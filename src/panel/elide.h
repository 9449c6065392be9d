// Shortening a line of text that is too wide for its room.
#pragma once

#include <wx/string.h>

#include <functional>

namespace tsl {

// The line as it fits in room: unchanged when it fits, else "…" followed by its end, dropping
// characters from the start until it fits or only 8 are left (the end of a path or message is
// the part worth keeping). width measures a text in the same unit as room.
wxString elideFromStart(const wxString& line, int room,
                        const std::function<int(const wxString&)>& width);

}  // namespace tsl
