// The list of saved filters driven with real keys and clicks over real panels: which row each
// action leaves selected, the names a copy may take, the delete question and what a deletion
// takes off the tabs, and the placement picture of the selected filter.
#include "filters/filter_list_dialog.h"

#include "filters/filter_dialog.h"
#include "filters/layout_usage_picture.h"
#include "model/filter_store.h"
#include "panel/panel.h"
#include "panel/panel_manager.h"
#include "support/dialog_look.h"
#include "support/gui_test.h"
#include "support/panel_frame.h"
#include "support/key_script.h"
#include "support/modal_dialog.h"
#include "support/pointed_modal.h"
#include "support/ui_actions.h"
#include "ui/confirm_dialog.h"
#include "ui/window_helpers.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/textdlg.h>
#include <wx/uiaction.h>

#include <functional>
#include <string>
#include <vector>

namespace tsl {
namespace {

using test::KeyScript;
using test::pointedModal;
using test::waitFor;
using Names = std::vector<wxString>;
using Usage = std::vector<std::vector<wxString>>;

// The store is one object for the whole program: the dialog under test edits it, tabs refer to its
// filters by id, and the checks read it directly. Whatever one test leaves in it would reach the
// next, which is why the fixture empties it at both ends.
SavedFilterStore& savedFilters() { return SavedFilterStore::instance(); }

// Takes the rule's name from the caller, so seed can give each filter a distinguishable rule; with
// identical rules, comparing a copy with its source would prove little.
FilterRule filterListRule(const wxString& name) {
  FilterRule rule;
  rule.name = name;
  FilterCondition condition;
  condition.kind = FilterCondition::Name;
  condition.mask = "*.txt";
  rule.conditions.push_back(condition);
  return rule;
}

Names filterListRows(const FilterListDialog& dialog) {
  Names rows;
  for (unsigned i = 0; i < dialog.listBox()->GetCount(); ++i)
    rows.push_back(dialog.listBox()->GetString(i));
  return rows;
}

Names storedNames() {
  Names names;
  for (const SavedFilter& filter : savedFilters().filters) names.push_back(filter.name);
  return names;
}

// Gives 0 for a name that is not stored, the same value a tab without a filter holds. A misspelt
// name in a test therefore yields a tab without a filter, not an error.
std::uint64_t storedId(const wxString& name) {
  for (const SavedFilter& filter : savedFilters().filters)
    if (filter.name == name) return static_cast<std::uint64_t>(filter.id);
  return 0;
}

// Null as long as the list is not the dialog being looked for, so predicates must test the result.
// Steps dereference it directly because their predicate has just found it.
FilterListDialog* listDialog() { return pointedModal<FilterListDialog>(); }

// The list is up again, with the keyboard back in it, and cond holds.
std::function<bool()> listReadyWhen(std::function<bool(FilterListDialog&)> cond = {}) {
  // The predicate outlives this call, so cond is captured by copy.
  return [cond] {
    FilterListDialog* dialog = listDialog();
    if (!dialog) return false;
    // Focus is requested in one poll and confirmed in a later one: returning false here keeps a
    // step from pressing keys before the list box has really received the keyboard.
    if (wxWindow::FindFocus() != dialog->listBox()) {
      dialog->listBox()->SetFocus();
      return false;
    }
    // An empty cond converts to false, so a bare listReadyWhen() asks only for the list and its
    // focus.
    return !cond || cond(*dialog);
  };
}

bool selectedIs(FilterListDialog& dialog, const wxString& name) {
  return dialog.listBox()->GetStringSelection() == name;
}

// Whether the Edit, Copy and Delete buttons are enabled, as one text to compare.
std::string filterListButtons(const FilterListDialog& dialog) {
  // Four digits in the order New, Edit, Copy, Delete; "1000" means that only New can be pressed.
  std::string text;
  for (wxButton* button :
       {dialog.newButton(), dialog.editButton(), dialog.copyButton(), dialog.deleteButton()})
    text += button->IsEnabled() ? '1' : '0';
  return text;
}

// Moves the pointer over the layout square at position and waits for its tooltip.
std::string filterListTipAt(FilterListDialog& dialog, int position, const std::string& expected) {
  LayoutUsage* picture = dialog.placement();
  // The square is in the picture's own coordinates and comes from its current measures, so the
  // pointer lands in the middle at whatever size the picture has. ClientToScreen then gives the
  // simulator the screen position it needs.
  const UsageRect square = usageSquare(picture->measures(), position);
  wxUIActionSimulator sim;
  sim.MouseMove(
      picture->ClientToScreen(wxPoint(square.x + square.width / 2, square.y + square.height / 2)));
  // The result of the wait is ignored on purpose: after five seconds the text actually shown is
  // returned, and the caller's comparison reports it.
  waitFor([&] { return picture->GetToolTipText().utf8_string() == expected; },
          std::chrono::seconds(5));
  return picture->GetToolTipText().utf8_string();
}

// Replaces the text of the focused field as a user would: everything selected, then typed.
void filterListRetype(const char* text) {
  // Events are pumped after each key so that the selection exists before Delete acts on it. An
  // empty text stops after the deletion and leaves the field blank.
  test::pressKey('A', wxMOD_CONTROL);
  test::pumpEvents();
  test::pressKey(WXK_DELETE);
  test::pumpEvents();
  if (*text) test::typeText(text);
  test::pumpEvents();
}

class FilterListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedFilters().replaceAll({});
    test::showManagerFrame("Tessaline", wxSize(1200, 800), frame, host, manager);
    // Panels need a laid-out host, so no test starts before the frame is shown and the host is
    // wider than 100 pixels.
    ASSERT_TRUE(waitFor([&] { return frame->IsShown() && host->GetSize().x > 100; }));
  }

