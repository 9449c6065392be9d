// The X selections (the clipboard and the primary selection) owned by a window of the program's
// own on the X connection, each paste served straight from the bytes of the text offered.
//
// The toolkit's own way copies the whole text for every paste before it sends the first byte
// (for a text of megabytes a stretch of fresh memory filled on the GUI thread), then sends it
// in pieces of a quarter of a megabyte, one trip through the event loop each. Here nothing is
// copied and the pieces are as large as the X server takes, so another program pastes as fast
// as from a program that only serves the text. The pieces are written by a thread of the
// selections' own, on an X connection of its own, so that however many programs paste at once,
// the window goes on answering.
//
// These functions: GUI thread only.
#pragma once

#include "ui/clipboard.h"

#include <functional>

namespace tsl {

enum class XSelection { clipboard, primary };

// Whether the program runs on an X server; where it does not, the toolkit's clipboard serves.
bool xSelectionsAvailable();

// Takes the selection over and offers text as UTF-8 until another owner takes it. False for an
// empty text, without an X server, or when the server refused the selection.
bool offerXSelection(XSelection selection, SharedUtf8Text text);

// The same for a text made at each paste by produce, on the GUI thread; an empty text refuses
// that paste.
bool offerXSelectionLazily(XSelection selection, std::function<SharedUtf8Text()> produce);

// Lets the selection go where the program holds it (also through the toolkit), so that it no
// longer serves a text selected before; another program's selection is left as it is.
void withdrawXSelection(XSelection selection);

// The text the program offers as the selection, while it still owns it; empty otherwise.
SharedUtf8Text xSelectionOffered(XSelection selection);

}  // namespace tsl
