// What a key press means to the main window before any command is chosen: the character it
// types, its key code with the keypad's navigation keys folded onto the main keys, and
// whether it is only a modifier.
#pragma once

#include "ui/key_codes.h"

#include <wx/string.h>

class wxKeyEvent;

namespace tsl {

// The character a key press types, with the keyboard's layout and Shift applied (so Shift
// with the solidus key types whatever the user's layout puts there, not a US table's
// question mark). False for keys that type nothing and for control characters.
bool typedChar(const wxKeyEvent& event, wxUniChar& character);

// The character for a keyboard popup: like typedChar, except that the keypad 0 key and the
// space type nothing unless allowBlank (the popups pass whether their text is non-empty).
bool popupTypedChar(const wxKeyEvent& event, bool allowBlank, wxUniChar& character);

// The key code with keypad Home, Left, Up, Right, Down, Page Up, Page Down, End, Insert and
// Delete folded onto the main keys; every other code unchanged.
int normalizedKeyCode(const wxKeyEvent& event);

// The user's temporary directory, as the Ctrl+T key goes there.
wxString temporaryDirectory();

}  // namespace tsl
