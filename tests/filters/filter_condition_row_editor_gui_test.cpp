// Condition rows inside the real filter editor: adding a condition, filling it in and switching
// its kind move the status line and OK exactly as the compiler judges the filter.
#include "filters/filter_dialog.h"
#include "support/gui_test.h"
#include "support/key_script.h"
#include "support/modal_dialog.h"
#include "support/ui_actions.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/scrolwin.h>
#include <wx/simplebook.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <string>
#include <vector>

namespace tsl {
namespace {

using test::KeyScript;
using test::waitFor;

// Gives null until the editor is modal and focused, so the scripts compare it with their own
// dialog's address before they send the first input.
FilterDialog* conditionEditor() { return test::focusedModal<FilterDialog>(); }

wxWindow* conditionEditorOk(FilterDialog& d) { return d.FindWindow(wxID_OK); }

// Types text into a field of the editor after giving it the focus; waits until it shows.
void conditionEditorType(FilterDialog& d, wxTextCtrl* field, const char* text) {
  // Simulated keys go to whichever window has the focus, so the wait must succeed before any are
  // sent. A failed ASSERT here leaves only this helper; the calling test runs on with the failure
  // recorded.
  field->SetFocus();
  ASSERT_TRUE(waitFor([&] { return test::fieldHasFocus(d, field); }));
  field->SelectAll();
  test::typeKey(WXK_BACK);
  test::typeText(text);
  EXPECT_TRUE(waitFor([&] { return field->GetValue() == wxString::FromUTF8(text); })) << text;
  // Callers read the status line and OK straight after this returns, so events still queued behind
  // the last key get their turn first.
  test::pumpEvents();
}

// Selects by zero-based position: Home goes to the first entry, then one Down per step, so
// position 2 is Home, Down, Down. The position must exist in the choice, or the wait for the
// selection fails.
void conditionEditorChoose(FilterDialog& d, wxChoice* choice, int position) {
  choice->SetFocus();
  ASSERT_TRUE(waitFor([&] { return test::fieldHasFocus(d, choice); }));
  test::typeKey(WXK_HOME);
  for (int i = 0; i < position; ++i) test::typeKey(WXK_DOWN);
  EXPECT_TRUE(waitFor([&] { return choice->GetSelection() == position; })) << position;
  test::pumpEvents();
}

// A copy of what the user sees at one moment, taken while the dialog runs and compared after it
// has closed.
struct EditorState {
  wxString status;
  bool okEnabled = false;
};

EditorState editorState(FilterDialog& d) {
  return {d.statusText()->GetLabel(), conditionEditorOk(d)->IsEnabled()};
}

TEST(ConditionRowEditorTest, TheStatusLineAndOkFollowTheConditionsAsTheyAreFilled) {
  FilterRule rule;
  rule.name = "Docs";
  ListingFilter filter;
  filter.rules.push_back(rule);
  FilterDialog dialog(nullptr, wxColour(40, 90, 160), "Edit Filter", FilterDialog::Kind::Local,
                      "Mine", filter, {});
  std::vector<EditorState> states;
  std::size_t rowsAfterAdd = 0;
  // The script is set up before ShowModal, which blocks until a step ends the dialog. The second
  // step waits for the new row because the click in the first has to be handled before there is
  // one.
  KeyScript script({
      {[&] { return conditionEditor() == &dialog; },
       [&] {
         states.push_back(editorState(dialog));
         test::clickOnly(dialog.addConditionButton());
       }},
      {[&] { return dialog.conditionRows().size() == 1 && dialog.IsModal(); },
       [&] {
         rowsAfterAdd = dialog.conditionRows().size();
         states.push_back(editorState(dialog));
         // This reference is used across the kind switch below, so it relies on the row object
         // outliving that switch.
         ConditionRow& row = *dialog.conditionRows()[0];
         EXPECT_EQ(row.kindChoice->GetStringSelection(), "Name");
         conditionEditorType(dialog, row.maskField, "*.md");
         states.push_back(editorState(dialog));
         // Position 2 is the size page. The condition turns invalid again although its mask is
         // still stored, since only the fields of the current kind are judged.
         conditionEditorChoose(dialog, row.kindChoice, 2);
         states.push_back(editorState(dialog));
         conditionEditorType(dialog, row.smallerField, "10K");
         states.push_back(editorState(dialog));
         test::clickOnly(conditionEditorOk(dialog));
       }},
  });
  ASSERT_EQ(dialog.ShowModal(), wxID_OK);
  EXPECT_EQ(rowsAfterAdd, 1u);
  // In order: no condition yet, an empty Name row, "*.md" typed, switched to size with no bound,
  // "10K" typed. A rule without conditions is accepted, hence the first entry.
  const std::vector<std::pair<std::string, bool>> expected = {
      {"", true}, {"Rule 1 of \"Docs\" has no file mask", false},
      {"", true}, {"Rule 1 of \"Docs\" needs a size such as 10K or 5.5M", false},
      {"", true},
  };
  // Stops here if the script ended early, and keeps the index into expected within range.
  ASSERT_EQ(states.size(), expected.size());
  for (std::size_t i = 0; i < states.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(states[i].status.ToStdString(wxConvUTF8), expected[i].first);
    EXPECT_EQ(states[i].okEnabled, expected[i].second);
  }
  ASSERT_EQ(dialog.rules.size(), 1u);
  ASSERT_EQ(dialog.rules[0].conditions.size(), 1u);
  const FilterCondition& stored = dialog.rules[0].conditions[0];
  EXPECT_EQ(stored.kind, FilterCondition::Size);
  EXPECT_EQ(stored.sizeTo, "10K");
  // Only the smaller-than field was filled, which makes the mode Under.
  EXPECT_EQ(stored.sizeMode, FilterCondition::Under);
  EXPECT_EQ(stored.mask, "*.md") << "the name page keeps its mask";
}

// "✕" in the real editor takes the condition out of the rule, the rows follow, and the keyboard
// focus, whose button went with its row, stays in the dialog.
TEST(ConditionRowEditorTest, RemovingAConditionRebuildsTheRowsAndKeepsAFocus) {
  FilterRule rule;
  rule.name = "Two";
  // Different masks, so that the one left over shows which condition was removed.
  for (const char* mask : {"a*", "b*"}) {
    FilterCondition condition = newFilterCondition();
    condition.mask = mask;
    rule.conditions.push_back(condition);
  }
  ListingFilter filter;
  filter.rules.push_back(rule);
  FilterDialog dialog(nullptr, wxColour(40, 90, 160), "Edit Filter", FilterDialog::Kind::Local,
                      "Mine", filter, {});
  wxString shownMask;
  bool focusInDialog = false;
  KeyScript script({
      {[&] { return conditionEditor() == &dialog && dialog.conditionRows().size() == 2; },
       [&] { test::clickOnly(dialog.conditionRows()[0]->removeButton); }},
      {[&] { return dialog.conditionRows().size() == 1; },
       [&] {
         // Index 0 now belongs to the former second condition.
         shownMask = dialog.conditionRows()[0]->maskField->GetValue();
         EXPECT_EQ(dialog.conditionRows()[0]->separator, nullptr);
         // The focus may be nowhere for a moment once its button is destroyed, so this waits until
         // some window inside the dialog has it; which one does not matter.
         focusInDialog = waitFor([&] {
           const wxWindow* focus = wxWindow::FindFocus();
           return focus && wxGetTopLevelParent(const_cast<wxWindow*>(focus)) == &dialog;
         });
         test::clickOnly(conditionEditorOk(dialog));
       }},
  });
  ASSERT_EQ(dialog.ShowModal(), wxID_OK);
  EXPECT_EQ(shownMask, "b*");
  EXPECT_TRUE(focusInDialog);
  // The stored rule is checked as well as the row, since a row could vanish from view while its
  // condition stayed.
  ASSERT_EQ(dialog.rules.size(), 1u);
  ASSERT_EQ(dialog.rules[0].conditions.size(), 1u);
  EXPECT_EQ(dialog.rules[0].conditions[0].mask, "b*");
}

}  // namespace
}  // namespace tsl
