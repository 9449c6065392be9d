// A tab filter made the way a user makes it, from "+" on the tab strip through the tab dialog
// and the filter editor, in the real main window over a real folder: what the panel then shows,
// and in which colours, is what the filter engine says for the same entries.
#include "app/command_fixture.h"

#include "filters/filter_condition_row.h"
#include "filters/filter_dialog.h"
#include "filters/tab_dialog.h"
#include "model/filter_compiler.h"
#include "model/filter_evaluation.h"
#include "model/filter_store.h"
#include "model/local_file_system_model.h"
#include "panel/tab_strip.h"
#include "support/filter_rows.h"
#include "support/key_script.h"
#include "support/modal_dialog.h"
#include "support/pointed_modal.h"
#include "ui/path_input.h"
#include "views/listing_window.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/textdlg.h>

#include <fmt/format.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tsl {
namespace {

using test::KeyScript;
using test::pointedModal;
using test::waitFor;

// No saved filters and no global filter to begin with, and the folder and the filters gone
// afterwards, also after a failed step.
class FilterEndToEndTest : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    savedGlobal = GlobalFilter::instance().filter.rules;
    SavedFilterStore::instance().replaceAll({});
    GlobalFilter::instance().assign({});
    fs::remove_all(shelf);
  }
  void TearDown() override {
    CommandTest::TearDown();
    SavedFilterStore::instance().replaceAll({});
    GlobalFilter::instance().assign(savedGlobal);
    fs::remove_all(shelf);
  }

  const fs::path shelf = fs::path(toFileName(home())) / "shelf";
  std::vector<FilterRule> savedGlobal;
};

using test::FilterRows;

// What the engine makes of every entry of the folder under the saved rules, which must compile,
// and the global filter: the entries it keeps with their colours, and how many entries there are.
std::pair<FilterRows, size_t> endToEndEngine(const wxString& directory,
                                             const ListingFilter& local) {
  bool ok = false;
  wxString message;
  compileFilter(local, ok, message);
  EXPECT_TRUE(ok) << message;
  size_t total = 0;
  FilterRows rows =
      test::engineFilterRows(directory, local, GlobalFilter::instance().filter, &total);
  return {rows, total};
}

// Gives a field of the editor the keyboard and replaces its text by typing.
void endToEndType(wxDialog& dialog, wxTextCtrl* field, const char* text) {
  field->SetFocus();
  ASSERT_TRUE(waitFor([&] { return test::fieldHasFocus(dialog, field); }));
  field->SelectAll();
  test::typeKey(WXK_BACK);
  test::typeText(text);
  ASSERT_TRUE(waitFor([&] { return field->GetValue() == wxString::FromUTF8(text); })) << text;
}

// Chooses a choice's row with the arrow keys, as a keyboard user does.
void endToEndChoose(wxDialog& dialog, wxChoice* choice, int position) {
  choice->SetFocus();
  ASSERT_TRUE(waitFor([&] { return test::fieldHasFocus(dialog, choice); }));
  test::typeKey(WXK_HOME);
  for (int i = 0; i < position; ++i) test::typeKey(WXK_DOWN);
  ASSERT_TRUE(waitFor([&] { return choice->GetSelection() == position; })) << position;
}

// The editor has the keyboard back (its prompt has gone) and holds count rules.
bool endToEndEditorWith(std::size_t count) {
  FilterDialog* editor = pointedModal<FilterDialog>();
  return editor && editor->rules.size() == count;
}

// Asks for a rule named name with "Add Rule" and answers the prompt.
std::vector<KeyScript::Step> endToEndAddRule(std::size_t before, const char* name) {
  return {{[before] { return endToEndEditorWith(before); },
           [] { test::clickOnly(pointedModal<FilterDialog>()->addRuleButton()); }},
          {[] { return pointedModal<wxTextEntryDialog>() != nullptr; },
           [name] {
             test::typeText(name);
             test::pressKey(WXK_RETURN);
           }}};
}

// Adds a condition to the selected rule, which fill then fills in. Each change of the rule
// rebuilds the condition rows: fill looks its row up afresh after each.
KeyScript::Step endToEndAddCondition(std::size_t rules, std::function<void(FilterDialog&)> fill) {
  return {[rules] { return endToEndEditorWith(rules); },
          [fill] {
            FilterDialog& editor = *pointedModal<FilterDialog>();
            test::clickOn(editor.addConditionButton());
            ASSERT_TRUE(waitFor([&] { return editor.conditionRows().size() == 1; }));
            fill(editor);
          }};
}

