#include "app/key_input.h"

#include "ui/popup_keys.h"

#include <wx/event.h>
#include <wx/filename.h>

namespace tsl {

bool typedChar(const wxKeyEvent& event, wxUniChar& character) {
  const int code = event.GetKeyCode();
  // A key press the program made itself carries no key value from the display server; its
  // letter keys then follow Shift alone, as the key code cannot say more.
  if (event.GetRawKeyCode() == 0 && code >= 'A' && code <= 'Z') {
    character = event.ShiftDown() ? wxUniChar(code) : wxUniChar(code - 'A' + 'a');
    return true;
  }
  const wxString text = typedText(event);
  if (text.length() != 1) return false;
  character = text[0];
  return true;
}

bool popupTypedChar(const wxKeyEvent& event, bool allowBlank, wxUniChar& character) {
  const int code = event.GetKeyCode();
  if (!allowBlank && (code == WXK_NUMPAD0 || code == WXK_NUMPAD_INSERT)) return false;
  if (!typedChar(event, character)) return false;
  return allowBlank || character != wxUniChar(' ');
}

int normalizedKeyCode(const wxKeyEvent& event) {
  const int code = event.GetKeyCode();
  switch (code) {
    case WXK_NUMPAD_HOME: return WXK_HOME;
    case WXK_NUMPAD_LEFT: return WXK_LEFT;
    case WXK_NUMPAD_UP: return WXK_UP;
    case WXK_NUMPAD_RIGHT: return WXK_RIGHT;
    case WXK_NUMPAD_DOWN: return WXK_DOWN;
    case WXK_NUMPAD_PAGEUP: return WXK_PAGEUP;
    case WXK_NUMPAD_PAGEDOWN: return WXK_PAGEDOWN;
    case WXK_NUMPAD_END: return WXK_END;
    case WXK_NUMPAD_INSERT: return WXK_INSERT;
    case WXK_NUMPAD_DELETE: return WXK_DELETE;
    default: return code;
  }
}

bool isModifierKey(int keyCode) {
  switch (keyCode) {
    case WXK_NONE:
    case WXK_SHIFT:
    case WXK_ALT:
    case WXK_CONTROL:
    case WXK_CAPITAL:
    case WXK_NUMLOCK:
    case WXK_SCROLL:
    case WXK_WINDOWS_LEFT:
    case WXK_WINDOWS_RIGHT:
    case WXK_WINDOWS_MENU:
    case WXK_MENU:
      return true;
    default:
      return false;
  }
}

wxString temporaryDirectory() {
  wxFileName directory = wxFileName::DirName(wxFileName::GetTempDir());
  directory.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_ABSOLUTE);
  return directory.GetPath();
}

}  // namespace tsl
