// The program's one way of putting text on the clipboard.
#pragma once

#include <wx/string.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace tsl {

// Puts text on the clipboard as plain text; GUI thread only. False for an empty text (the
// clipboard is left as it was) or when the clipboard cannot be opened. Shows no message:
// callers that care beep or report.
//
// The clipboard is not flushed here: on GTK a flush waits for a clipboard manager and can
// hang, so the text is handed over once when the program exits instead (keepClipboardAfterExit).
bool copyTextToClipboard(const wxString& text);

// UTF-8 text and what keeps its bytes alive: a selection offers it for as long as it owns the
// selection, without a copy of its own.
struct SharedUtf8Text {
  std::shared_ptr<const void> owner;
  std::string_view text;
};

// The same for UTF-8 text, which is kept as it is and handed out at each paste straight from
// its bytes: a text of megabytes is never converted to the toolkit's strings and back on the
// GUI thread, and the toolkit sends a large one in pieces while the window goes on answering.
bool copyUtf8TextToClipboard(std::string text);
bool copyUtf8TextToClipboard(SharedUtf8Text text);

// Offers text as the X primary selection (what a middle click pastes), as the clipboard's
// copies hand it out. For a selection made without letting the control offer it itself: the
// styled-text control converts the whole selection on every change of it. False for an empty
// text, which offers nothing.
bool offerUtf8TextAsPrimary(SharedUtf8Text text);

// Offers as the primary selection a text made only when a paste asks for it: produce, on the GUI
// thread, gives the text as it is at that paste (an empty text refuses the paste). For a selection
// that may be the whole of a large text being edited, which the program would otherwise copy at
// every change of the selection, whether or not anything ever pastes it. False when there is no
// selection to offer it on.
bool offerUtf8TextAsPrimaryLazily(std::function<SharedUtf8Text()> produce);

// Lets the primary selection go where the program holds it, for a selection whose text cannot be
// offered (yet): a middle click must not paste a text selected before. GUI thread only.
void withdrawPrimary();

// Has what the program put on the clipboard outlive it, where a clipboard manager keeps it;
// once, at the program's end. A flush on every copy could hang waiting for a clipboard manager.
void keepClipboardAfterExit();

// Asks, without waiting, whether the clipboard holds text; GUI thread only. The answer comes
// later on the GUI thread, or never when the program ends first: a caller that may be gone by
// then guards what the callback touches.
//
// Asking synchronously would hold the GUI thread until the clipboard's owner answers, and an
// owner that is busy or hung leaves it spinning for up to half a minute.
void askWhetherClipboardHasText(std::function<void(bool)> answer);

}  // namespace tsl