TEST_F(FilterEndToEndTest, AFilterBuiltInTheTabDialogDecidesWhatThePanelShows) {
  test::PointerBack pointer;
  fs::create_directories(shelf / "sub");
  std::ofstream(shelf / "a.txt") << "text";
  std::ofstream(shelf / "b.md") << "# notes";
  std::ofstream(shelf / "big.bin") << std::string(20 * 1024, 'b');
  std::ofstream(shelf / "small.bin") << "bits";
  const wxString directory = path(shelf);

  open();
  activateLeft();
  Panel* panel = left();

  wxString incompleteStatus, statusAfterDisable;
  bool okWhileIncomplete = true, okAfterDisable = false;
  std::vector<KeyScript::Step> steps = {
      {[] { return pointedModal<TabDialog>() != nullptr; },
       [] {
         TabDialog& dialog = *pointedModal<TabDialog>();
         endToEndType(dialog, dialog.nameField(), "Shelf");
         dialog.pathField()->SetFocus();
         ASSERT_TRUE(waitFor([&] { return wxWindow::FindFocus() == dialog.pathField(); }));
         test::typeKey('A', wxMOD_CONTROL);
         test::typeText("shelf");
         ASSERT_TRUE(waitFor([&] { return dialog.pathField()->GetValue() == "shelf"; }));
         // Away from the folder field, whose completions would take the next click.
         dialog.filterChoice()->SetFocus();
         ASSERT_TRUE(waitFor([&] { return wxWindow::FindFocus() == dialog.filterChoice(); }));
         test::clickOnly(dialog.newButton());
       }},
  };
  const auto append = [&](std::vector<KeyScript::Step> more) {
    steps.insert(steps.end(), more.begin(), more.end());
  };
  append(endToEndAddRule(0, "Text"));
  append({endToEndAddCondition(1, [](FilterDialog& editor) {
    endToEndChoose(editor, editor.visibilityChoice(), 2);
    endToEndType(editor, editor.conditionRows()[0]->maskField, "*.txt");
  })});
  append(endToEndAddRule(1, "Big"));
  append({endToEndAddCondition(2, [](FilterDialog& editor) {
    endToEndChoose(editor, editor.visibilityChoice(), 1);
    endToEndChoose(editor, editor.conditionRows()[0]->kindChoice, 2);
    endToEndType(editor, editor.conditionRows()[0]->largerField, "10K");
  })});
  append(endToEndAddRule(2, "Draft"));
  append({endToEndAddCondition(3, [&](FilterDialog& editor) {
    // A name condition without a mask: the rule cannot be compiled while it is enabled.
    incompleteStatus = editor.statusText()->GetLabel();
    okWhileIncomplete = editor.FindWindow(wxID_OK)->IsEnabled();
    test::clickOn(editor.ruleRows()[2]->enableBox);
    ASSERT_TRUE(waitFor([&] { return !editor.rules[2].enabled; }));
    ASSERT_TRUE(waitFor([&] { return editor.FindWindow(wxID_OK)->IsEnabled(); }));
    statusAfterDisable = editor.statusText()->GetLabel();
    EXPECT_EQ(editor.ruleRows()[1]->upButton->GetLabel(), wxString::FromUTF8("\u25B2"));
    test::clickOn(editor.ruleRows()[1]->upButton);
    ASSERT_TRUE(waitFor([&] { return editor.rules[0].name == "Big"; }));
    okAfterDisable = editor.FindWindow(wxID_OK)->IsEnabled();
    test::clickOnly(editor.FindWindow(wxID_OK));
  })});
  steps.push_back({[] {
                     TabDialog* dialog = pointedModal<TabDialog>();
                     return dialog && dialog->filterChoice()->GetSelection() == 1;
                   },
                   [] { test::clickOnly(pointedModal<TabDialog>()->FindWindow(wxID_OK)); }});
  {
    KeyScript script(std::move(steps), std::chrono::seconds(90));
    test::clickOn(panel->tabBar().tabStrip()->addButton());
    ASSERT_TRUE(waitFor([&] { return script.done() && panel->tabBar().tabs().size() == 1; },
                        std::chrono::seconds(90)));
  }
  EXPECT_EQ(incompleteStatus, "Rule 1 of \"Draft\" has no file mask");
  EXPECT_FALSE(okWhileIncomplete);
  EXPECT_EQ(statusAfterDisable, "");
  EXPECT_TRUE(okAfterDisable);

  // The stored filter holds the rules as built, in their new order.
  const std::vector<SavedFilter>& stored = SavedFilterStore::instance().filters;
  ASSERT_EQ(stored.size(), 1u);
  const std::vector<FilterRule>& rules = stored[0].filter.rules;
  ASSERT_EQ(rules.size(), 3u);
  EXPECT_EQ(rules[0].name, "Big");
  EXPECT_EQ(rules[0].action, FilterRule::Recolour);
  EXPECT_EQ(rules[0].colour, (Rgb{192, 64, 64}));
  EXPECT_TRUE(rules[0].enabled);
  ASSERT_EQ(rules[0].conditions.size(), 1u);
  EXPECT_EQ(rules[0].conditions[0].kind, FilterCondition::Size);
  EXPECT_EQ(rules[0].conditions[0].sizeMode, FilterCondition::Over);
  EXPECT_EQ(rules[0].conditions[0].sizeFrom, "10K");
  EXPECT_EQ(rules[1].name, "Text");
  EXPECT_EQ(rules[1].action, FilterRule::Ignore);
  EXPECT_TRUE(rules[1].enabled);
  ASSERT_EQ(rules[1].conditions.size(), 1u);
  EXPECT_EQ(rules[1].conditions[0].kind, FilterCondition::Name);
  EXPECT_EQ(rules[1].conditions[0].mask, "*.txt");
  EXPECT_EQ(rules[2].name, "Draft");
  EXPECT_FALSE(rules[2].enabled);

  const PanelTab& tab = panel->tabBar().tabs()[0];
  EXPECT_EQ(tab.name, "Shelf");
  EXPECT_EQ(tab.directory, directory);
  EXPECT_EQ(tab.filterId, static_cast<std::uint64_t>(stored[0].id));
  ASSERT_TRUE(waitFor([&] {
    return panel->tabBar().activeTabIndex() == 0 && !panel->isLoading() &&
           panel->modelPath() == directory;
  }));
  // The strip's buttons were made anew, the clicked "+" among them: the list has the keys back.
  EXPECT_TRUE(waitFor([&] { return focusedPanel() == panel; }));

  // The panel agrees with the engine entry by entry, with the filter and after "All" without.
  const auto withFilter = endToEndEngine(directory, stored[0].filter);
  const FilterRows& filtered = withFilter.first;
  const size_t total = withFilter.second;
  const FilterRows unfiltered = endToEndEngine(directory, ListingFilter{}).first;
  ASSERT_EQ(total, 6u) << "five entries and the parent row";
  EXPECT_EQ(unfiltered.size(), total);
  const auto expectFiltered = [&] {
    EXPECT_TRUE(waitFor([&] { return test::shownFilterRows(*panel) == filtered; }));
    EXPECT_EQ(test::shownFilterRows(*panel), filtered);
    EXPECT_EQ(panel->rowOfName("a.txt"), -1);
    EXPECT_GE(panel->rowOfName("b.md"), 0);
    EXPECT_EQ(filtered.at("big.bin"), (Rgb{192, 64, 64}));
    EXPECT_EQ(filtered.at("small.bin"), std::nullopt);
    EXPECT_EQ(panel->chrome().filterStatusText(), fmt::format("{} of {}", filtered.size(), total));
    EXPECT_EQ(panel->chrome().filterStatusText(), "5 of 6");
  };
  {
    SCOPED_TRACE("the new tab");
    expectFiltered();
  }

  test::clickOn(panel->tabBar().tabStrip()->buttonAt(-1));
  ASSERT_TRUE(
      waitFor([&] { return panel->tabBar().activeTabIndex() == -1 && !panel->isLoading(); }));
  EXPECT_TRUE(waitFor([&] { return test::shownFilterRows(*panel) == unfiltered; }));
  EXPECT_EQ(test::shownFilterRows(*panel), unfiltered);
  EXPECT_EQ(panel->modelPath(), directory);
  EXPECT_EQ(panel->chrome().filterStatusText(), "");

  test::clickOn(panel->tabBar().tabStrip()->buttonAt(0));
  ASSERT_TRUE(
      waitFor([&] { return panel->tabBar().activeTabIndex() == 0 && !panel->isLoading(); }));
  {
    SCOPED_TRACE("the tab chosen again");
    expectFiltered();
  }
}

}  // namespace
}  // namespace tsl
