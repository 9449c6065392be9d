#include "app/command_table.h"
#include "app/content_panel_keys.h"
#include "app/key_hand_over.h"
#include "app/key_input.h"
#include "app/main_frame.h"
#include "core/format.h"
#include "panel/panel_manager.h"
#include "ui/function_bar.h"
#include "ui/ui_fonts.h"

namespace tsl {

void MainFrame::onCharHook(wxKeyEvent& event) {
  // Keys typed into another window (a dialog, a viewer) are that window's. A frame of ours
  // hands the keys it leaves to its parent, this window; and a control of the toolkit's own
  // inside it (a web page, a PDF page) holds the keyboard unknown to the focus, so neither the
  // focus nor its absence tells where a key was typed: the window it was sent to does.
  if (!typedHere(event)) {
    event.Skip();
    return;
  }
  if (functionBar_) functionBar_->keyPressed();
  // An open popup sees every key first.
  if (popups_.routeKey(event)) return;

  const KeyChord key = KeyChord::from(event);
  const int zoom = handleZoomKey(FontScope::Panels, event);
  if (zoom == kZoomUnchanged) return;
  if (zoom == kZoomChanged) {
    if (panelManager_) panelManager_->applyFontScale();
    return;
  }
  // None of the table's keys that come first is one the file view takes; "+" and "-", which
  // select by names in a listing, come after it.
  if (routeViewerKey(panelManager_, activePanel(), event)) return;
  const FrameKeyAction action = resolveFrameKey(key, activeWithoutPopup());
  if (action.handled()) {
    // What tests of the running program watch for: a key that reached the main window's table.
    logDebug("main window: key command {} for key {}", static_cast<int>(action.command), key.code);
    // The command may open a window: the keys typed until it holds the keyboard are its own.
    const KeyHandOver::Opening opening(this);
    if (runKeyCommand(action)) return;
  }
  if (popups_.locateByKey(activePanel(), key)) return;
  event.Skip();
}

bool MainFrame::typedHere(const wxKeyEvent& event) {
  const auto* origin = dynamic_cast<const wxWindow*>(event.GetEventObject());
  if (origin && wxGetTopLevelParent(const_cast<wxWindow*>(origin)) != this) return false;
  wxWindow* focus = wxWindow::FindFocus();
  return !focus || wxGetTopLevelParent(focus) == this;
}

bool MainFrame::runKeyCommand(const FrameKeyAction& action) {
  const CommandRow* row = action.row;
  return row && row->handler && row->handler(CommandCall{*this, action});
}

}  // namespace tsl
