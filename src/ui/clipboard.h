// The program's one way of putting text on the clipboard.
#pragma once

#include <wx/string.h>

namespace tsl {

// Puts text on the clipboard as plain text; GUI thread only. False for an empty text (the
// clipboard is left as it was) or when the clipboard cannot be opened. Shows no message:
// callers that care beep or report.
//
// The clipboard is not flushed here: on GTK a flush waits for a clipboard manager and can
// hang, so the text is handed over once when the program exits instead.
bool copyTextToClipboard(const wxString& text);

}  // namespace tsl
