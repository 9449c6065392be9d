// "+" on a panel's tab strip in the real main window asks for the tab in the tab dialog, and
// the tab confirmed there takes its place on the strip and becomes the active one.
#include "app/command_fixture.h"

#include "filters/tab_dialog.h"
#include "model/filter_store.h"
#include "panel/tab_strip.h"
#include "support/modal_dialog.h"
#include "ui/dialog_header.h"
#include "ui/path_input.h"

#include <wx/choice.h>
#include <wx/textctrl.h>

namespace tsl {
namespace {

using AddTabTest = CommandTest;

// The test drives a modal dialog from a timer: the handler fills it in and confirms it while the
// test's own code waits, and what it read is checked only after the dialog has closed.
TEST_F(AddTabTest, PlusOpensTheTabDialogAndTheConfirmedTabBecomesActive) {
  test::PointerBack pointer;
  SavedFilter texts;
  texts.name = "Texts";
  FilterRule rule;
  rule.conditions.emplace_back().mask = "*.txt";
  texts.filter.rules.push_back(rule);
  // Emptying the shared store first leaves "Texts" as its only filter, so its position in the
  // dialog's choice is known.
  SavedFilterStore::instance().replaceAll({});
  const std::uint64_t textsId =
      static_cast<std::uint64_t>(SavedFilterStore::instance().add(std::move(texts)));
  ASSERT_NE(textsId, 0u);

  open();
  activateLeft();
  Panel* panel = left();
  ASSERT_EQ(panel->modelPath(), home());

  wxString title, proposedName, proposedPath;
  wxColour headerColour;
  bool driven = false;
  wxTimer finder;
  finder.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    for (wxWindow* window : wxTopLevelWindows) {
      auto* dialog = dynamic_cast<TabDialog*>(window);
      // Typed keys go to whatever has the focus, so a tick that finds the dialog before its name
      // field is focused does nothing and the next one, 20 ms later, looks again.
      if (!dialog || !test::fieldHasFocus(*dialog, dialog->nameField())) continue;
      // Stopped before anything else: the waits below process events, and another tick would start
      // filling in the same dialog again.
      finder.Stop();
      title = dialog->header()->titleLabel()->GetLabel();
      headerColour = dialog->header()->GetBackgroundColour();
      proposedName = dialog->nameField()->GetValue();
      proposedPath = dialog->pathField()->GetValue();
      wxUIActionSimulator sim;
      test::typeKey('A', wxMOD_CONTROL);
      // Replaces the proposed name, which Ctrl+A has just selected.
      sim.Text("Beta texts");
      test::pumpEvents();
      // The folder's text is selected as the field opens: Ctrl+A is the user's way back to that.
      dialog->pathField()->SetFocus();
      test::waitFor([&] { return wxWindow::FindFocus() == dialog->pathField(); });
      test::typeKey('A', wxMOD_CONTROL);
      // A relative path: typed over "~", "beta" ends up as home() + "/beta" in the tab.
      sim.Text("beta");
      test::pumpEvents();
      dialog->filterChoice()->SetFocus();
      test::waitFor([&] { return wxWindow::FindFocus() == dialog->filterChoice(); });
      test::typeKey(WXK_DOWN);
      // One Down moves from entry 0 to entry 1, which is "Texts", as the filterId check below
      // confirms.
      test::waitFor([&] { return dialog->filterChoice()->GetSelection() == 1; });
      driven = true;
      test::clickOnly(dialog->FindWindow(wxID_OK));
      return;
    }
  });
  // Started before the click, so that ticks are already due when the dialog appears.
  finder.Start(20);

  test::clickOn(panel->tabBar().tabStrip()->addButton());
  ASSERT_TRUE(test::waitFor([&] { return driven && panel->tabBar().tabs().size() == 1; }));
  EXPECT_EQ(title, "Add Tab");
  EXPECT_EQ(headerColour, panel->identityColour());
  EXPECT_EQ(proposedName, home().AfterLast('/'));
  EXPECT_EQ(proposedPath, "~");

  const PanelTab& tab = panel->tabBar().tabs()[0];
  EXPECT_EQ(tab.name, "Beta texts");
  EXPECT_EQ(tab.directory, home() + "/beta");
  EXPECT_EQ(tab.filterId, textsId);
  EXPECT_NE(tab.id, 0u);
  // The tab is on the strip before its directory has been listed, so the path is checked once
  // loading ends.
  EXPECT_TRUE(test::waitFor([&] {
    return panel->tabBar().activeTabIndex() == 0 && !panel->isLoading() &&
           panel->modelPath() == home() + "/beta";
  }));
  EXPECT_TRUE(panel->tabBar().tabStrip()->buttonAt(0)->isSelected());
  EXPECT_EQ(right()->tabBar().tabs().size(), 0u);
  SavedFilterStore::instance().replaceAll({});
}

}  // namespace
}  // namespace tsl
