// Reading and driving the windows that show a text read-only in a styled-text control (the
// operation log, the diff window, the command output): what they show, whether they hold the
// keyboard, and saving their text through the save dialog with real keys.
#pragma once

#include "ui/path_input.h"
#include "ui/save_as_dialog.h"

#include "support/gui_test.h"
#include "support/key_script.h"

#include <gtest/gtest.h>
#include <wx/stc/stc.h>
#include <wx/toplevel.h>

#include <functional>
#include <string>

namespace tsl::test {

// The bytes the control holds, as they are: a line that is not UTF-8 stays as it was read.
inline std::string shownBytes(wxStyledTextCtrl& view) {
  const wxCharBuffer bytes = view.GetTextRaw();
  return std::string(bytes.data(), bytes.length());
}

// One step of waiting until window takes the keys: raises it while it is not active (the
// tests' X server has no window manager to do that), and answers whether it is active with
// content holding the keyboard focus.
inline bool contentHasFocus(wxTopLevelWindow& window, wxWindow* content) {
  if (!window.IsActive()) window.Raise();
  return window.IsActive() && wxWindow::FindFocus() == content;
}

// Runs ask (a key or click that saves through the save dialog), checks that the dialog is
// titled title and answers it with the key answer (Enter takes the proposed path, Esc
// cancels). Hands back the path the dialog proposed, once the dialog has gone.
inline wxString saveThroughDialog(const std::function<void()>& ask, const wxString& title,
                                  int answer) {
  wxString proposed;
  KeyScript script({
      {[] { return focusedModal<SaveAsDialog>() != nullptr; },
       [&] {
         SaveAsDialog* dialog = focusedModal<SaveAsDialog>();
         EXPECT_EQ(dialog->GetTitle(), title);
         proposed = dialog->pathField()->GetValue();
         pressKey(answer);
       }},
  });
  ask();
  EXPECT_TRUE(waitFor([&] { return script.done(); }));
  EXPECT_TRUE(waitFor([] { return focusedModal<SaveAsDialog>() == nullptr; }));
  return proposed;
}

}  // namespace tsl::test
