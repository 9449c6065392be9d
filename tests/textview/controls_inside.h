// Whether a dialog shows its controls whole, for the dialog tests of this folder.
#pragma once

#include <wx/gdicmn.h>
#include <wx/window.h>

namespace tsl::test {

// Every control lies inside the window's client area at no less than its natural size: a
// dialog that is too small squeezes the controls at its edge rather than letting them out.
inline bool controlsInside(wxWindow* window) {
  const wxRect client(window->GetClientSize());
  for (wxWindow* child : window->GetChildren()) {
    const wxSize best = child->GetBestSize();
    const wxRect rect = child->GetRect();
    if (!client.Contains(rect) || rect.width < best.x || rect.height < best.y) return false;
  }
  return true;
}

}  // namespace tsl::test
