/*
 * Lets a text field browse a history list in place or through a popup, and keeps the user's
 * unfinished text aside meanwhile. Key presses reach handleHistoryKey, which offers them to an
 * open popup first and otherwise steps the list or opens the popup. Both routes end in showEntry,
 * which spreads an entry over this field and its linked ones. atOwnText_ tells whether the fields
 * hold the user's text or the entry at the list's cursor; ownText_ must be saved before the first
 * entry replaces that text.
 */
#include "ui/history_field.h"

#include "core/preferences.h"
#include "ui/history_popup.h"

#include <wx/toplevel.h>

#include <algorithm>

namespace tsl {

namespace {

// Keypad keys that count as their main-keyboard keys for the history keys.
int mainKeyOf(int code) {
  switch (code) {
    case WXK_NUMPAD_UP:
      return WXK_UP;
    case WXK_NUMPAD_DOWN:
      return WXK_DOWN;
    case WXK_NUMPAD_LEFT:
      return WXK_LEFT;
    case WXK_NUMPAD_RIGHT:
      return WXK_RIGHT;
    case WXK_NUMPAD_PAGEUP:
      return WXK_PAGEUP;
    case WXK_NUMPAD_PAGEDOWN:
      return WXK_PAGEDOWN;
    case WXK_NUMPAD_INSERT:
      return WXK_INSERT;
    case WXK_NUMPAD_DELETE:
      return WXK_DELETE;
    default:
      return code;
  }
}

int modifiersOf(const wxKeyEvent& event) {
  // Built from these three flags alone, so another modifier such as Meta does not upset the exact
  // comparisons in the key handlers.
  return (event.ControlDown() ? wxMOD_CONTROL : 0) | (event.ShiftDown() ? wxMOD_SHIFT : 0) |
         (event.AltDown() ? wxMOD_ALT : 0);
}

// Every part between line feeds; a final line feed gives an empty last part.
std::vector<wxString> splitLines(const wxString& text) {
  std::vector<wxString> parts;
  wxString part;
  for (wxUniChar c : text) {
    if (c == '\n') {
      parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  // Added even when empty, so there is at least one part and showEntry can take the first without
  // a check. "a\n\nb" gives "a", "" and "b".
  parts.push_back(part);
  return parts;
}

}  // namespace

HistoryField::HistoryField(wxWindow* parent, HistoryKind kind, const wxSize& size)
    : wxTextCtrl(parent, wxID_ANY, wxString(), wxDefaultPosition, size, 0, wxDefaultValidator,
                 "text"),
      kind_(kind) {
  Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& event) {
    if (!handleHistoryKey(event)) event.Skip();
  });
}

HistoryField::~HistoryField() {
  // popup_ is cleared before Destroy, so the field no longer refers to a popup that is going away.
  if (HistoryPopup* popup = popup_) {
    popup_ = nullptr;
    popup->Destroy();
  }
}

void HistoryField::addLinkedField(HistoryField* field) {
  if (field) linkedFields_.push_back(field);
}

void HistoryField::setEntryProvider(std::function<wxString()> provider) {
  entryProvider_ = std::move(provider);
}

void HistoryField::setOnHistoryChosen(std::function<void()> callback) {
  onHistoryChosen_ = std::move(callback);
}

wxString HistoryField::entryText() const {
  wxString text = entryProvider_ ? entryProvider_() : GetValue();
  // Empty fields in the middle keep their line, so later lines still match their fields; only
  // trailing ones are dropped. "a" with linked fields "" and "c" gives "a\n\nc", while "a" with
  // two empty ones gives just "a".
  for (const HistoryField* field : linkedFields_) text << '\n' << field->GetValue();
  while (!text.empty() && text.Last() == '\n') text.RemoveLast();
  return text;
}

void HistoryField::showEntry(const wxString& entry) {
  const std::vector<wxString> parts = splitLines(entry);
  // ChangeValue sends no text event. The single event is sent by hand once every linked field is
  // filled, so a listener sees the complete entry. Linked fields without a line are emptied, and
  // lines beyond the last linked field are ignored.
  ChangeValue(parts.front());
  SetInsertionPointEnd();
  for (std::size_t i = 0; i < linkedFields_.size(); ++i) {
    linkedFields_[i]->ChangeValue(i + 1 < parts.size() ? parts[i + 1] : wxString());
  }
  showingEntry_ = true;
  wxCommandEvent changed(wxEVT_TEXT, GetId());
  changed.SetEventObject(this);
  changed.SetString(GetValue());
  GetEventHandler()->ProcessEvent(changed);
  showingEntry_ = false;
}

std::vector<wxString> HistoryField::entryFirstLines() const {
  std::vector<wxString> lines;
  for (const wxString& entry : list().entries()) lines.push_back(entry.BeforeFirst('\n'));
  return lines;
}

void HistoryField::recordEntry() {
  const wxString text = entryText();
  if (!text.empty()) list().record(text);
}

void HistoryField::startAfresh() {
  if (HistoryPopup* popup = popup_) {
    popup_ = nullptr;
    popup->Destroy();
  }
  atOwnText_ = true;
  ownText_.clear();
}

void HistoryField::recallNewest() {
  HistoryList& history = list();
  if (history.entries().empty()) return;
  history.setCursor(static_cast<std::int32_t>(history.entries().size()) - 1);
  atOwnText_ = false;
  showEntry(history.current());
}

void HistoryField::stepHistory(bool older) {
  HistoryList& history = list();
  if (history.entries().empty()) return;
  if (older) {
    if (atOwnText_) {
      // Leaving the user's own text: it is saved with the linked fields' lines before showEntry
      // overwrites them, and browsing starts at the newest entry.
      ownText_ = entryText();
      history.setCursor(static_cast<std::int32_t>(history.entries().size()) - 1);
      atOwnText_ = false;
      showEntry(history.current());
    } else {
      const wxString entry = history.previous();
      if (!entry.empty()) showEntry(entry);
    }
    return;
  }
  if (atOwnText_) return;
  // An empty result is taken as having passed the newest entry, which brings the saved text back.
  const wxString entry = history.next();
  if (!entry.empty()) {
    showEntry(entry);
  } else {
    atOwnText_ = true;
    showEntry(ownText_);
  }
}

void HistoryField::openPopup(bool forward) {
  if (popup_) {
    if (forward) {
      popup_->selectNext();
    } else {
      popup_->selectPrevious();
    }
    return;
  }
  std::vector<wxString> lines = entryFirstLines();
  if (lines.empty()) return;
  const auto n = static_cast<std::int32_t>(lines.size());
  // The own text counts as one place past the newest entry. With 5 entries, base is 5 and either
  // direction highlights index 4; with the cursor at 2, forward highlights 3 and backward 1. At
  // the own text, shown is -1, so no row is marked as current.
  const std::int32_t base = atOwnText_ ? n : list().cursor();
  const std::int32_t first = std::clamp(forward ? base + 1 : base - 1, 0, n - 1);
  const std::int32_t shown = atOwnText_ ? -1 : list().cursor();
  popup_ = new HistoryPopup(this, lines, shown, first, historyNewestTop,
                            wxColour(255, 212, 0, wxALPHA_OPAQUE),
                            [this](std::int32_t index, bool) { onPopupResult(index); });
  popup_->popupAt(wxGetTopLevelParent(this));
}

void HistoryField::onPopupResult(std::int32_t index) {
  HistoryPopup* popup = popup_;
  // Cleared first, so the popup already counts as closed while showEntry notifies listeners. The
  // local pointer keeps it for the queued destruction.
  popup_ = nullptr;
  if (index >= 0) {
    HistoryList& history = list();
    history.setCursor(index);
    // Must come before showEntry, while the fields still hold what the user typed. When an entry
    // was already showing, the text saved earlier stays.
    if (atOwnText_) ownText_ = entryText();
    atOwnText_ = false;
    showEntry(history.current());
  }
  // Never destroyed inside its own callback.
  if (popup) popup->CallAfter([popup] { popup->Destroy(); });
  SetFocus();
  if (index >= 0 && onHistoryChosen_) {
    CallAfter([this] {
      // Tested again because the callback may have been cleared between queuing and running.
      if (onHistoryChosen_) onHistoryChosen_();
    });
  }
}

bool HistoryField::handlePopupKey(const wxKeyEvent& event) {
  if (!popup_) return false;
  const bool ctrlShift = modifiersOf(event) == (wxMOD_CONTROL | wxMOD_SHIFT);
  switch (event.GetKeyCode()) {
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER:
      // Ends in onPopupResult, which sets popup_ to null, so popup_ must not be used after this
      // call. The same holds for dismiss below.
      popup_->choose(false);
      return true;
    case WXK_ESCAPE:
      popup_->dismiss();
      return true;
    case WXK_UP:
    case WXK_NUMPAD_UP:
      popup_->selectPrevious();
      return true;
    case WXK_DOWN:
    case WXK_NUMPAD_DOWN:
      popup_->selectNext();
      return true;
    case WXK_HOME:
    case WXK_NUMPAD_HOME:
      popup_->selectFirst();
      return true;
    case WXK_END:
    case WXK_NUMPAD_END:
      popup_->selectLast();
      return true;
    case WXK_PAGEUP:
    case WXK_NUMPAD_PAGEUP:
      popup_->pageUp();
      return true;
    case WXK_PAGEDOWN:
    case WXK_NUMPAD_PAGEDOWN:
      popup_->pageDown();
      return true;
    case 'P':
      if (!ctrlShift) return false;
      popup_->selectPrevious();
      return true;
    case 'N':
      if (!ctrlShift) return false;
      popup_->selectNext();
      return true;
    default:
      return false;
  }
}

bool HistoryField::handleHistoryKey(const wxKeyEvent& event) {
  if (popup_ && handlePopupKey(event)) return true;
  int code = event.GetKeyCode();
  if (code == WXK_HOME || code == WXK_NUMPAD_HOME || code == WXK_END || code == WXK_NUMPAD_END) {
    // Handled here whatever the modifiers are. With the insertion point at 5 in a text of 12,
    // Shift+Home selects 0 to 5 and Shift+End 5 to 12.
    const long target = (code == WXK_HOME || code == WXK_NUMPAD_HOME) ? 0 : GetLastPosition();
    if (event.ShiftDown()) {
      const long from = GetInsertionPoint();
      SetSelection(std::min(from, target), std::max(from, target));
    } else {
      SetInsertionPoint(target);
    }
    return true;
  }
  code = mainKeyOf(code);
  const int modifiers = modifiersOf(event);
  if (modifiers == (wxMOD_CONTROL | wxMOD_SHIFT)) {
    if (code == 'P' || code == 'N') {
      openPopup(code == 'N');
      return true;
    }
    return false;
  }
  if (modifiers == wxMOD_ALT) {
    if (code == WXK_UP || code == WXK_DOWN) {
      openPopup(code == WXK_DOWN);
      return true;
    }
    return false;
  }
  // Ctrl+Shift and Alt alone were dealt with above. Up and Down still step with Ctrl held, while P
  // and N need Ctrl without Alt so that they can be typed.
  if (event.ShiftDown()) return false;
  const bool ctrlOnly = event.ControlDown() && !event.AltDown();
  if (code == WXK_UP || (code == 'P' && ctrlOnly)) {
    stepHistory(true);
    return true;
  }
  if (code == WXK_DOWN || (code == 'N' && ctrlOnly)) {
    stepHistory(false);
    return true;
  }
  return false;
}

}  // namespace tsl
