// Real key presses and clicks through the toolkit's input simulator, shared by the window tests.
#pragma once

#include "support/gui_test.h"

#include <wx/uiaction.h>
#include <wx/window.h>

namespace tsl::test {

// Types one key with its modifiers and lets the resulting events run.
inline void typeKey(int code, int modifiers = wxMOD_NONE) {
  wxUIActionSimulator sim;
  sim.Char(code, modifiers);
  pumpEvents();
}

// Moves the pointer to the middle of window and clicks there. The click's own events are left
// to run: a click that ends a modal loop must not be waited for inside it.
inline void clickOn(wxWindow* window) {
  wxUIActionSimulator sim;
  sim.MouseMove(window->GetScreenRect().GetPosition() + window->GetSize() / 2);
  pumpEvents();
  sim.MouseClick();
}

}  // namespace tsl::test
