/*
 * Runs the replace dialog modally over a styled-text control with scripted key presses, then
 * checks the editor's text, selection and undo and the two query histories. Each case fills the
 * histories and the editor first. openDialog then blocks in ShowModal while the script works
 * through its steps, each a condition to wait for and an action to run once it holds. What a step
 * reads from the dialog's labels is copied to a local, because the dialog no longer exists when
 * the expectations run.
 */
#include "textview/replace_dialog.h"

#include "core/history_list.h"
#include "ui/history_field.h"

#include "support/gui_test.h"
#include "support/key_script.h"
#include "support/shown_whole.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/stattext.h>
#include <wx/stc/stc.h>

#include <string>
#include <vector>

namespace tsl {
namespace {

using test::KeyScript;
using test::pressKey;
using test::typeText;

// The step conditions test the result for null before using it; the actions use it directly,
// relying on their own condition having just found the dialog.
TextReplaceDialog* replaceDialog() { return test::focusedModal<TextReplaceDialog>(); }

// An edited text in a styled-text control, replaced through the dialog as the editor does.
class ReplaceDialogTest : public testing::Test {
 protected:
  void SetUp() override {
    frame = new wxFrame(nullptr, wxID_ANY, "replace", wxPoint(40, 40), wxSize(600, 400));
    editor = new wxStyledTextCtrl(frame, wxID_ANY, wxPoint(0, 0), wxSize(580, 380));
    frame->Show();
  }
  void TearDown() override {
    // Destroying a frame is put off until events are handled, so they are pumped here before the
    // next case builds its own. The editor is the frame's child and goes with it.
    frame->Destroy();
    test::pumpEvents();
  }

  std::string text() const { return editor->GetText().utf8_string(); }

  // Opens the dialog on the editor and runs the script's steps inside it; its modal result.
  int openDialog(std::vector<KeyScript::Step> steps) {
    // The script has to exist before ShowModal, which returns only when the dialog closes. Locals
    // are destroyed in reverse order, so the target outlives the dialog that holds its address.
    KeyScript script(std::move(steps));
    StyledTextReplaceTarget target(editor);
    TextReplaceDialog dialog(frame, &target);
    return dialog.ShowModal();
  }

