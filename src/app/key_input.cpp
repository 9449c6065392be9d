#include "app/key_input.h"

#include "ui/key_codes.h"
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

int normalizedKeyCode(const wxKeyEvent& event) { return mainKeyCode(event.GetKeyCode()); }

wxString temporaryDirectory() {
  wxFileName directory = wxFileName::DirName(wxFileName::GetTempDir());
  directory.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_ABSOLUTE);
  return directory.GetPath();
}

}  // namespace tsl
