#include "app/command_table.h"
#include "app/key_input.h"
#include "app/main_frame.h"
#include "core/history_list.h"
#include "core/preferences.h"
#include "model/name_mask.h"
#include "panel/panel.h"
#include "panel/panel_manager.h"
#include "preview/file_view.h"
#include "textview/hex_goto_dialog.h"
#include "textview/hex_search_dialog.h"
#include "textview/hex_view.h"
#include "ui/history_popup.h"
#include "ui/locator_popup.h"
#include "ui/locator_source.h"
#include "ui/popup_keys.h"
#include "ui/select_popup.h"
#include "ui/ui_fonts.h"
#include "views/listing_view.h"

#include <wx/utils.h>
#include <wx/weakref.h>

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
  if ((key == '?' || key == 'I' || key == 'i') && view->toggleInfo()) {
    if (panels) panels->repaintImageViews();
    return true;
  }
  if (view->forwardViewKey(key) || view->zoomByKey(event)) return true;
  if (view->setBackgroundByKey(key)) {
    if (panels) panels->repaintImageViews();
    return true;
  }
  return false;
}

}  // namespace

void MainFrame::onCharHook(wxKeyEvent& event) {
  // An open popup sees every key first; one that a key dismissed has cleared its member, and
  // the same key then goes on down the chain.
  if (locatorPopup_ && routeLocatorKey(event)) return;
  if (selectPopup_ && routeSelectPopupKey(event)) return;
  if (historyPopup_ && routeHistoryPopupKey(event)) return;

  // Keys typed into another window (a dialog, a viewer) are that window's.
  wxWindow* focus = wxWindow::FindFocus();
  if (focus && wxGetTopLevelParent(focus) != this) {
    event.Skip();
    return;
  }

  const KeyChord key = KeyChord::from(event);
  const int zoom = handleZoomKey(FontScope::Panels, event);
  if (zoom == kZoomUnchanged) return;
  if (zoom == kZoomChanged) {
    applyPanelFontScale();
    return;
  }
  // None of the table's keys that come first is one the file view takes; "+" and "-", which
  // select by names in a listing, come after it.
  if (routeViewerKey(panelManager_, activePanel(), event)) return;
  const FrameKeyAction action = resolveFrameKey(key, activeWithoutPopup());
  if (action.handled() && runKeyCommand(action)) return;

  Panel* panel = activePanel();
  if (!locatorPopup_ && startsLocator(key) && panel && canLocate(panel)) {
    openLocator(panel, key.typed);
    return;
  }
  event.Skip();
}

bool MainFrame::runKeyCommand(const FrameKeyAction& action) {
  const CommandRow* row = action.row;
  return row && row->handler && row->handler(CommandCall{*this, action});
}

void MainFrame::applyPanelFontScale() {
  if (panelManager_) panelManager_->applyFontScale();
}

bool MainFrame::handleEscape() {
  Panel* panel = activePanel();
  if (!panel) return false;
  if (HexView* hex = shownHexView(panel); hex && hex->cancelSearch()) return true;
  if (FileView* view = shownFileView(panel); view && view->closeOverlay()) {
    if (panelManager_) panelManager_->repaintImageViews();
    return true;
  }
  if (panel->contentViews().stopWork()) return true;
  // A listing that is still being read is given up first: the panel stays where it was.
  if (panel->cancelLoading()) return true;
  if (panel->search().cancel()) return true;
  return panel->marks().clear();
}

// --- the keys of a hex panel

void MainFrame::refocusHexPanel() {
  // A queued call runs only when the loop is idle, after keys the user already typed: the view
  // takes the keyboard before the loop runs again, and the queued call still wins over anything
  // the closed dialog leaves behind.
  focusActivePanelNow();
  focusActivePanel();
}

bool MainFrame::searchHexPanel() {
  HexView* hex = shownHexView(activePanel());
  if (!hex) return false;
  {
    HexSearchDialog dialog(this, hex);
    dialog.ShowModal();
  }
  refocusHexPanel();
  return true;
}

bool MainFrame::searchHexPanelAgain(bool forward) {
  HexView* hex = shownHexView(activePanel());
  if (!hex || hex->lastPattern().empty()) return false;
  hex->searchAgain(forward);
  return true;
}

// --- the keys of a panel that shows a file

bool MainFrame::searchContentPanel() {
  Panel* panel = activePanel();
  if (FileView* view = shownFileView(panel)) {
    if (view->sendPdfSlash()) return true;
    if (!view->showSource()) return false;
    openFileViewSearch(panel, view);
    return true;
  }
  return searchHexPanel();
}

bool MainFrame::searchContentPanelAgain(bool forward) {
  if (FileView* view = shownFileView(activePanel()); view && view->canFindAgain()) {
    view->findAgain(forward);
    return true;
  }
  return searchHexPanelAgain(forward);
}

bool MainFrame::goToOffsetInHexPanel() {
  HexView* hex = shownHexView(activePanel());
  if (!hex) return false;
  std::optional<std::int64_t> offset;
  {
    HexGotoDialog dialog(this);
    if (dialog.ShowModal() == wxID_OK) offset = dialog.offset();
  }
  if (offset) hex->goToOffset(*offset);
  refocusHexPanel();
  return true;
}

