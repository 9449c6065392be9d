// Which look a list's cursor has: the focused one while the list holds the keyboard, the
// unfocused one while something else in its window does. While the keyboard is in another
// window (a dialog over it, another program) or nowhere, each list keeps the look it had, so the
// user still sees which list the keys will reach on coming back, and the other list never takes
// the focused look meanwhile.
#pragma once

#include <wx/window.h>

namespace tsl {

class FocusLook {
 public:
  // After the focus moved: remembers whether the list has it, where the focus is in its window.
  void noteFocus(const wxWindow* list) {
    const wxWindow* focus = wxWindow::FindFocus();
    if (focus == list)
      held_ = true;
    else if (inSameWindow(focus, list))
      held_ = false;
  }
  bool focused(const wxWindow* list) const {
    const wxWindow* focus = wxWindow::FindFocus();
    if (focus == list) return true;
    if (inSameWindow(focus, list)) return false;
    return held_;
  }

 private:
  static bool inSameWindow(const wxWindow* focus, const wxWindow* list) {
    return focus && wxGetTopLevelParent(const_cast<wxWindow*>(focus)) ==
                        wxGetTopLevelParent(const_cast<wxWindow*>(list));
  }

  bool held_ = false;
};

}  // namespace tsl
