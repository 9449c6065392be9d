// Answering the program's question dialog as a user would, from inside the modal loop of the
// call that asks, for the tests of the dialog itself and of the commands that ask through it.
#pragma once

#include "ui/confirm_dialog.h"

#include "support/gui_test.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/timer.h>
#include <wx/toplevel.h>

#include <functional>

namespace tsl::test {

// The question dialog that is up and modal, or null.
inline ConfirmDialog* openConfirmDialog() {
  for (wxWindow* window : wxTopLevelWindows)
    if (auto* dialog = dynamic_cast<ConfirmDialog*>(window); dialog && dialog->IsModal())
      return dialog;
  return nullptr;
}

// Runs ask, which puts a question dialog up and waits for its answer, and while the dialog is
// up runs drive, which acts as the user would (real key presses and clicks through the X
// server). A dialog still open after the time-out is closed and the test fails with failure.
// Hands back what ask returned.
template <class Ask>
auto askDriven(Ask ask, const std::function<void(ConfirmDialog&)>& drive,
               const char* failure = "the dialog did not answer") {
  bool timedOut = false;
  wxTimer watchdog;
  watchdog.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    if (ConfirmDialog* dialog = openConfirmDialog()) {
      timedOut = true;
      dialog->EndModal(wxID_CANCEL);
    }
  });
  watchdog.StartOnce(15000);
  wxTheApp->CallAfter([&] {
    ConfirmDialog* dialog = nullptr;
    // Keys go to the window that has the X focus: wait for the dialog to hold it.
    waitFor([&] {
      dialog = openConfirmDialog();
      wxWindow* focus = wxWindow::FindFocus();
      return dialog && dialog->IsActive() && focus && wxGetTopLevelParent(focus) == dialog;
    });
    if (dialog) drive(*dialog);
  });
  const auto answer = ask();
  EXPECT_FALSE(timedOut) << failure;
  return answer;
}

}  // namespace tsl::test
