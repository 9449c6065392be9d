// The Commands menu's two filter dialogs in the real main window: the list of saved filters on
// the active panel's colour and the frame's panels, and the global filter's editor, whose rules
// reach the global filter on OK only. The panels' tab menus get the same two.
#include "app/main_frame_fixture.h"

#include "app/command_ids.h"
#include "filters/filter_dialog.h"
#include "filters/filter_list_dialog.h"
#include "filters/layout_usage_picture.h"
#include "model/filter_store.h"
#include "support/key_script.h"
#include "support/pointed_modal.h"
#include "support/ui_actions.h"
#include "ui/dialog_header.h"

#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/textdlg.h>

#include <string>
#include <vector>

namespace tsl {
namespace {

using test::KeyScript;
using test::pointedModal;

// Each case readies a KeyScript, whose steps wait for a dialog and then work it, and only then
// opens that dialog through a menu event or a hook. The steps copy what they see into locals of
// the test, which are compared once the dialog has gone. The saved filters and the global filter
// are singletons shared by the whole process, so SetUp empties the first and keeps a copy of the
// second's rules, and TearDown clears and restores them.
class FilterCommandsTest : public MainFrameTest {
 protected:
  void SetUp() override {
    MainFrameTest::SetUp();
    SavedFilterStore::instance().replaceAll({});
    savedGlobal = GlobalFilter::instance().filter.rules;
  }
  void TearDown() override {
    MainFrameTest::TearDown();
    SavedFilterStore::instance().replaceAll({});
    // Runs also when a case stopped at a failed ASSERT, so its rules don't leak into the next one.
    GlobalFilter::instance().assign(savedGlobal);
  }

  // Chooses the Commands menu's item as the menu does, with the script answering what opens.
  void chooseMenuItem(int id, std::vector<KeyScript::Step> steps) {
    wxMenuItem* item = frame->GetMenuBar()->FindItem(id);
    // A failure here leaves only this helper: the calling test goes on, with menuLabel still
    // holding its earlier value.
    ASSERT_NE(item, nullptr);
    menuLabel = item->GetItemLabelText();
    // The script must exist before the event is sent, because its steps have to answer the dialog
    // while ProcessWindowEvent is still running.
    KeyScript script(std::move(steps));
    wxCommandEvent event(wxEVT_MENU, id);
    event.SetEventObject(frame);
    frame->ProcessWindowEvent(event);
  }

  // Looks at direct children only. Without a header it returns an invalid colour, which doesn't
  // equal a panel's real one, so the caller's comparison fails.
  static wxColour headerColourOf(wxWindow* dialog) {
    for (wxWindow* child : dialog->GetChildren())
      if (auto* header = dynamic_cast<DialogHeader*>(child)) return header->GetBackgroundColour();
    return wxColour();
  }

