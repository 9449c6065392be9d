// Driving a modal dialog from inside its own modal loop, and taking its picture, for the
// dialog window tests.
#pragma once

#include "support/gui_test.h"

#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/timer.h>
#include <wx/window.h>

#include <fmt/format.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

namespace tsl::test {

// The dialog is modal, active and one of its own controls holds the keyboard focus: keys go to
// the window that has the X focus, so a drive before this would type into another window.
inline bool dialogHasFocus(wxDialog& dialog) {
  wxWindow* focus = wxWindow::FindFocus();
  return dialog.IsModal() && dialog.IsActive() && focus && wxGetTopLevelParent(focus) == &dialog;
}

// The dialog is modal, active and field holds the keyboard focus.
inline bool fieldHasFocus(wxDialog& dialog, wxWindow* field) {
  return dialog.IsModal() && dialog.IsActive() && wxWindow::FindFocus() == field;
}

// Runs show (which enters the dialog's modal loop) and, from inside that loop once ready()
// holds (or its wait timed out), runs drive as the user would. A dialog still modal after the
// time-out is cancelled and the test fails with failure. Hands back what show returned.
template <class Show>
auto runModalDriven(wxDialog& dialog, const std::function<bool()>& ready,
                    const std::function<void()>& drive, Show show,
                    std::chrono::milliseconds timeout = std::chrono::seconds(30),
                    const char* failure = "the dialog did not end") {
  bool timedOut = false;
  wxTimer watchdog;
  watchdog.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    if (dialog.IsModal()) {
      timedOut = true;
      dialog.EndModal(wxID_CANCEL);
    }
  });
  // A timer of this frame starts the drive from inside the modal loop: unlike a queued call, it
  // can never fire after this returns, when ready and drive are gone.
  wxTimer starter;
  starter.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    // Drives even when ready() never held: a drive that needs no keyboard still does its work.
    waitFor(ready);
    drive();
    // The time-out counts from the drive's end: a drive that is slow on a loaded machine must
    // not find its dialog ended under it, and ending it twice stops the program on an assertion.
    watchdog.StartOnce(static_cast<int>(timeout.count()));
  });
  starter.StartOnce(1);
  auto result = show();
  EXPECT_FALSE(timedOut) << failure;
  return result;
}

// Shows dialog modally and drives it once ready() holds; the dialog's modal result.
template <class Dialog>
int showModalDriven(Dialog& dialog, const std::function<bool()>& ready,
                    const std::function<void(Dialog&)>& drive,
                    std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
  return runModalDriven(
      dialog, ready, [&] { drive(dialog); }, [&] { return dialog.ShowModal(); }, timeout);
}

}  // namespace tsl::test
