// The keys of the active panel when it shows a file's content or its bytes, and Esc in any
// panel. Each answers false when it did not apply, so the key goes on to the focused control.
// GUI thread only; the dialogs are modal over the main window.
#pragma once

class wxKeyEvent;

namespace tsl {

class MainFrame;
class Panel;
class PanelManager;

// Esc: stops a byte search in the active panel's hex view, else closes a picture's overlay,
// else stops the panel's content work, else gives up a listing still being read, else a search,
// else clears the marks; false when none of them.
bool escapeInActivePanel(MainFrame& frame);
// "/": searches the text of a panel that shows a file (or its hex view's bytes); false when
// the active panel shows neither.
bool searchContentPanel(MainFrame& frame);
// F3 and Shift+F3: repeat the last search of either; false when nothing was searched before.
bool searchContentPanelAgain(MainFrame& frame, bool forward);
// ":" in a hex panel: asks for an offset and goes there.
bool goToOffsetInHexPanel(MainFrame& frame);
// The picture and font keys of a panel that shows a file, typed without Ctrl or Alt; panels
// repaints every picture when a key changed what all of them show.
bool routeViewerKey(PanelManager* panels, Panel* panel, const wxKeyEvent& event);

}  // namespace tsl