// --- the keyboard popups

bool MainFrame::canLocate(Panel* panel) const {
  return panel && panel->listingView() && panel->source().locates() &&
         !isContentPresentation(panel->presentation());
}

bool MainFrame::openHistoryPopup(Panel* panel, bool forward) {
  if (!panel) return false;
  if (historyPopup_) {
    if (forward) {
      historyPopup_->selectNext();
    } else {
      historyPopup_->selectPrevious();
    }
    return true;
  }
  const std::vector<wxString>& entries = panel->history().entries();
  if (entries.size() < 2) return false;
  const int position = panel->history().position();
  const int count = static_cast<int>(entries.size());
  int highlight = position;
  if (panel->history().isAtPosition()) highlight = forward ? position + 1 : position - 1;
  highlight = highlight >= count ? count - 1 : (highlight < 0 ? 0 : highlight);

  wxWeakRef<Panel> weak(panel);
  historyPopup_ =
      new HistoryPopup(panel, entries, position, highlight, historyNewestTop,
                       panel->identityColour(), [this, weak](std::int32_t index, bool shift) {
                         wxWindow* finished = historyPopup_;
                         historyPopup_ = nullptr;
                         if (weak && index >= 0) weak->history().goToEntry(index, shift);
                         finishPopup(finished, weak.get());
                       });
  historyPopup_->popupAt(panel);
  return true;
}

void MainFrame::openLocator(Panel* panel, wxUniChar character) {
  wxWeakRef<Panel> weak(panel);
  locatorPopup_ = new LocatorPopup(
      panel, panel->locator().makeSource(), panel->locator().isTree(), panel->locator().nodes(),
      panel->locator().isLocalListing(), panel->identityColour(),
      [this, weak](bool accepted, const wxString& directory, const wxString& name) {
        wxWindow* finished = locatorPopup_;
        locatorPopup_ = nullptr;
        if (weak && accepted) weak->locator().open(directory, name);
        finishPopup(finished, weak.get());
      });
  locatorPopup_->startQuery(character);
  if (locatorPopup_) locatorPopup_->popupAt(panel);
}

void MainFrame::openSelectPopup(Panel* panel, bool select) {
  wxWeakRef<Panel> weak(panel);
  auto names = [weak] {
    std::vector<wxString> all;
    // Every name the listing would try a matcher on, collected by a matcher that takes none.
    if (weak && weak->listingView()) {
      weak->marks().countMatching([&all](const wxString& name) {
        all.push_back(name);
        return false;
      });
    }
    return all;
  };
  auto count = [weak](const NameMatcher& matcher) {
    return weak && weak->listingView() ? weak->marks().countMatching(matcher) : 0;
  };
  selectPopup_ = new SelectPopup(
      panel, select ? SelectPopup::Mode::Select : SelectPopup::Mode::Unselect,
      panel->identityColour(), HistoryList::get(HistoryKind::SelectMask), names, count,
      [this, weak, select](bool accepted, const wxString&, const NameMatcher& matched) {
        wxWindow* finished = selectPopup_;
        selectPopup_ = nullptr;
        if (weak && accepted && matched && weak->listingView())
          weak->marks().markMatching(matched, select);
        finishPopup(finished, weak.get());
      });
  selectPopup_->popupAt(panel);
}

void MainFrame::finishPopup(wxWindow* popup, Panel* panel) {
  if (popup) {
    wxWeakRef<wxWindow> weakPopup(popup);
    CallAfter([weakPopup] {
      if (weakPopup) weakPopup->Destroy();
    });
  }
  if (panel) {
    wxWeakRef<Panel> weak(panel);
    panel->CallAfter([this, weak] {
      if (weak && IsActive()) weak->focusView();
    });
  }
}

bool MainFrame::routeLocatorKey(wxKeyEvent& event) {
  return popupKeys_->forward(event, operationsOf(*locatorPopup_));
}

bool MainFrame::routeSelectPopupKey(wxKeyEvent& event) {
  return popupKeys_->forward(event, operationsOf(*selectPopup_));
}

bool MainFrame::routeHistoryPopupKey(wxKeyEvent& event) {
  HistoryPopup* popup = historyPopup_;
  const int code = normalizedKeyCode(event);
  const bool ctrlShift = event.ControlDown() && event.ShiftDown() && !event.AltDown();
  switch (code) {
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER:
      popup->choose(event.ShiftDown());
      return true;
    case WXK_ESCAPE:
      popup->dismiss();
      return true;
    case WXK_UP:
      popup->selectPrevious();
      return true;
    case WXK_DOWN:
      popup->selectNext();
      return true;
    case WXK_HOME:
      popup->selectFirst();
      return true;
    case WXK_END:
      popup->selectLast();
      return true;
    case WXK_PAGEUP:
      popup->pageUp();
      return true;
    case WXK_PAGEDOWN:
      popup->pageDown();
      return true;
    default:
      break;
  }
  if (ctrlShift && code == 'P') {
    popup->selectPrevious();
    return true;
  }
  if (ctrlShift && code == 'N') {
    popup->selectNext();
    return true;
  }
  if (isModifierKey(event.GetKeyCode()) || event.ControlDown() || event.AltDown()) return true;
  popup->dismiss();
  return false;
}

}  // namespace tsl