  test::PointerBack pointerBack;
  std::vector<FilterRule> savedGlobal;
  // Set by chooseMenuItem, without mnemonic marks or accelerator text.
  wxString menuLabel;
};

TEST_F(FilterCommandsTest, LocalFiltersListsTheSavedFiltersOnTheActivePanel) {
  open();
  Panel* panel = focusedPanel();
  ASSERT_NE(panel, nullptr);
  SavedFilter docs;
  docs.name = "Docs";
  const int64_t id = SavedFilterStore::instance().add(docs);
  // The id that add() returned ties the tab to "Docs"; through it the dialog can report "papers"
  // as a user of that filter.
  panel->tabBar().tabs().add(
      PanelTab{.name = "papers", .directory = home(), .filterId = static_cast<std::uint64_t>(id)});
  wxColour header;
  std::vector<wxString> rows;
  std::vector<std::vector<wxString>> usage;
  chooseMenuItem(kIdLocalFilters, {{[] { return pointedModal<FilterListDialog>() != nullptr; },
                                    [&] {
                                      FilterListDialog& dialog = *pointedModal<FilterListDialog>();
                                      header = headerColourOf(&dialog);
                                      for (const wxString& row : dialog.listBox()->GetStrings())
                                        rows.push_back(row);
                                      usage = dialog.placement()->usage();
                                      test::pressKey(WXK_ESCAPE);
                                    }}});
  EXPECT_EQ(menuLabel, "Local Filters…");
  EXPECT_EQ(header, panel->identityColour());
  EXPECT_EQ(rows, std::vector<wxString>{"Docs"});
  // One list of tab names for each of eight slots. For slot 0 this is {"papers"} followed by seven
  // empty lists, so a name shown under another panel fails too.
  std::vector<std::vector<wxString>> expected(8);
  expected.at(static_cast<std::size_t>(panel->slot())) = {"papers"};
  EXPECT_EQ(usage, expected);
}

// A rule added in the editor reaches the global filter after OK; after Esc the global filter
// keeps what it had.
TEST_F(FilterCommandsTest, GlobalFiltersHandsTheEditedRulesToTheGlobalFilterOnOkOnly) {
  open();
  FilterRule existing;
  existing.name = "Existing";
  existing.action = FilterRule::Recolour;
  existing.colour = Rgb{10, 20, 30};
  GlobalFilter::instance().assign({existing});
  // Esc has to come first: it leaves the one existing rule for the OK pass. The other way round,
  // the second pass would open with two rules and hold three after adding, and the wait for
  // exactly two would not be met.
  for (const bool confirm : {false, true}) {
    SCOPED_TRACE(confirm ? "OK" : "Esc");
    wxString caption;
    std::size_t editedRules = 0;
    chooseMenuItem(kIdGlobalFilters,
                   {
                       {[] { return pointedModal<FilterDialog>() != nullptr; },
                        [&] {
                          FilterDialog& editor = *pointedModal<FilterDialog>();
                          caption = editor.GetTitle();
                          test::clickOnly(editor.addRuleButton());
                        }},
                       {[] { return pointedModal<wxTextEntryDialog>() != nullptr; },
                        [] {
                          test::typeText("Red");
                          test::pressKey(WXK_RETURN);
                        }},
                       {[] {
                          // This is asked repeatedly, also while the name prompt is still up, so
                          // the editor may be null. Two rules means "Existing" plus the new "Red".
                          FilterDialog* editor = pointedModal<FilterDialog>();
                          return editor && editor->rules.size() == 2;
                        },
                        [&] {
                          FilterDialog& editor = *pointedModal<FilterDialog>();
                          editedRules = editor.rules.size();
                          // Enter would press "Add Rule", which has kept the focus.
                          if (confirm)
                            test::clickOnly(editor.FindWindow(wxID_OK));
                          else
                            test::pressKey(WXK_ESCAPE);
                        }},
                   });
    EXPECT_EQ(menuLabel, "Global Filters…");
    EXPECT_EQ(caption, "Global filters (colour only)");
    // Starts at 0 in each pass, so 2 proves that a rule really was added before Esc; otherwise
    // unchanged global rules would prove nothing.
    EXPECT_EQ(editedRules, 2u);
    const std::vector<FilterRule>& rules = GlobalFilter::instance().filter.rules;
    if (!confirm) {
      EXPECT_EQ(rules, std::vector<FilterRule>{existing});
      continue;
    }
    ASSERT_EQ(rules.size(), 2u);
    EXPECT_EQ(rules[0], existing);
    EXPECT_EQ(rules[1].name, "Red");
    // The script typed only a name, so this action and the colour below are what the editor gives
    // a new rule by itself.
    EXPECT_EQ(rules[1].action, FilterRule::Recolour);
    EXPECT_EQ(rules[1].colour, (Rgb{192, 64, 64}));
  }
}

// The panels' tab menus open the same two dialogs through the hooks the window set.
TEST_F(FilterCommandsTest, PanelsReachBothFilterDialogsThroughTheWindow) {
  open();
  const PanelFilters::FilterDialogHooks& hooks = PanelFilters::filterDialogHooks();
  // Both hooks are called directly below, without the menu, so they must be set first.
  ASSERT_TRUE(hooks.filterList);
  ASSERT_TRUE(hooks.globalFilters);
  Panel* panel = focusedPanel();
  ASSERT_NE(panel, nullptr);
  wxColour header;
  wxString caption;
  {
    KeyScript script({{[] { return pointedModal<FilterListDialog>() != nullptr; },
                       [&] {
                         header = headerColourOf(pointedModal<FilterListDialog>());
                         test::pressKey(WXK_ESCAPE);
                       }}});
    // Here the caller passes the colour in, whereas the menu command has to find the active
    // panel's colour itself.
    hooks.filterList(frame, panel->identityColour(), &panels(), panel->filters().typesPresent());
  }
  {
    KeyScript script({{[] { return pointedModal<FilterDialog>() != nullptr; },
                       [&] {
                         caption = pointedModal<FilterDialog>()->GetTitle();
                         test::pressKey(WXK_ESCAPE);
                       }}});
    hooks.globalFilters(frame, panel->filters().typesPresent());
  }
  EXPECT_EQ(header, panel->identityColour());
  EXPECT_EQ(caption, "Global filters (colour only)");
}

}  // namespace
}  // namespace tsl