  void TearDown() override {
    // The manager goes first, while the windows it works with still exist. Destroy only schedules
    // the frame's deletion, so events are pumped afterwards to carry it out before the next test.
    manager.reset();
    frame->Destroy();
    test::pumpEvents();
    savedFilters().replaceAll({});
  }

  // Replaces the whole store, so tests call it before placeOn, which looks up the filter's id by
  // name, and before they remember any id.
  static void seed(const Names& names) {
    std::vector<SavedFilter> filters;
    for (const wxString& name : names) {
      SavedFilter filter;
      filter.name = name;
      filter.filter.rules.push_back(filterListRule(name + " rule"));
      filters.push_back(filter);
    }
    savedFilters().replaceAll(std::move(filters));
  }

  // Puts a tab carrying the named filter on the slot's panel; an empty folder makes it a tab
  // that carries only the filter.
  void placeOn(int slot, const wxString& tabName, const wxString& filter,
               const wxString& directory = "/tmp") {
    Panel* panel = manager->panelForSlot(slot);
    // A failed ASSERT leaves only this helper; the calling test goes on without the tab.
    ASSERT_NE(panel, nullptr);
    panel->tabBar().tabs().add(
        PanelTab{.name = tabName, .directory = directory, .filterId = storedId(filter)});
  }

  // Shows the list (with the manager unless told otherwise) while the steps run, then closes
  // it with Esc.
  void runList(std::vector<KeyScript::Step> steps, bool withManager = true) {
    // The closing step waits for the list to be ready again, so Esc reaches the list and not an
    // editor or question opened by an earlier step. ShowModal returns only once the dialog is
    // closed, so every run needs this step.
    steps.push_back({listReadyWhen(), [] { test::pressKey(WXK_ESCAPE); }});
    FilterListDialog dialog(frame, wxColour(80, 140, 200), withManager ? manager.get() : nullptr,
                            {"txt"});
    // The script has to exist before ShowModal, which blocks; its steps run inside that modal
    // loop. Being declared after the dialog, it is also destroyed before it.
    KeyScript script(std::move(steps));
    dialog.ShowModal();
  }

  test::PointerBack pointerBack;
  wxFrame* frame = nullptr;
  wxPanel* host = nullptr;
  // Held by pointer so that TearDown can end it ahead of the frame; the two raw window pointers
  // above own nothing.
  std::unique_ptr<PanelManager> manager;
};

