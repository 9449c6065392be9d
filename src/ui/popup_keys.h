// How the window that owns a typing popup (select-by-mask, locator) passes its key presses on:
// the popup's keys go to its operations, character keys become typed text, modifier keys and
// shortcuts are swallowed while it is open, and any other key dismisses the popup and then
// takes its normal effect in the owner.
#pragma once

#include <wx/string.h>

#include <functional>

class wxKeyEvent;

namespace tsl {

class LocatorPopup;
class SelectPopup;

// The operations a typing popup offers its owner's keys.
struct TypingPopupOperations {
  std::function<void()> backspace;
  std::function<void()> accept;
  std::function<void()> dismiss;
  std::function<void()> up;
  std::function<void()> down;
  std::function<void()> caretToEnd;  // empty: End and Right are not the popup's keys
  std::function<void(wxUniChar)> typeCharacter;
  std::function<bool()> isEmpty;  // nothing typed yet
};

TypingPopupOperations operationsOf(SelectPopup& popup);
TypingPopupOperations operationsOf(LocatorPopup& popup);

// One per owner window: it remembers a dead key pressed while a popup is open.
class PopupKeyRouter {
 public:
  // Offers a key press (a char-hook event) to the popup. True when the key was used up; false
  // when the popup has been dismissed and the key must go on to the owner's own handling.
  bool forward(const wxKeyEvent& event, const TypingPopupOperations& popup);

 private:
  wxUniChar pendingDead_ = 0;
};

// The text a key press types with the keyboard's layout, Shift and Num Lock applied; empty for
// keys that type nothing (and for dead keys).
wxString typedText(const wxKeyEvent& event);

}  // namespace tsl
