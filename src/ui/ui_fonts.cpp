/*
 * Chooses the fixed-width face for the program's fonts and turns zoom keys into changes of a
 * scope's font offset. The face comes from matching a ranked list against the installed names, and
 * the result is kept for the life of the process. Zooming only stores the new offset; the caller
 * rebuilds its fonts according to the returned code.
 */
#include "ui/ui_fonts.h"

#include "core/preferences.h"

#include <wx/event.h>
#include <wx/fontenum.h>

namespace tsl {

namespace {

// The false argument asks for every face, not just those reported as fixed-width.
wxString pickMonoFace() {
  const wxArrayString names = wxFontEnumerator::GetFacenames(wxFONTENCODING_SYSTEM, false);
  return chooseMonoFace(std::vector<wxString>(names.begin(), names.end()));
}

}  // namespace

const std::vector<wxString>& preferredMonoFaces() {
  static const std::vector<wxString> faces{"JetBrainsMono Nerd Font Mono",
                                           "JetBrainsMono NFM",
                                           "JetBrains Mono",
                                           "MesloLGS NF",
                                           "Hack Nerd Font Mono",
                                           "FiraCode Nerd Font Mono",
                                           "CaskaydiaCove Nerd Font Mono",
                                           "SauceCodePro Nerd Font Mono",
                                           "Iosevka Nerd Font Mono",
                                           "Cascadia Mono",
                                           "Consolas"};
  return faces;
}

wxString pickInstalledFace(const wxString& face, const std::vector<wxString>& installed) {
  for (const wxString& name : installed)
    if (name.length() == face.length() && name.CmpNoCase(face) == 0) return name;
  return wxString();
}

wxString chooseMonoFace(const std::vector<wxString>& installed) {
  // Preference decides, not the order of installed: with "Consolas" listed before "cascadia mono",
  // the result is "cascadia mono".
  for (const wxString& face : preferredMonoFaces()) {
    wxString found = pickInstalledFace(face, installed);
    if (!found.empty()) return found;
  }
  return wxString();
}

const wxString& monoFaceName() {
  // Faces installed while the program runs are not noticed, because the enumeration happens once.
  static const wxString face = pickMonoFace();
  return face;
}

wxFont makeMonoFont(int pointSize) {
  const int size = pointSize < 1 ? dialogFontSizeInForce() : pointSize;
  wxFontInfo info(size);
  info.Family(wxFONTFAMILY_TELETYPE);
  const wxString& face = monoFaceName();
  // Without a face name, the teletype family alone guides the toolkit's choice.
  if (!face.empty()) info.FaceName(face);
  return wxFont(info);
}

int handleZoomKey(FontScope scope, const wxKeyEvent& event) {
  // Ctrl with Alt is AltGr on many layouts: those keys type characters, they do not zoom.
  if (event.ControlDown() == event.AltDown()) return kZoomNotAKey;
  const int old = fontOffset(scope);
  int wanted = old;
  switch (event.GetKeyCode()) {
    case '+':
    // On US keyboards "=" and "+" share a key, so zooming in works with or without Shift.
    case '=':
    case WXK_NUMPAD_ADD:
      wanted = old + 1;
      break;
    case '-':
    case '_':
    case WXK_NUMPAD_SUBTRACT:
      wanted = old - 1;
      break;
    case '0':
    case WXK_NUMPAD0:
      wanted = 0;
      break;
    default:
      return kZoomNotAKey;
  }
  setFontOffset(scope, wanted);
  // The offset is read back rather than compared with wanted, so a request that leaves the stored
  // value as it was reports kZoomUnchanged. Pressing 0 at offset 0 does so too.
  return fontOffset(scope) == old ? kZoomUnchanged : kZoomChanged;
}

}  // namespace tsl
