// Shows a test's owner window and waits until it holds the focus for good, so that a popup
// opened over it meets only the events a user causes.
#pragma once

#include "support/gui_test.h"

#include <wx/frame.h>

#include <chrono>
#include <memory>

namespace tsl::test {

// Under a bare X server the first window of a process is activated, deactivated and activated
// again in quick succession; a popup opened in between would be dismissed, as it should be.
inline void showSettled(wxFrame* frame, wxWindow* focus) {
  static bool firstWindow = true;
  auto deactivations = std::make_shared<int>(0);
  frame->Bind(wxEVT_ACTIVATE, [deactivations](wxActivateEvent& event) {
    if (!event.GetActive()) ++*deactivations;
    event.Skip();
  });
  frame->Show();
  focus->SetFocus();
  const auto holdsFocus = [&] { return frame->IsActive() && wxWindow::FindFocus() == focus; };
  waitFor(holdsFocus);
  if (firstWindow) {
    firstWindow = false;
    waitFor([&] { return *deactivations > 0 && holdsFocus(); }, std::chrono::seconds(1));
  }
  pumpEvents();
}

}  // namespace tsl::test
