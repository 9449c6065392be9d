/*
 * Checks how the permission question turns keys, clicks and the close box into a FixAnswer, and
 * what it displays and copies. Tests that need an answer go through askDriven(), which opens the
 * dialog modally, plays the user's part once the dialog has the focus and returns what ask() gave.
 * Tests of texts and path shortening only construct the dialog and read its controls without
 * showing it.
 */
#include "ops/permission_fix_dialog.h"

#include "ui/clipboard.h"

#include "support/gui_test.h"
#include "support/modal_dialog.h"
#include "support/clipboard_text.h"
#include "support/ui_actions.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <cstdlib>
#include <functional>
#include <string>

namespace tsl {
namespace {

using test::clickOnly;
using test::clipboardText;
using test::typeKey;

const wxColour kColour(46, 125, 50);

// Asks, and while the dialog is up runs drive, which acts as the user would. A dialog still
// open after the time-out is closed and the test fails.
FixAnswer askDriven(const std::function<void(PermissionFixDialog&)>& drive,
                    FixKind kind = FixKind::UnreadableDirectory,
                    const std::string& path = "/srv/data/locked dir") {
  // A fresh dialog for each call, so no current button or earlier answer carries over from one
  // case to the next.
  PermissionFixDialog dialog(nullptr, kColour, kind, path, "copy");
  // ask() blocks until the dialog is answered, so drive has to run from inside the modal loop. The
  // first function says when the dialog is ready for it.
  return test::runModalDriven(
      dialog, [&] { return test::dialogHasFocus(dialog); },
      [&] {
        // Keys go to the window that has the X focus: without it, no keys at all.
        if (test::dialogHasFocus(dialog)) drive(dialog);
      },
      [&] { return dialog.ask(); }, std::chrono::seconds(15), "the dialog did not answer");
}

TEST(PermissionFixDialogTest, EachAnswerFromTheKeyboardAndTheMouse) {
  struct Case {
    const char* what;
    std::function<void(PermissionFixDialog&)> drive;
    FixAnswer answer;
  };
  // The cases fix the order of the buttons as well: Yes, No, Yes to all, No to all, Cancel, with
  // indexes 0 to 4. Moving or inserting a button changes what the arrow, Tab and click cases
  // answer.
  const Case cases[] = {
      {"Enter presses Yes, the first button", [](PermissionFixDialog&) { typeKey(WXK_RETURN); },
       FixAnswer::Yes},
      {"Y", [](PermissionFixDialog&) { typeKey('y'); }, FixAnswer::Yes},
      {"N", [](PermissionFixDialog&) { typeKey('n'); }, FixAnswer::No},
      {"A: yes to all", [](PermissionFixDialog&) { typeKey('a'); }, FixAnswer::YesToAll},
      {"T: no to all", [](PermissionFixDialog&) { typeKey('t'); }, FixAnswer::NoToAll},
      {"C", [](PermissionFixDialog&) { typeKey('c'); }, FixAnswer::Cancel},
      {"Esc", [](PermissionFixDialog&) { typeKey(WXK_ESCAPE); }, FixAnswer::Cancel},
      {"the close box", [](PermissionFixDialog& d) { d.Close(); }, FixAnswer::Cancel},
      {"Right twice, then Space",
       [](PermissionFixDialog&) {
         // From Yes over No to Yes to all; Space then presses the button reached.
         typeKey(WXK_RIGHT);
         typeKey(WXK_RIGHT);
         typeKey(WXK_SPACE);
       },
       FixAnswer::YesToAll},
      {"Shift+Tab wraps round to Cancel",
       [](PermissionFixDialog&) {
         // One step back from the first button lands on the last, which is Cancel.
         typeKey(WXK_TAB, wxMOD_SHIFT);
         typeKey(WXK_RETURN);
       },
       FixAnswer::Cancel},
      {"keypad Right reads as Right",
       [](PermissionFixDialog&) {
         typeKey(WXK_NUMPAD_RIGHT);
         typeKey(WXK_RETURN);
       },
       FixAnswer::No},
      {"a click on No to all", [](PermissionFixDialog& d) { clickOnly(d.buttonList()[3]); },
       FixAnswer::NoToAll},
  };
  for (const Case& c : cases) EXPECT_EQ(askDriven(c.drive), c.answer) << c.what;
}

TEST(PermissionFixDialogTest, OnlyTheFirstAnswerCounts) {
  EXPECT_EQ(askDriven([](PermissionFixDialog& d) {
              // Two clicks already queued when the first one ends the dialog.
              for (int index : {3, 0}) {
                // The event is handed straight to the button's handler, so both clicks are handled
                // before the modal loop can return. The order is No to all, then Yes, then the
                // close below, which alone would mean Cancel; the first must win.
                wxCommandEvent click(wxEVT_BUTTON, d.buttonList()[index]->GetId());
                click.SetEventObject(d.buttonList()[index]);
                d.buttonList()[index]->GetEventHandler()->ProcessEvent(click);
              }
              d.Close();
            }),
            FixAnswer::NoToAll);
}

TEST(PermissionFixDialogTest, TextsFollowTheKindAndTheVerb) {
  struct Case {
    FixKind kind;
    const char* verb;
    const char* problem;
    const char* question;
  };
  // The verb is put into the sentences as it stands, twice for an unreadable directory and once
  // for a blocking parent. The question depends on the kind alone.
  const Case cases[] = {
      {FixKind::UnreadableDirectory, "copy",
       "Unable to read the directory above while calculating what to copy.\n"
       "Its contents cannot be counted, and would be left behind.\n"
       "The copy operation has not begun.",
       "Do you want to adjust its permissions so that it can be read?"},
      {FixKind::UnreadableDirectory, "delete",
       "Unable to read the directory above while calculating what to delete.\n"
       "Its contents cannot be counted, and would be left behind.\n"
       "The delete operation has not begun.",
       "Do you want to adjust its permissions so that it can be read?"},
      {FixKind::ParentBlocks, "move",
       "Unable to move the above entry due to parent directory permissions.",
       "Do you want to adjust those permissions to allow the operation?"},
  };
  for (const Case& c : cases) {
    // Never shown, so the texts must be complete once the constructor returns. The ampersand in
    // the path must come through unchanged in the text field.
    PermissionFixDialog dialog(nullptr, kColour, c.kind, "/srv/a & b", c.verb);
    EXPECT_EQ(dialog.problemLabel()->GetLabelText(), c.problem) << c.verb;
    EXPECT_EQ(dialog.questionLabel()->GetLabelText(), c.question) << c.verb;
    EXPECT_EQ(dialog.pathControl()->GetValue(), "/srv/a & b");
    EXPECT_EQ(dialog.GetTitle(), "Permissions") << "the header names the window too";
  }
}

TEST(PermissionFixDialogTest, LongPathsShowTheirEnd) {
  const wxString fifty(50, 'x');
  const wxString fiftyOne = "y" + fifty;
  EXPECT_EQ(PermissionFixDialog::shownPath(fifty), fifty);
  // At most 50 characters are shown: 51 become the ellipsis and the last 49, so the y at the front
  // is lost. Exactly 50 stay as they are.
  EXPECT_EQ(PermissionFixDialog::shownPath(fiftyOne),
            wxString::FromUTF8("\xE2\x80\xA6") + wxString(49, 'x'));
  EXPECT_EQ(PermissionFixDialog::shownPath(""), "");

  // The shown path would have 66 characters: a slash, 60 z and the 5 of the name with its replaced
  // byte. The last 49 are 44 z, "/caf" and the replacement character.
  PermissionFixDialog dialog(nullptr, kColour, FixKind::ParentBlocks,
                             "/" + std::string(60, 'z') + "/caf\xE9", "delete");
  EXPECT_EQ(dialog.pathControl()->GetValue(), wxString::FromUTF8("\xE2\x80\xA6") +
                                                  wxString(44, 'z') + "/caf" +
                                                  wxString::FromUTF8("\xEF\xBF\xBD"))
      << "a name that is not UTF-8 shows a replacement character";
}

TEST(PermissionFixDialogTest, CopyKeysPutTheNameOrThePathOnTheClipboard) {
  const std::string path = "/srv/data/locked dir";
  struct Case {
    int modifiers;
    int key;
    const char* expected;
  };
  const Case cases[] = {
      {wxMOD_CONTROL, 'e', "locked dir"},
      {wxMOD_CONTROL, 'f', "/srv/data/locked dir"},
      {wxMOD_CONTROL | wxMOD_SHIFT, 'f', "/srv/data/locked dir"},
  };
  for (const Case& c : cases) {
    // Two cases expect the same text, so without this marker the second could pass on what the
    // first left on the clipboard.
    ASSERT_TRUE(copyTextToClipboard("<before>"));
    wxString copied;
    bool stillOpen = false;
    askDriven(
        [&](PermissionFixDialog& d) {
          typeKey(c.key, c.modifiers);
          // The result is not checked here: whatever happens, the lines below must record the
          // state and close the dialog. The comparison follows once it is gone.
          test::waitFor([&] { return clipboardText() == c.expected; });
          copied = clipboardText();
          // Read before Esc is sent, since Esc ends the dialog in any case.
          stillOpen = d.IsModal();
          typeKey(WXK_ESCAPE);
        },
        FixKind::UnreadableDirectory, path);
    EXPECT_EQ(copied, c.expected);
    EXPECT_TRUE(stillOpen) << "a copy key answers nothing";
  }
}

TEST(PermissionFixDialogTest, ArrowsMoveTheCaretInThePathFieldAndTheButtonsElsewhere) {
  // No caret distance or button index is -1, so a step that never ran cannot pass for a result.
  long caretAfterLeft = -1, caretAfterRight = -1;
  int buttonAfterDown = -1;
  const FixAnswer answer = askDriven([&](PermissionFixDialog& d) {
    clickOnly(d.pathControl());
    ASSERT_TRUE(test::waitFor([&] { return wxWindow::FindFocus() == d.pathControl(); }));
    typeKey(WXK_END);
    const long end = d.pathControl()->GetLastPosition();
    // Keys are handled some time after they are typed. Waiting for each move keeps the next
    // reading from seeing the old caret position.
    test::waitFor([&] { return d.pathControl()->GetInsertionPoint() == end; });
    typeKey(WXK_LEFT);
    test::waitFor([&] { return d.pathControl()->GetInsertionPoint() == end - 1; });
    // Counted back from the end, so the check does not depend on the length of the path.
    caretAfterLeft = end - d.pathControl()->GetInsertionPoint();
    typeKey(WXK_HOME);
    typeKey(WXK_RIGHT);
    test::waitFor([&] { return d.pathControl()->GetInsertionPoint() == 1; });
    caretAfterRight = d.pathControl()->GetInsertionPoint();
    // Typed right after the caret moves, with no click on a button: the field keeps Left and Right
    // for itself, while Down still steps through the buttons.
    typeKey(WXK_DOWN);
    test::waitFor([&] { return d.currentButton() == 1; });
    buttonAfterDown = d.currentButton();
    // Enter presses the button that Down reached, which is why the answer is No and not Yes.
    typeKey(WXK_RETURN);
  });
  EXPECT_EQ(caretAfterLeft, 1) << "Left moved the caret one back from the end";
  EXPECT_EQ(caretAfterRight, 1) << "Right moved it one on from the start";
  EXPECT_EQ(buttonAfterDown, 1) << "Down moved from Yes to No";
  EXPECT_EQ(answer, FixAnswer::No);
}

}  // namespace
}  // namespace tsl

namespace tsl {
namespace {}  // namespace
}  // namespace tsl
