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

// Moves the pointer to the middle of window and clicks there, without waiting for the click's
// events: a click that ends a modal loop run from a timer must not be waited for inside it.
inline void clickOnly(wxWindow* window) {
  wxUIActionSimulator sim;
  sim.MouseMove(window->GetScreenRect().GetPosition() + window->GetSize() / 2);
  pumpEvents();
  sim.MouseClick();
}

// Clicks the middle of window and lets the click's events run.
inline void clickOn(wxWindow* window) {
  clickOnly(window);
  pumpEvents();
}

}  // namespace tsl::test
