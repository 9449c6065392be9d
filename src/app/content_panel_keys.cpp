// The keys of a panel that shows a file's content or its bytes, and Esc in any panel: "/"
// searches, F3 and Shift+F3 search again, ":" goes to an offset, and the picture keys. The
// dialogs they open are modal over the main window; the keyboard goes back to the panel after.
#include "app/content_panel_keys.h"

#include "app/key_input.h"
#include "app/main_frame.h"
#include "panel/panel.h"
#include "panel/panel_manager.h"
#include "preview/file_view.h"
#include "textview/hex_goto_dialog.h"
#include "textview/hex_search_dialog.h"
#include "textview/hex_view.h"
#include "ui/popup_keys.h"

#include <wx/event.h>

#include <cstdint>
#include <optional>

namespace tsl {

namespace {

HexView* shownHexView(Panel* panel) {
  if (!panel || panel->presentation() != Presentation::Hex) return nullptr;
  return dynamic_cast<HexView*>(panel->contentViews().shown());
}

FileView* shownFileView(Panel* panel) {
  if (!panel || !isContentPresentation(panel->presentation())) return nullptr;
  return dynamic_cast<FileView*>(panel->contentViews().shown());
}

// After a modal dialog of a hex panel: the keyboard back on the view before the next key.
void refocusHexPanel(MainFrame& frame) {
  // A queued call runs only when the loop is idle, after keys the user already typed: the view
  // takes the keyboard before the loop runs again, and the queued call still wins over anything
  // the closed dialog leaves behind.
  if (Panel* panel = frame.activePanel()) panel->focusView();
  frame.focusActivePanel();
}

bool searchHexPanel(MainFrame& frame) {
  HexView* hex = shownHexView(frame.activePanel());
  if (!hex) return false;
  {
    HexSearchDialog dialog(&frame, hex);
    dialog.ShowModal();
  }
  refocusHexPanel(frame);
  return true;
}

bool searchHexPanelAgain(MainFrame& frame, bool forward) {
  HexView* hex = shownHexView(frame.activePanel());
  if (!hex || hex->lastPattern().empty()) return false;
  hex->searchAgain(forward);
  return true;
}

}  // namespace

// The picture and font keys of a panel that shows a file. Only keys typed without Ctrl or Alt;
// those with them zoom the panels' fonts or run the window's commands.
bool routeViewerKey(PanelManager* panels, Panel* panel, const wxKeyEvent& event) {
  FileView* view = shownFileView(panel);
  if (!view || event.ControlDown() || event.AltDown()) return false;
  const wxString typed = typedText(event);
  if (typed.length() != 1) return false;
  const wxChar key = static_cast<wxChar>(typed[0]);
  // The information flag and the backdrop are shared by every picture, so every panel's picture
  // is painted again, not only this one.
  ViewKeys& keys = view->keys();
  if ((key == '?' || key == 'I' || key == 'i') && keys.toggleInfo()) {
    if (panels) panels->repaintImageViews();
    return true;
  }
  if (keys.forwardViewKey(key) || keys.zoomByKey(event)) return true;
  if (keys.setBackgroundByKey(key)) {
    if (panels) panels->repaintImageViews();
    return true;
  }
  return false;
}

bool escapeInActivePanel(MainFrame& frame) {
  Panel* panel = frame.activePanel();
  if (!panel) return false;
  if (HexView* hex = shownHexView(panel); hex && hex->cancelSearch()) return true;
  if (FileView* view = shownFileView(panel); view && view->keys().closeOverlay()) {
    if (PanelManager* panels = frame.panels()) panels->repaintImageViews();
    return true;
  }
  if (panel->contentViews().stopWork()) return true;
  // A listing that is still being read is given up first: the panel stays where it was.
  if (panel->cancelLoading()) return true;
  if (panel->search().cancel()) return true;
  return panel->marks().clear();
}

bool searchContentPanel(MainFrame& frame) {
  Panel* panel = frame.activePanel();
  if (FileView* view = shownFileView(panel)) {
    if (view->keys().sendPdfSlash()) return true;
    if (!view->showSource()) return false;
    openFileViewSearch(panel, view);
    return true;
  }
  return searchHexPanel(frame);
}

bool searchContentPanelAgain(MainFrame& frame, bool forward) {
  if (FileView* view = shownFileView(frame.activePanel());
      view && view->textSearch().canFindAgain()) {
    view->findAgain(forward);
    return true;
  }
  return searchHexPanelAgain(frame, forward);
}

bool goToOffsetInHexPanel(MainFrame& frame) {
  HexView* hex = shownHexView(frame.activePanel());
  if (!hex) return false;
  std::optional<std::int64_t> offset;
  {
    HexGotoDialog dialog(&frame);
    if (dialog.ShowModal() == wxID_OK) offset = dialog.offset();
  }
  if (offset) hex->goToOffset(*offset);
  refocusHexPanel(frame);
  return true;
}

}  // namespace tsl
