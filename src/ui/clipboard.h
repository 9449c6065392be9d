// The program's one way of putting text on the clipboard.
#pragma once

#include <wx/string.h>

#include <functional>
#include <string>

namespace tsl {

// Puts text on the clipboard as plain text; GUI thread only. False for an empty text (the
// clipboard is left as it was) or when the clipboard cannot be opened. Shows no message:
// callers that care beep or report.
//
// The clipboard is not flushed here: on GTK a flush waits for a clipboard manager and can
// hang, so the text is handed over once when the program exits instead.
bool copyTextToClipboard(const wxString& text);

// The same for UTF-8 text, which is kept as it is and handed out by a copy at each paste: a
// text of megabytes is never converted to the toolkit's strings and back on the GUI thread.
bool copyUtf8TextToClipboard(std::string text);

// Asks, without waiting, whether the clipboard holds text; GUI thread only. The answer comes
// later on the GUI thread, or never when the program ends first: a caller that may be gone by
// then guards what the callback touches.
//
// Asking synchronously would hold the GUI thread until the clipboard's owner answers, and an
// owner that is busy or hung leaves it spinning for up to half a minute.
void askWhetherClipboardHasText(std::function<void(bool)> answer);

}  // namespace tsl