  wxFrame* frame = nullptr;
  wxStyledTextCtrl* editor = nullptr;
};

// False while there is no dialog, so a step can wait on it before the dialog opens. Comparing both
// lines also holds back the next keys until the typed ones have arrived.
bool linesAre(const char* find, const char* replacement) {
  TextReplaceDialog* dialog = replaceDialog();
  return dialog && dialog->findField()->GetValue() == find &&
         dialog->replaceField()->GetValue() == replacement;
}

// Both lines come back from their histories, selected, so typing replaces them; Enter replaces
// the next match after the selection (also with Ctrl, also from the replacement line) and
// selects it; Shift+Enter replaces every match as one undo step.
TEST_F(ReplaceDialogTest, EnterReplacesOnceShiftEnterReplacesAll) {
  HistoryList::get(HistoryKind::TextSearch).assign({"a"});
  HistoryList::get(HistoryKind::TextReplace).assign({"b"});
  editor->SetText("aaa a");
  editor->GotoPos(0);

  EXPECT_EQ(openDialog({{[] { return linesAre("a", "b"); }, [] { pressKey(WXK_RETURN); }}}),
            wxID_OK);
  EXPECT_EQ(text(), "baa a");
  EXPECT_EQ(editor->GetSelectionStart(), 0);
  EXPECT_EQ(editor->GetSelectionEnd(), 1);

  // The search goes on from the selection the first run left, 0 to 1: the next a is at 1, so "baa
  // a" becomes "bba a" and the selection starts at 1.
  EXPECT_EQ(openDialog({{[] { return linesAre("a", "b"); }, [] { pressKey(WXK_TAB); }},
                        {[] {
                           TextReplaceDialog* dialog = replaceDialog();
                           return dialog && wxWindow::FindFocus() == dialog->replaceField();
                         },
                         [] { pressKey(WXK_RETURN, wxMOD_CONTROL); }}}),
            wxID_OK);
  EXPECT_EQ(text(), "bba a");
  EXPECT_EQ(editor->GetSelectionStart(), 1);

  // Read before the replace-all and compared after it, so a run that left the control's
  // modification events masked differently would fail.
  const int eventMask = editor->GetModEventMask();
  wxString mode;
  EXPECT_EQ(openDialog({{[] { return linesAre("a", "b"); },
                         [] {
                           typeText("/(a|b)+");
                           pressKey(WXK_TAB);
                         }},
                        {[] { return linesAre("/(a|b)+", "b"); },
                         [&] {
                           mode = replaceDialog()->modeLabel()->GetLabel();
                           typeText("<$1>");
                         }},
                        {[] { return linesAre("/(a|b)+", "<$1>"); },
                         [] { pressKey(WXK_RETURN, wxMOD_SHIFT); }}}),
            wxID_OK);
  EXPECT_EQ(mode, "Regular expression");
  // In "bba a" the greedy expression matches "bba" and "a". A repeated group keeps its last round,
  // so $1 is a in both matches.
  EXPECT_EQ(text(), "<a> <a>");
  EXPECT_EQ(editor->GetCurrentPos(), 0);
  EXPECT_EQ(editor->GetModEventMask(), eventMask);
  editor->Undo();
  EXPECT_EQ(text(), "bba a") << "one undo step";
  // The query is recorded as typed, with its slash, and the newest entry is the last.
  EXPECT_EQ(HistoryList::get(HistoryKind::TextSearch).entries().back(), "/(a|b)+");
  EXPECT_EQ(HistoryList::get(HistoryKind::TextReplace).entries().back(), "<$1>");
}

// Nothing replaced keeps the dialog open with "No matches." until the query line changes; a
// broken regular expression is shown while typed and refused; Esc records nothing.
TEST_F(ReplaceDialogTest, SaysWhyNothingWasReplacedAndStaysOpen) {
  HistoryList::get(HistoryKind::TextSearch).assign({"zz"});
  HistoryList::get(HistoryKind::TextReplace).assign({"y"});
  editor->SetText("abc");
  // Filled in by the steps while the dialog is open. The assertion result starts as a failure, so
  // a step that never ran could not pass.
  wxString noMatches, afterReplacementEdit, broken, caseWord;
  wxColour noMatchesColour;
  ::testing::AssertionResult noMatchesWhole = ::testing::AssertionFailure();
  const int answer = openDialog({
      {[] { return linesAre("zz", "y"); }, [] { pressKey(WXK_RETURN); }},
      {[] { return replaceDialog() && !replaceDialog()->messageLabel()->GetLabel().empty(); },
       [&] {
         noMatches = replaceDialog()->messageLabel()->GetLabel();
         noMatchesColour = replaceDialog()->messageLabel()->GetForegroundColour();
         noMatchesWhole = test::shownWhole(replaceDialog()->messageLabel());
         pressKey(WXK_TAB);
         typeText("q");
       }},
      {[] { return linesAre("zz", "q"); },
       [&] {
         afterReplacementEdit = replaceDialog()->messageLabel()->GetLabel();
         // Back to the find line for a query with an unclosed parenthesis. It still ends in /c,
         // and the case label read in the next step says "match case".
         pressKey(WXK_TAB, wxMOD_SHIFT);
         typeText("/a(/c");
       }},
      {[] { return linesAre("/a(/c", "q"); },
       [&] {
         broken = replaceDialog()->messageLabel()->GetLabel();
         caseWord = replaceDialog()->caseLabel()->GetLabel();
         pressKey(WXK_RETURN);  // refused: the text stays and the histories stay
         pressKey(WXK_ESCAPE);
       }},
  });
  EXPECT_EQ(answer, wxID_CANCEL);
  EXPECT_EQ(noMatches, "No matches.");
  EXPECT_TRUE(noMatchesWhole) << "not over the help line";
  EXPECT_TRUE(noMatchesColour == wxColour(192, 0, 0) || noMatchesColour == wxColour(255, 107, 107));
  EXPECT_EQ(afterReplacementEdit, "No matches.") << "the replacement line leaves the message";
  EXPECT_TRUE(broken.Contains(" at position ")) << broken;
  EXPECT_EQ(caseWord, "match case");
  EXPECT_EQ(text(), "abc");
  // The failed search for zz has added no second zz, and the refused expression is not there
  // either.
  EXPECT_EQ(HistoryList::get(HistoryKind::TextSearch).entries(), std::vector<wxString>{"zz"});
  EXPECT_EQ(HistoryList::get(HistoryKind::TextReplace).entries(), std::vector<wxString>{"y"});
}

}  // namespace
}  // namespace tsl