TEST_F(FilterListTest, WithNoSavedFiltersOnlyNewIsOfferedAndNothingIsPlaced) {
  std::string buttons;
  std::vector<std::string> tips;
  runList({{listReadyWhen(), [&] {
              FilterListDialog& dialog = *listDialog();
              EXPECT_EQ(dialog.listBox()->GetCount(), 0u);
              EXPECT_EQ(dialog.GetTitle(), "Panel-local filters");
              EXPECT_TRUE(test::drawnAsDefault(
                  dynamic_cast<wxButton*>(dialog.FindWindow(wxID_CLOSE)), dialog.newButton()))
                  << "Close, which Enter presses, looks like the default";
              buttons = filterListButtons(dialog);
              // Positions 0 to 6 are the seven layout squares, and with nothing selected each must
              // give the same tip.
              for (int position = 0; position < 7; ++position)
                tips.push_back(filterListTipAt(dialog, position, "Not used in this layout"));
            }}});
  EXPECT_EQ(buttons, "1000");
  EXPECT_EQ(tips, std::vector<std::string>(7, "Not used in this layout"));
}

// Edit keeps the edited row selected, New and Copy select what they appended, Delete the first
// row; the store holds what the list shows after each.
TEST_F(FilterListTest, EachActionLeavesTheRowItMadeOrChangedSelected) {
  // The rows run: Alpha, Beta, Gamma; Beta is renamed in place; New appends Filter as row 3; Copy
  // appends "Beta edited 2" as row 4; Gamma, row 2, is deleted and row 0 is selected. Each step
  // waits for the state the previous one should produce, so the order of the steps is part of the
  // test.
  seed({"Alpha", "Beta", "Gamma"});
  // Taken before the edit, because afterwards no filter is called Beta and the lookup would give
  // 0.
  const std::uint64_t betaId = storedId("Beta");
  wxString editorName, newName, copySuggestion;
  runList({
      {listReadyWhen([](FilterListDialog& d) { return selectedIs(d, "Alpha"); }),
       [] { test::pressKey(WXK_DOWN); }},
      {listReadyWhen([](FilterListDialog& d) { return selectedIs(d, "Beta"); }),
       [] { test::clickOnly(listDialog()->editButton()); }},
      {[] { return pointedModal<FilterDialog>() != nullptr; },
       [&] {
         FilterDialog& editor = *pointedModal<FilterDialog>();
         ASSERT_NE(editor.nameField(), nullptr);
         editorName = editor.nameField()->GetValue();
         editor.nameField()->SetFocus();
         filterListRetype("Beta edited");
         test::pressKey(WXK_RETURN);
       }},
      {listReadyWhen([](FilterListDialog&) { return storedNames()[1] == "Beta edited"; }),
       [&] {
         FilterListDialog& dialog = *listDialog();
         EXPECT_TRUE(selectedIs(dialog, "Beta edited"));
         EXPECT_EQ(storedId("Beta edited"), betaId) << "an edit keeps the filter's identity";
         test::clickOnly(dialog.newButton());
       }},
      {[] { return pointedModal<FilterDialog>() != nullptr; },
       [&] {
         newName = pointedModal<FilterDialog>()->nameField()->GetValue();
         test::pressKey(WXK_RETURN);
       }},
      {listReadyWhen([](FilterListDialog& d) { return d.listBox()->GetCount() == 4; }),
       [&] {
         EXPECT_TRUE(selectedIs(*listDialog(), "Filter"));
         // From row 3, two steps up pass Gamma and reach "Beta edited" in row 1.
         test::pressKey(WXK_UP);
         test::pressKey(WXK_UP);
       }},
      {listReadyWhen([](FilterListDialog& d) { return selectedIs(d, "Beta edited"); }),
       [] { test::clickOnly(listDialog()->copyButton()); }},
      {[] { return pointedModal<wxTextEntryDialog>() != nullptr; },
       [&] {
         copySuggestion = pointedModal<wxTextEntryDialog>()->GetValue();
         test::pressKey(WXK_RETURN);
       }},
      {listReadyWhen([](FilterListDialog& d) { return d.listBox()->GetCount() == 5; }),
       [] {
         EXPECT_TRUE(selectedIs(*listDialog(), "Beta edited 2"));
         // Home gives a known start, so the two steps down end on row 2, Gamma, wherever the
         // selection was.
         test::pressKey(WXK_HOME);
         test::pressKey(WXK_DOWN);
         test::pressKey(WXK_DOWN);
       }},
      {listReadyWhen([](FilterListDialog& d) { return selectedIs(d, "Gamma"); }),
       [] { test::clickOnly(listDialog()->deleteButton()); }},
      {[] { return pointedModal<ConfirmDialog>() != nullptr; },
       [] { test::clickOnly(pointedModal<ConfirmDialog>()->buttonList().at(0)); }},
      {listReadyWhen([](FilterListDialog& d) { return d.listBox()->GetCount() == 4; }),
       [] {
         FilterListDialog& dialog = *listDialog();
         EXPECT_EQ(dialog.listBox()->GetSelection(), 0);
         EXPECT_EQ(filterListRows(dialog), storedNames());
       }},
  });
  EXPECT_EQ(editorName, "Beta");
  EXPECT_EQ(newName, "Filter");
  EXPECT_EQ(copySuggestion, "Beta edited 2");
  // Removing Gamma moves the later filters up one place, so below, index 1 is the edited filter
  // and index 2 the new one.
  EXPECT_EQ(storedNames(), (Names{"Alpha", "Beta edited", "Filter", "Beta edited 2"}));
  const SavedFilter* copy = savedFilters().find(static_cast<int64_t>(storedId("Beta edited 2")));
  ASSERT_NE(copy, nullptr);
  // The edit changed only the filter's name, so both sides should still hold the rule seeded as
  // "Beta rule".
  EXPECT_EQ(copy->filter.rules, savedFilters().filters[1].filter.rules) << "a copy keeps the rules";
  EXPECT_NE(static_cast<std::uint64_t>(copy->id), betaId);
  EXPECT_TRUE(savedFilters().filters[2].filter.rules.empty()) << "a new filter starts empty";
}

