/*
 * Keeps one current index over a row of buttons and works them from the keyboard. attach has to
 * come first: it sorts the buttons and picks the current one. handleKey then turns movement keys
 * into select, and Enter, Space and mnemonics into press, which sends an ordinary button event so
 * that the dialog's click handlers do the work. Indices here refer to the sorted order, not to the
 * order the caller gave.
 */
#include "ui/dialog_button_keys.h"

#include "ui/window_helpers.h"

#include <wx/button.h>
#include <wx/event.h>
#include <wx/utils.h>
#include <wx/window.h>

#include <algorithm>
#include <cwctype>

namespace tsl {

namespace {

// Tops that differ by at most half the taller button's height count as one row, read left to
// right: at height 30, tops of 10 and 20 share a row, 10 and 30 do not.
bool readsBefore(const wxButton* a, const wxButton* b) {
  const wxPoint pa = a->GetPosition(), pb = b->GetPosition();
  const int halfHeight = std::max(a->GetSize().GetHeight(), b->GetSize().GetHeight()) / 2;
  if (halfHeight < std::abs(pa.y - pb.y)) return pa.y < pb.y;
  return pa.x < pb.x;
}

// The label must not be empty, as its first character is the fallback; mnemonicIndex skips empty
// ones.
wxUniChar mnemonicOf(const wxString& label) {
  const int amp = label.Find('&');
  if (amp == wxNOT_FOUND || static_cast<std::size_t>(amp) + 1 >= label.length()) return label[0];
  return label[amp + 1];
}

wint_t upper(wxUniChar c) { return std::towupper(static_cast<wint_t>(c.GetValue())); }

}  // namespace

void DialogButtonKeys::attach(wxWindow* parent, std::vector<wxButton*> given, int initial) {
  showDefaultButtons();
  buttons_ = std::move(given);
  std::erase(buttons_, nullptr);
  // The ordering is not a strict weak order for overlapping rows; a stable insertion keeps
  // it from upsetting the library's sort.
  for (std::size_t i = 1; i < buttons_.size(); ++i)
    for (std::size_t j = i; j > 0 && readsBefore(buttons_[j], buttons_[j - 1]); --j)
      std::swap(buttons_[j], buttons_[j - 1]);

  if (parent && !keySink_) {
    keySink_ = new wxWindow(parent, wxID_ANY, wxDefaultPosition, wxSize(1, 1),
                            wxBORDER_NONE | wxWANTS_CHARS);
    // The handler lives as long as the parent, which may outlive both this object and the sink
    // (a dialog that rebuilds its contents): it holds only a reference that the sink's
    // destruction clears.
    parent->Bind(wxEVT_SHOW, [sink = keySink_](wxShowEvent& event) {
      if (event.IsShown() && sink)
        sink->CallAfter([sink] {
          if (sink) sink->SetFocus();
        });
      event.Skip();
    });
  }
  select(initial);
}

void DialogButtonKeys::select(int candidate) {
  const int n = static_cast<int>(buttons_.size());
  if (n == 0) return;
  const int start = current_;
  int c = candidate;
  for (int tries = 0; tries < n; ++tries) {
    // A C++ remainder keeps the sign of the dividend, hence the added n: with four buttons, -1
    // gives 3 and 4 gives 0.
    const int idx = ((c % n) + n) % n;
    if (buttons_[idx]->IsEnabled()) {
      current_ = idx;
      buttons_[idx]->SetDefault();
      buttons_[idx]->SetFocus();
      return;
    }
    // Goes on in the direction of travel past disabled buttons: moving left from 2 with 1 disabled
    // tries 1, then 0.
    c = c >= start ? c + 1 : c - 1;
  }
}

bool DialogButtonKeys::handleKey(const wxKeyEvent& event) {
  if (buttons_.empty()) return false;
  switch (event.GetKeyCode()) {
    case WXK_TAB:
      select(event.ShiftDown() ? current_ - 1 : current_ + 1);
      return true;
    case WXK_RETURN:
    case WXK_SPACE:
    case WXK_NUMPAD_ENTER:
      press(current_);
      return true;
    case WXK_LEFT:
    case WXK_UP:
    case WXK_NUMPAD_LEFT:
    case WXK_NUMPAD_UP:
      select(current_ - 1);
      return true;
    case WXK_RIGHT:
    case WXK_DOWN:
    case WXK_NUMPAD_RIGHT:
    case WXK_NUMPAD_DOWN:
      select(current_ + 1);
      return true;
    default:
      break;
  }
  // Tested after the switch so that modifiers hold back only the mnemonics; Shift+Tab has to get
  // through to move backwards.
  if (event.ControlDown() || event.ShiftDown() || event.AltDown() || event.MetaDown()) return false;
  const int index = mnemonicIndex(event.GetKeyCode());
  if (index < 0) return false;
  press(index);
  return true;
}

void DialogButtonKeys::press(int index) {
  if (index < 0 || index >= static_cast<int>(buttons_.size())) return;
  wxButton* button = buttons_[index];
  if (!button->IsEnabled()) {
    wxBell();
    return;
  }
  wxCommandEvent click(wxEVT_BUTTON, button->GetId());
  button->GetEventHandler()->ProcessEvent(click);
}

int DialogButtonKeys::mnemonicIndex(int keyCode) const {
  const wint_t key = std::towupper(static_cast<wint_t>(keyCode & 0xFFFF));
  // When two buttons share a mnemonic, the first in reading order wins, even if it is disabled.
  for (std::size_t i = 0; i < buttons_.size(); ++i) {
    const wxString label = buttons_[i]->GetLabel();
    if (label.empty()) continue;
    if (upper(mnemonicOf(label)) == key) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace tsl
