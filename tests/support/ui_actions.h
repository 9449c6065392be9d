// Real key presses and clicks through the toolkit's input simulator, shared by the window tests.
#pragma once

#include "support/gui_test.h"

#include <wx/stattext.h>
#include <wx/uiaction.h>
#include <wx/utils.h>
#include <wx/window.h>

#include <chrono>

namespace tsl::test {

// Types one key with its modifiers and lets the resulting events run.
inline void typeKey(int code, int modifiers = wxMOD_NONE) {
  wxUIActionSimulator sim;
  sim.Char(code, modifiers);
  pumpEvents();
}

// Moves the pointer to the middle of window and clicks there, without waiting for the click's
// events: a click that ends a modal loop run from a timer must not be waited for inside it.
inline void clickOnly(wxWindow* window) {
  wxUIActionSimulator sim;
  const wxPoint target = window->GetScreenRect().GetPosition() + window->GetSize() / 2;
  sim.MouseMove(target);
  // The server moves the pointer when it gets to it: on a busy machine a click sent at once
  // can land where the pointer was, and the control never sees it.
  waitFor([&] { return wxGetMousePosition() == target; }, std::chrono::seconds(2));
  pumpEvents();
  sim.MouseClick();
}

// Clicks the middle of window and lets the click's events run.
inline void clickOn(wxWindow* window) {
  clickOnly(window);
  pumpEvents();
}

// Puts the pointer back where a case found it: a pointer left over a later case's window
// would steer that window's keyboard focus on a server without a window manager.
class PointerBack {
 public:
  PointerBack() : at_(wxGetMousePosition()) {}
  ~PointerBack() {
    // The case's windows may all be gone by now.
    warpPointer(at_);
    waitFor([&] { return wxGetMousePosition() == at_; }, std::chrono::seconds(2));
  }
  PointerBack(const PointerBack&) = delete;
  PointerBack& operator=(const PointerBack&) = delete;

 private:
  wxPoint at_;
};

// The text of every label in window and below it, in window order: what a message says.
inline wxString labelText(wxWindow* window) {
  wxString text;
  if (auto* label = dynamic_cast<wxStaticText*>(window)) text += label->GetLabel();
  for (wxWindow* child : window->GetChildren()) text += labelText(child);
  return text;
}

}  // namespace tsl::test
