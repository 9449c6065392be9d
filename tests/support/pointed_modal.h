// A modal dialog ready for typed keys on a server without a window manager, where the keys go
// to the window under the pointer: it is the innermost modal dialog, holds the keyboard focus
// and has the pointer over it.
#pragma once

#include "support/key_script.h"

#include <wx/dialog.h>
#include <wx/gdicmn.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

namespace tsl::test {

// The modal dialog of type T once it is ready for keys, or null; moves the pointer over it
// when only the pointer is missing, so that a later call finds it ready. A dialog that opened
// one of its own is not ready: the toolkit may already call it active while the other one is
// still up and takes the keys.
template <class T>
T* pointedModal() {
  T* dialog = focusedModal<T>();
  if (!dialog) return nullptr;
  bool after = false;
  for (wxWindow* window : wxTopLevelWindows) {
    if (window == dialog) {
      after = true;
    } else if (auto* other = dynamic_cast<wxDialog*>(window); after && other && other->IsModal()) {
      return nullptr;
    }
  }
  const wxRect area = dialog->GetScreenRect();
  if (area.Contains(wxGetMousePosition())) return dialog;
  wxUIActionSimulator sim;
  sim.MouseMove(area.GetPosition() + area.GetSize() / 2);
  return nullptr;
}

}  // namespace tsl::test
