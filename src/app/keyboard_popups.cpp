/*
 * Builds the three popups over a panel, sends the window's keys to whichever are open, and carries
 * out the choice when one ends. The popup pointers are the shared state: opening sets one, and the
 * callback given to the popup copies it, clears it, acts on the panel if a choice was made, and
 * passes the copy to finish. finish puts off both the destruction and the return of the focus
 * until later in the event loop. Callbacks hold the panel by weak reference, since it can go while
 * a popup is still open.
 */
#include "app/keyboard_popups.h"

#include "app/key_input.h"
#include "app/key_table.h"
#include "core/history_list.h"
#include "core/preferences.h"
#include "model/name_mask.h"
#include "panel/panel.h"
#include "ui/history_popup.h"
#include "ui/locator_popup.h"
#include "ui/locator_source.h"
#include "ui/select_popup.h"
#include "views/listing_view.h"

#include <wx/toplevel.h>
#include <wx/weakref.h>

#include <cstdint>
#include <vector>

namespace tsl {

namespace {

// The null test comes first because the later ones go through the panel. A panel showing content,
// or one whose source does not locate, is turned down, so the typed key stays free for other
// handling.
bool canLocate(Panel* panel) {
  return panel && panel->listingView() && panel->source().locates() &&
         !isContentPresentation(panel->presentation());
}

}  // namespace

bool KeyboardPopups::locateByKey(Panel* panel, const KeyChord& key) {
  if (locatorPopup_ || !startsLocator(key) || !canLocate(panel)) return false;
  openLocator(panel, key.typed);
  return true;
}

bool KeyboardPopups::openHistory(Panel* panel, bool forward) {
  if (!panel) return false;
  // With a popup already open the panel argument only has to be non-null: the highlight moves in
  // that popup, whichever panel it was opened on.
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
  // When the panel is at its history position, that entry is where the user already is, so the
  // highlight starts one beside it. Otherwise the entry at the position is itself worth going back
  // to and is highlighted.
  if (panel->history().isAtPosition()) highlight = forward ? position + 1 : position - 1;
  // Keeps the highlight inside the list. With 5 entries and position 4, forward gives 5, which
  // becomes 4; with position 0, backward gives -1, which becomes 0.
  highlight = highlight >= count ? count - 1 : (highlight < 0 ? 0 : highlight);

  wxWeakRef<Panel> weak(panel);
  historyPopup_ =
      new HistoryPopup(panel, entries, position, highlight, historyNewestTop,
                       panel->identityColour(), [this, weak](std::int32_t index, bool shift) {
                         wxWindow* finished = historyPopup_;
                         historyPopup_ = nullptr;
                         // A negative index means that no entry was chosen. The weak reference is
                         // read again for finish, so a panel destroyed by the move arrives there
                         // as null.
                         if (weak && index >= 0) weak->history().goToEntry(index, shift);
                         finish(finished, weak.get());
                       });
  historyPopup_->popupAt(panel);
  return true;
}

void KeyboardPopups::openLocator(Panel* panel, wxUniChar character) {
  wxWeakRef<Panel> weak(panel);
  locatorPopup_ = new LocatorPopup(
      panel, panel->locator().makeSource(), panel->locator().isTree(), panel->locator().nodes(),
      panel->locator().isLocalListing(), panel->identityColour(),
      [this, weak](bool accepted, const wxString& directory, const wxString& name) {
        wxWindow* finished = locatorPopup_;
        locatorPopup_ = nullptr;
        if (weak && accepted) weak->locator().open(directory, name);
        finish(finished, weak.get());
      });
  locatorPopup_->startQuery(character);
  // The first query can already end the popup, in which case the callback has cleared the pointer
  // and there is nothing left to show. The object itself outlives startQuery because finish only
  // queues its destruction.
  if (locatorPopup_) locatorPopup_->popupAt(panel);
}

// The panel must not be null here. Both modes share one mask history and differ only in the
// popup's mode and in whether the matched names are marked or unmarked at the end.
void KeyboardPopups::openSelect(Panel* panel, bool select) {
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
  // Gives the number of names a mask would affect without changing a mark; 0 once the panel or its
  // listing is gone.
  auto count = [weak](const NameMatcher& matcher) {
    return weak && weak->listingView() ? weak->marks().countMatching(matcher) : 0;
  };
  selectPopup_ = new SelectPopup(
      panel, select ? SelectPopup::Mode::Select : SelectPopup::Mode::Unselect,
      panel->identityColour(), HistoryList::get(HistoryKind::SelectMask), names, count,
      [this, weak, select](bool accepted, const wxString&, const NameMatcher& matched) {
        wxWindow* finished = selectPopup_;
        selectPopup_ = nullptr;
        // The listing is tested again because the panel may have changed its view while the popup
        // was open. An empty matcher changes no marks.
        if (weak && accepted && matched && weak->listingView())
          weak->marks().markMatching(matched, select);
        finish(finished, weak.get());
      });
  selectPopup_->popupAt(panel);
}

void KeyboardPopups::finish(wxWindow* popup, Panel* panel) {
  if (popup) {
    wxWeakRef<wxWindow> weakPopup(popup);
    // The popup's own code is still on the stack when its callback gets here, so it can't be
    // destroyed at once. The weak reference covers a parent that destroys it before the queued
    // call runs.
    window_.CallAfter([weakPopup] {
      if (weakPopup) weakPopup->Destroy();
    });
  }
  if (panel) {
    wxWeakRef<Panel> weak(panel);
    panel->CallAfter([this, weak] {
      // The focus is given back only while the main window is active, so that a window opened by
      // the choice does not lose the keyboard.
      if (weak && window_.IsActive()) weak->focusView();
    });
  }
}

bool KeyboardPopups::routeKey(wxKeyEvent& event) {
  // A popup that a key dismissed has cleared its pointer, and the same key then goes on to
  // the next.
  if (locatorPopup_ && keys_.forward(event, operationsOf(*locatorPopup_))) return true;
  if (selectPopup_ && keys_.forward(event, operationsOf(*selectPopup_))) return true;
  return historyPopup_ && routeHistoryKey(event);
}

// Only drops the pointers and destroys nothing, since the popups go with their parent panels. It
// has to run before those panels are deleted, as the main window's destructor does.
void KeyboardPopups::forget() {
  historyPopup_ = nullptr;
  locatorPopup_ = nullptr;
  selectPopup_ = nullptr;
}

bool KeyboardPopups::routeHistoryKey(wxKeyEvent& event) {
  // A local copy, because choosing or dismissing clears the member through the callback.
  HistoryPopup* popup = historyPopup_;
  const int code = normalizedKeyCode(event);
  const bool ctrlShift = event.ControlDown() && event.ShiftDown() && !event.AltDown();
  // These cases don't look at Ctrl or Alt, so the Alt+Down that opened the popup also steps
  // through it when pressed again.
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
  // Must follow the Ctrl+Shift tests, which it would otherwise swallow. A lone modifier or another
  // Ctrl or Alt combination is used up and leaves the popup open; a plain letter falls through,
  // closes the popup and goes on to the window.
  if (isModifierKey(event.GetKeyCode()) || event.ControlDown() || event.AltDown()) return true;
  popup->dismiss();
  return false;
}

}  // namespace tsl
