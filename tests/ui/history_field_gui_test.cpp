/*
 * Checks a text field that steps through a list of earlier entries, opens a popup over them and
 * can share one entry with linked fields. HistoryForm fills the list, shows the field in a frame
 * and offers two ways in: press sends a real key and needs the focus, while handle passes a key
 * event straight to the field and returns whether it was used. Effects of real keys are awaited,
 * those of handle are read at once. The list is reached by its kind and not owned by the form, so
 * each form assigns it anew.
 */
#include "ui/history_field.h"

#include "support/gui_test.h"
#include "ui/settled_owner.h"
#include "ui/history_popup.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/uiaction.h>

namespace tsl {
namespace {

constexpr HistoryKind kKind = HistoryKind::TextSearch;

// Builds a key event without the window system, setting only the key code and the three modifier
// flags.
wxKeyEvent fieldKey(int code, int modifiers = wxMOD_NONE) {
  wxKeyEvent event(wxEVT_KEY_DOWN);
  event.m_keyCode = code;
  event.SetControlDown(modifiers & wxMOD_CONTROL);
  event.SetShiftDown(modifiers & wxMOD_SHIFT);
  event.SetAltDown(modifiers & wxMOD_ALT);
  return event;
}

// A dialog-like frame with a focused history field (and two linked fields when asked), over a
// list holding the given entries.
class HistoryForm {
 public:
  explicit HistoryForm(std::vector<wxString> entries, bool linked = false) {
    // Replaces whatever an earlier form left in the list, before the field that works on it is
    // created.
    HistoryList::get(kKind).assign(std::move(entries));
    frame = new wxFrame(nullptr, wxID_ANY, "form", wxPoint(60, 60), wxSize(600, 200));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    field = new HistoryField(frame, kKind, wxSize(400, -1));
    sizer->Add(field, 0, wxEXPAND);
    if (linked) {
      for (HistoryField*& other : others) {
        other = new HistoryField(frame, HistoryKind::Other);
        sizer->Add(other, 0, wxEXPAND);
        field->addLinkedField(other);
      }
      // A null link goes in as well, so the linked test also covers recording and showing entries
      // with one present.
      field->addLinkedField(nullptr);
    }
    frame->SetSizer(sizer);
    frame->Layout();
    // Simulated keys go to the window that has the focus, so the field must have it before the
    // first press.
    test::showSettled(frame, field);
  }
  ~HistoryForm() {
    // The fields are children of the frame and go with it; the pumped events carry out the
    // deferred deletion.
    frame->Destroy();
    test::pumpEvents();
  }

  // A real key press, through the X server, and the events it causes.
  void press(int code, int modifiers = wxMOD_NONE) {
    wxUIActionSimulator sim;
    sim.Char(code, modifiers);
    test::pumpEvents();
  }
  bool handle(int code, int modifiers = wxMOD_NONE) {
    return field->handleHistoryKey(fieldKey(code, modifiers));
  }
  HistoryList& list() { return HistoryList::get(kKind); }

