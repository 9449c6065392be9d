/*
 * Translates the key events a typing popup receives into calls on a small table of operations, so
 * that one router serves both the select and the locator popup. forward tries the editing and
 * movement keys first, then dead keys, then modifiers, and last the text the key types. A dead key
 * waits in pendingDead_ between calls until the next text arrives. The result true means that the
 * key is used up; false means that the popup was dismissed and the key is left to the caller.
 */
#include "ui/popup_keys.h"

#include "ui/key_codes.h"
#include "ui/locator_popup.h"
#include "ui/select_popup.h"

#include <gdk/gdk.h>
#include <wx/event.h>

namespace tsl {

namespace {

// The spacing form of a dead key, typed as it stands when the popup takes it.
wxUniChar spacingFormOfDeadKey(long keyval) {
  switch (keyval) {
    case GDK_KEY_dead_grave:
      return 0x60;
    case GDK_KEY_dead_acute:
      return 0xB4;
    case GDK_KEY_dead_circumflex:
      return 0x5E;
    case GDK_KEY_dead_tilde:
      return 0x7E;
    case GDK_KEY_dead_macron:
      return 0xAF;
    case GDK_KEY_dead_breve:
      return 0x2D8;
    case GDK_KEY_dead_abovedot:
      return 0x2D9;
    case GDK_KEY_dead_diaeresis:
      return 0xA8;
    case GDK_KEY_dead_abovering:
      return 0x2DA;
    case GDK_KEY_dead_doubleacute:
      return 0x2DD;
    case GDK_KEY_dead_caron:
      return 0x2C7;
    case GDK_KEY_dead_cedilla:
      return 0xB8;
    case GDK_KEY_dead_ogonek:
      return 0x2DB;
    default:
      return 0;
  }
}

// This range is wider than the table above. A dead key missing there gives 0, which also means
// that none is pending, so it is swallowed without a trace.
bool isDeadKey(long keyval) { return keyval >= GDK_KEY_dead_grave && keyval <= GDK_KEY_dead_greek; }

}  // namespace

wxString typedText(const wxKeyEvent& event) {
  // The char-hook event carries the unshifted key code; the key value the toolkit received
  // from the display server has the layout, Shift and Num Lock applied.
  const long keyval = static_cast<long>(event.GetRawKeyCode());
  gunichar character = 0;
  if (keyval != 0) {
    if (isDeadKey(keyval)) return {};
    character = gdk_keyval_to_unicode(static_cast<guint>(keyval));
  } else if (event.GetUnicodeKey() != WXK_NONE) {
    character = static_cast<gunichar>(event.GetUnicodeKey());  // made by the program itself
  }
  // A key without a character gives 0 here and is dropped together with the control characters and
  // Delete.
  if (character < 0x20 || character == 0x7F) return {};
  return wxString(wxUniChar(character));
}

bool PopupKeyRouter::forward(const wxKeyEvent& event, const TypingPopupOperations& popup) {
  const int code = event.GetKeyCode();
  switch (code) {
    case WXK_BACK:
      popup.backspace();
      return true;
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER:
      popup.accept();
      return true;
    case WXK_ESCAPE:
      popup.dismiss();
      return true;
    case WXK_UP:
    case WXK_NUMPAD_UP:
      popup.up();
      return true;
    case WXK_DOWN:
    case WXK_NUMPAD_DOWN:
      popup.down();
      return true;
    case WXK_END:
    case WXK_RIGHT:
    case WXK_NUMPAD_RIGHT:
    case WXK_NUMPAD_END:
      // The operation is optional. Where a popup leaves it unset, End and Right go on below, yield
      // no text and so dismiss the popup.
      if (popup.caretToEnd) {
        popup.caretToEnd();
        return true;
      }
      break;
    default:
      break;
  }
  const long keyval = static_cast<long>(event.GetRawKeyCode());
  if (isDeadKey(keyval) && !event.ControlDown() && !event.AltDown()) {
    pendingDead_ = spacingFormOfDeadKey(keyval);
    return true;
  }
  // Otherwise pressing Shift on the way to a capital letter would count as a key without text and
  // close the popup.
  if (isModifierKey(code)) return true;
  if (event.ControlDown() || event.AltDown()) return true;

  wxString text = typedText(event);
  if (!text.empty()) {
    const bool empty = popup.isEmpty();
    const bool space = text == " ";
    const bool keypadZero = code == WXK_NUMPAD0 || code == WXK_NUMPAD_INSERT;
    // In an empty popup a space or the keypad's zero is no input: with its text cleared the key
    // dismisses the popup and returns false. A space after a dead key is kept, as it asks for the
    // accent itself.
    if ((space && empty && pendingDead_ == 0) || (keypadZero && empty)) text.clear();
  }
  if (!text.empty()) {
    if (pendingDead_ != 0) {
      // Acute and then "e" type the accent followed by the "e", two characters and not one
      // composed letter; acute and then a space type the accent alone.
      text = text == " " ? wxString(pendingDead_) : wxString(pendingDead_) + text;
      pendingDead_ = 0;
    }
    for (wxUniChar character : text) popup.typeCharacter(character);
    return true;
  }
  // The waiting accent is dropped with the popup, so that it does not turn up in the next one this
  // router serves.
  pendingDead_ = 0;
  popup.dismiss();
  return false;
}

// The lambdas hold the popup by reference, so the table must not be used after the popup is gone.
// caretToEnd stays unset here, which makes End and Right close this popup.
TypingPopupOperations operationsOf(SelectPopup& popup) {
  TypingPopupOperations operations;
  operations.backspace = [&popup] { popup.backspace(); };
  operations.accept = [&popup] { popup.accept(); };
  operations.dismiss = [&popup] { popup.dismiss(); };
  operations.up = [&popup] { popup.olderMask(); };
  operations.down = [&popup] { popup.newerMask(); };
  operations.typeCharacter = [&popup](wxUniChar character) { popup.typeCharacter(character); };
  operations.isEmpty = [&popup] { return popup.mask().empty(); };
  return operations;
}

// Bound by reference as above, but with caretToEnd set, so End and Right stay inside this popup.
TypingPopupOperations operationsOf(LocatorPopup& popup) {
  TypingPopupOperations operations;
  operations.backspace = [&popup] { popup.backspace(); };
  operations.accept = [&popup] { popup.acceptSelection(); };
  operations.dismiss = [&popup] { popup.dismiss(); };
  operations.up = [&popup] { popup.selectPrevious(); };
  operations.down = [&popup] { popup.selectNext(); };
  operations.caretToEnd = [&popup] { popup.caretToEnd(); };
  operations.typeCharacter = [&popup](wxUniChar character) { popup.typeCharacter(character); };
  operations.isEmpty = [&popup] { return popup.query().empty(); };
  return operations;
}

}  // namespace tsl