// The suggestion skips taken numbers; a name taken in another letter case, or blank, only
// beeps; Cancel neither beeps nor adds; a fresh name is trimmed and becomes the selected row.
TEST_F(FilterListTest, ACopyTakesOnlyAFreeNameAndIsRefusedWithABeepOtherwise) {
  seed({"Alpha", "Alpha 2"});
  struct Case {
    const char* typed;  // null: the prompt is cancelled
    bool beeps;
    Names stored;
  };
  // The store is not seeded again between cases, so the one that adds a filter comes last. The
  // others leave the names untouched, which keeps the suggestion at "Alpha 3" in every run.
  const std::vector<Case> cases = {
      {"ALPHA 2", true, {"Alpha", "Alpha 2"}},
      {"alpha", true, {"Alpha", "Alpha 2"}},
      {"   ", true, {"Alpha", "Alpha 2"}},
      {nullptr, false, {"Alpha", "Alpha 2"}},
      {"  Copied  ", false, {"Alpha", "Alpha 2", "Copied"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed ? c.typed : "(cancelled)");
    // The counter is a running total, so each case compares against its value beforehand.
    const std::int64_t refusals = refusedActionCount();
    wxString suggestion, selected;
    runList({
        {listReadyWhen(), [] { test::clickOnly(listDialog()->copyButton()); }},
        {[] { return pointedModal<wxTextEntryDialog>() != nullptr; },
         [&] {
           suggestion = pointedModal<wxTextEntryDialog>()->GetValue();
           if (!c.typed) {
             test::pressKey(WXK_ESCAPE);
             return;
           }
           filterListRetype(c.typed);
           test::pressKey(WXK_RETURN);
         }},
        {listReadyWhen(), [&] { selected = listDialog()->listBox()->GetStringSelection(); }},
    });
    EXPECT_EQ(suggestion, "Alpha 3");
    EXPECT_EQ(refusedActionCount() - refusals, c.beeps ? 1 : 0);
    EXPECT_EQ(storedNames(), c.stored);
    // A last stored name of "Copied" marks the case that added a row; in the others the selection
    // stays on Alpha, the row being copied.
    EXPECT_EQ(selected, c.stored.back() == "Copied" ? "Copied" : "Alpha");
  }
}

// The question names the filter and the panels it will be taken off; Enter and Esc keep it.
TEST_F(FilterListTest, DeleteAsksAboutThePanelsCarryingTheFilterAndEnterOrEscKeepIt) {
  seed({"Solo", "One", "Two"});
  // One has two tabs on a single panel and Two has tabs on two panels, so the expected "1 panel"
  // and "2 panels" show that panels are counted, not tabs. Solo has no tab and gets the short
  // question.
  placeOn(4, "one a", "One");
  placeOn(4, "one b", "One");
  placeOn(4, "two a", "Two");
  placeOn(5, "two b", "Two");
  struct Case {
    int row;
    // Without a manager the dialog has no panels to count, so even Two gets the short question.
    bool withManager;
    int key;
    std::string question;
  };
  const std::vector<Case> cases = {
      {0, true, WXK_RETURN, "Delete the filter \"Solo\"?"},
      {1, true, WXK_ESCAPE,
       "Delete the filter \"One\"? It is on 1 panel, and will be taken off it."},
      {2, true, WXK_RETURN,
       "Delete the filter \"Two\"? It is on 2 panels, and will be taken off them."},
      {2, false, WXK_ESCAPE, "Delete the filter \"Two\"?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.question);
    wxString question;
    runList(
        {
            {listReadyWhen(),
             [&] {
               test::pressKey(WXK_HOME);
               for (int i = 0; i < c.row; ++i) test::pressKey(WXK_DOWN);
             }},
            {listReadyWhen(
                 [&](FilterListDialog& d) { return d.listBox()->GetSelection() == c.row; }),
             [] { test::clickOnly(listDialog()->deleteButton()); }},
            {[] { return pointedModal<ConfirmDialog>() != nullptr; },
             [&] {
               question = test::labelText(pointedModal<ConfirmDialog>());
               test::pressKey(c.key);
             }},
            {listReadyWhen(), [&] { EXPECT_EQ(listDialog()->listBox()->GetSelection(), c.row); }},
        },
        c.withManager);
    EXPECT_EQ(question.utf8_string(), c.question);
    // Nothing may be deleted in any case, which also lets all four share one seed and the same row
    // numbers.
    EXPECT_EQ(storedNames(), (Names{"Solo", "One", "Two"}));
  }
  EXPECT_EQ(manager->slotsUsingFilter(storedId("Two")), (std::vector<int>{4, 5}));
}

// A deleted filter leaves every tab: one with a folder keeps the folder, one that only carried
// the filter goes; other filters' tabs stay as they were.
TEST_F(FilterListTest, DeletingAFilterTakesItOffTheTabsOfEveryPanel) {
  seed({"Keep", "Gone"});
  const std::uint64_t keepId = storedId("Keep");
  // Both ids are read before the deletion; afterwards "Gone" could no longer be looked up by name.
  const std::uint64_t goneId = storedId("Gone");
  placeOn(4, "with folder", "Gone", "/tmp");
  placeOn(4, "kept", "Keep");
  placeOn(5, "filter only", "Gone", "");
  runList({
      {listReadyWhen(), [] { test::pressKey(WXK_END); }},
      {listReadyWhen([](FilterListDialog& d) { return selectedIs(d, "Gone"); }),
       [] { test::clickOnly(listDialog()->deleteButton()); }},
      {[] { return pointedModal<ConfirmDialog>() != nullptr; },
       [] { test::clickOnly(pointedModal<ConfirmDialog>()->buttonList().at(0)); }},
      {listReadyWhen([](FilterListDialog& d) { return d.listBox()->GetCount() == 1; }), [] {}},
  });
  EXPECT_EQ(storedNames(), (Names{"Keep"}));
  EXPECT_TRUE(manager->slotsUsingFilter(goneId).empty());
  const PanelTabList& left = manager->slotPanel(4)->tabBar().tabs();
  // Stops the test before the tabs are indexed if one is missing. The filter id 0 expected below
  // means that the tab carries no filter.
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[0].name, "with folder");
  EXPECT_EQ(left[0].directory, "/tmp");
  EXPECT_EQ(left[0].filterId, 0u);
  EXPECT_EQ(left[1].filterId, keepId);
  EXPECT_EQ(manager->slotPanel(5)->tabBar().tabs().size(), 0u);
}

TEST_F(FilterListTest, DoubleClickingARowEditsThatFilter) {
  seed({"Alpha", "Beta", "Gamma"});
  wxString editorName;
  runList({
      {listReadyWhen(),
       [] {
         wxListBox* list = listDialog()->listBox();
         // The toolkit gives no row rectangle: find the row's band by hit tests down the list.
         const int x = list->GetClientSize().x / 2;
         // Goes down pixel by pixel until the hit test reports row 2, Gamma. If it never does, the
         // loop ends at the bottom of the list and the ASSERT below fails.
         int y = 0;
         while (y < list->GetClientSize().y && list->HitTest(wxPoint(x, y)) != 2) ++y;
         ASSERT_EQ(list->HitTest(wxPoint(x, y + 2)), 2);
         wxUIActionSimulator sim;
         // Two pixels below the first hit is inside the row, not on its edge. The move is
         // processed before the double click so that the list already has the pointer over it.
         sim.MouseMove(list->ClientToScreen(wxPoint(x, y + 2)));
         test::pumpEvents();
         sim.MouseDblClick();
       }},
      {[] { return pointedModal<FilterDialog>() != nullptr; },
       [&] {
         FilterDialog& editor = *pointedModal<FilterDialog>();
         if (editor.nameField()) editorName = editor.nameField()->GetValue();
         test::pressKey(WXK_ESCAPE);
       }},
      {listReadyWhen(), [] { EXPECT_TRUE(selectedIs(*listDialog(), "Gamma")); }},
  });
  EXPECT_EQ(editorName, "Gamma");
  EXPECT_EQ(storedNames(), (Names{"Alpha", "Beta", "Gamma"}))
      << "Esc in the editor changes nothing";
}

// The picture shows the selected filter's tabs per slot, follows the selection, and names the
// tabs of a layout under the pointer.
TEST_F(FilterListTest, ThePictureShowsWhereTheSelectedFilterIsPlaced) {
  seed({"Alpha", "Beta"});
  placeOn(0, "one", "Alpha");
  placeOn(0, "two", "Alpha");
  placeOn(1, "three", "Alpha");
  placeOn(5, "elsewhere", "Beta");
  // A usage holds one list of tab names per slot, eight in all, and slots without the filter stay
  // as empty lists; the comparison covers those too.
  Usage alpha(8), beta(8), afterward;
  alpha[0] = {"one", "two"};
  alpha[1] = {"three"};
  beta[5] = {"elsewhere"};
  std::string quadrants, leftRight;
  Usage shownForAlpha;
  runList({
      {listReadyWhen(),
       [&] {
         FilterListDialog& dialog = *listDialog();
         shownForAlpha = dialog.placement()->usage();
         // Layout 6 shows slots 0 to 3, so its tip joins slot 0's two tabs and then slot 1's.
         // Layout 0 shows slots 4 and 5, where Alpha has no tab. Both are read before Down moves
         // the selection to Beta and changes the picture.
         quadrants = filterListTipAt(dialog, 6, "one, two, three");
         leftRight = filterListTipAt(dialog, 0, "Not used in this layout");
         test::pressKey(WXK_DOWN);
       }},
      {listReadyWhen([](FilterListDialog& d) { return selectedIs(d, "Beta"); }),
       [&] { afterward = listDialog()->placement()->usage(); }},
  });
  EXPECT_EQ(shownForAlpha, alpha);
  EXPECT_EQ(quadrants, "one, two, three");
  EXPECT_EQ(leftRight, "Not used in this layout");
  EXPECT_EQ(afterward, beta);
}

}  // namespace
}  // namespace tsl