  wxFrame* frame;
  HistoryField* field;
  HistoryField* others[2] = {nullptr, nullptr};
};

TEST(HistoryFieldTest, ArrowKeysStepThroughTheListAndBackToTheOwnText) {
  HistoryForm form({"a", "b", "c"});
  form.press('x');
  ASSERT_TRUE(test::waitFor([&] { return form.field->GetValue() == "x"; }));
  const std::pair<int, const char*> steps[] = {
      {WXK_UP, "c"}, {WXK_UP, "b"}, {WXK_DOWN, "c"}, {WXK_DOWN, "x"}, {WXK_DOWN, "x"},
  };
  // The typed x is the own text. From it the steps show c, b, c and x again, and one more Down
  // stays at x.
  for (auto [code, shown] : steps) {
    form.press(code);
    EXPECT_TRUE(test::waitFor([&] { return form.field->GetValue() == shown; }))
        << shown << " but " << form.field->GetValue();
  }

  // Editing a recalled entry is not kept: past the newest the earlier own text returns.
  form.press(WXK_UP);
  ASSERT_TRUE(test::waitFor([&] { return form.field->GetValue() == "c"; }));
  EXPECT_EQ(form.field->GetInsertionPoint(), 1) << "the caret goes to the end";
  // Typing changes only the text shown: the entry c stays in the list, and the own text x is still
  // kept for the step past the newest.
  form.press('z');
  ASSERT_TRUE(test::waitFor([&] { return form.field->GetValue() == "cz"; }));
  form.press(WXK_DOWN);
  EXPECT_TRUE(test::waitFor([&] { return form.field->GetValue() == "x"; }));
}

TEST(HistoryFieldTest, WhichKeysStepAndWhichPassOn) {
  HistoryForm form({"a", "b", "c"});
  form.field->ChangeValue("own");
  struct Case {
    int code;
    int modifiers;
    bool used;
    const char* shown;
  };
  // The cases run in order on one form, each starting where the one before left off: own, c, b, a,
  // then a through the keys that are not used, and back over b and c to own. Reordering them
  // changes the expected texts.
  const Case cases[] = {
      {'P', wxMOD_CONTROL, true, "c"},
      {WXK_NUMPAD_UP, wxMOD_NONE, true, "b"},
      {WXK_UP, wxMOD_NONE, true, "a"},
      {WXK_UP, wxMOD_NONE, true, "a"},  // the oldest: still used
      {'P', wxMOD_CONTROL | wxMOD_ALT, false, "a"},
      {WXK_UP, wxMOD_SHIFT, false, "a"},
      {'Q', wxMOD_CONTROL | wxMOD_SHIFT, false, "a"},
      {WXK_LEFT, wxMOD_ALT, false, "a"},
      {'N', wxMOD_CONTROL, true, "b"},
      {WXK_NUMPAD_DOWN, wxMOD_NONE, true, "c"},
      {WXK_DOWN, wxMOD_NONE, true, "own"},
      {WXK_DOWN, wxMOD_NONE, true, "own"},
      {'x', wxMOD_NONE, false, "own"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(form.handle(c.code, c.modifiers), c.used) << c.code << "/" << c.modifiers;
    EXPECT_EQ(form.field->GetValue(), c.shown) << c.code << "/" << c.modifiers;
  }

  // Home and End move or select whatever the other modifiers.
  form.field->ChangeValue("abcdef");
  // With the caret at 2 in six characters, Shift+End selects 2 to 6. Ctrl+Home then moves to 0 and
  // drops the selection.
  form.field->SetInsertionPoint(2);
  EXPECT_TRUE(form.handle(WXK_END, wxMOD_SHIFT));
  long from = -1, to = -1;
  form.field->GetSelection(&from, &to);
  EXPECT_EQ(std::make_pair(from, to), std::make_pair(2L, 6L));
  EXPECT_TRUE(form.handle(WXK_NUMPAD_HOME, wxMOD_CONTROL));
  EXPECT_EQ(form.field->GetInsertionPoint(), 0);
  EXPECT_FALSE(form.field->HasSelection());
}

TEST(HistoryFieldTest, AnEmptyListStillUsesTheArrows) {
  HistoryForm form({});
  form.field->ChangeValue("typed");
  // The keys count as used although there is nothing to show, and Alt+Down opens no popup over an
  // empty list.
  EXPECT_TRUE(form.handle(WXK_UP));
  EXPECT_TRUE(form.handle(WXK_DOWN, wxMOD_ALT));
  EXPECT_FALSE(form.field->isPopupOpen());
  form.field->recallNewest();
  EXPECT_EQ(form.field->GetValue(), "typed");
}

TEST(HistoryFieldTest, ThePopupOpensNextToTheEntryShown) {
  struct Case {
    const char* what;
    int cursor;  // -1: the own text
    int code;
    int modifiers;
    int highlightedEntry;
  };
  const Case cases[] = {
      {"Alt+Down from the own text", -1, WXK_DOWN, wxMOD_ALT, 5},
      {"Alt+Up from the own text", -1, WXK_UP, wxMOD_ALT, 5},
      {"Alt+Down from index 3", 3, WXK_NUMPAD_DOWN, wxMOD_ALT, 4},
      {"Alt+Up from index 0", 0, WXK_UP, wxMOD_ALT, 0},
      {"Ctrl+Shift+P from index 2", 2, 'P', wxMOD_CONTROL | wxMOD_SHIFT, 1},
  };
  for (const Case& c : cases) {
    HistoryForm form({"e0", "e1", "e2", "e3", "e4", "e5"});
    if (c.cursor >= 0) {
      // The list's cursor alone does not tell that an entry is shown: it can stand on the newest
      // while the field holds its own text. The step leaves the own text first, then the cursor
      // goes to the index of the case.
      form.field->stepHistory(true);
      form.list().setCursor(c.cursor);
    }
    EXPECT_TRUE(form.handle(c.code, c.modifiers)) << c.what;
    ASSERT_TRUE(form.field->isPopupOpen()) << c.what;
    HistoryPopup* popup = form.field->historyPopup();
    // From the own text both directions highlight the newest entry, 5. From an entry the highlight
    // is one step on, 3 to 4 or 2 to 1, and from 0 upwards it stays at 0.
    EXPECT_EQ(popup->entryOfRow(popup->highlight()), c.highlightedEntry) << c.what;
    EXPECT_EQ(popup->entryOfRow(popup->currentRow()), c.cursor) << c.what;
  }
}

TEST(HistoryFieldTest, EnterInThePopupTakesTheEntryAndEscLeavesAllAsItWas) {
  HistoryForm form({"e0", "e1", "e2"});
  int chosen = 0;
  form.field->setOnHistoryChosen([&] { ++chosen; });
  form.field->ChangeValue("mine");

  // Ctrl+Shift+N opens it; while it is open the same key moves the highlight.
  form.press('N', wxMOD_CONTROL | wxMOD_SHIFT);
  ASSERT_TRUE(test::waitFor([&] { return form.field->isPopupOpen(); }));
  HistoryPopup* popup = form.field->historyPopup();
  ASSERT_TRUE(test::waitFor([&] { return popup->IsShownOnScreen(); }));
  EXPECT_EQ(popup->highlight(), 2);
  form.press(WXK_UP);
  form.press('P', wxMOD_CONTROL | wxMOD_SHIFT);
  // Up moves the highlight from row 2 to 1, and Ctrl+Shift+P from 1 to 0.
  ASSERT_TRUE(test::waitFor([&] { return popup->highlight() == 0; }));
  form.press(WXK_ESCAPE);
  ASSERT_TRUE(test::waitFor([&] { return !form.field->isPopupOpen(); }));
  EXPECT_EQ(form.field->GetValue(), "mine");
  // Moving the highlight does not touch the list's cursor; only a choice does, as the second half
  // shows.
  EXPECT_EQ(form.list().cursor(), 2);
  EXPECT_EQ(chosen, 0);

  form.press(WXK_UP, wxMOD_ALT);
  ASSERT_TRUE(test::waitFor([&] { return form.field->isPopupOpen(); }));
  // Home goes to row 0 and Down to row 1. The rows run from the oldest entry here, so Enter takes
  // e1.
  form.press(WXK_HOME);
  form.press(WXK_NUMPAD_DOWN);
  form.press(WXK_RETURN);
  ASSERT_TRUE(test::waitFor([&] { return chosen == 1; }));
  EXPECT_FALSE(form.field->isPopupOpen());
  EXPECT_EQ(form.field->GetValue(), "e1");
  EXPECT_EQ(form.list().cursor(), 1);
  EXPECT_TRUE(test::waitFor([&] { return wxWindow::FindFocus() == form.field; }));
  // The own text was kept when browsing started from it.
  form.press(WXK_DOWN);
  // The first Down went from e1 to e2; this one goes past the newest to the own text.
  form.press(WXK_DOWN);
  EXPECT_TRUE(test::waitFor([&] { return form.field->GetValue() == "mine"; }));
}

TEST(HistoryFieldTest, LinkedFieldsShareOneEntry) {
  HistoryForm form({}, true);
  HistoryField& name = *form.field;
  int events = 0;
  bool flaggedDuringEvent = false;
  // Reads the flag inside the handler, since it is set only while an entry is being shown. Skip
  // lets the event go on to other handlers.
  name.Bind(wxEVT_TEXT, [&](wxCommandEvent& event) {
    ++events;
    flaggedDuringEvent = name.isShowingEntry();
    event.Skip();
  });

  // ChangeValue sends no text event, so the event count stays at 0 until showEntry is called.
  name.ChangeValue("*.txt");
  form.others[0]->ChangeValue("");
  form.others[1]->ChangeValue("report");
  // The fields are joined with line breaks in linking order. The empty middle one keeps its line,
  // giving "*.txt", an empty line and "report".
  name.recordEntry();
  name.ChangeValue("*.log");
  form.others[1]->ChangeValue("");
  // Empty fields at the end leave no line breaks behind, so this entry is just "*.log".
  name.recordEntry();
  // While a provider is set, its text is recorded instead of the fields' texts; an empty function
  // returns to the fields.
  name.setEntryProvider([] { return wxString("*.md"); });
  name.recordEntry();
  name.setEntryProvider({});
  name.ChangeValue("");
  name.recordEntry();  // empty: ignored
  EXPECT_EQ(form.list().entries(), (std::vector<wxString>{"*.txt\n\nreport", "*.log", "*.md"}));
  EXPECT_EQ(name.entryFirstLines(), (std::vector<wxString>{"*.txt", "*.log", "*.md"}));

  name.showEntry("*.txt\n\nreport");
  EXPECT_EQ(events, 1);
  EXPECT_TRUE(flaggedDuringEvent);
  EXPECT_FALSE(name.isShowingEntry());
  EXPECT_EQ(form.others[1]->GetValue(), "report");
  // An entry with fewer lines than fields must clear the rest, or a text from before would be
  // mixed with the recalled entry.
  form.others[0]->ChangeValue("left over");
  name.showEntry("one line");
  EXPECT_EQ(events, 2);
  EXPECT_EQ(name.GetValue(), "one line");
  EXPECT_EQ(form.others[0]->GetValue(), "");
  EXPECT_EQ(form.others[1]->GetValue(), "");
}

}  // namespace
}  // namespace tsl
