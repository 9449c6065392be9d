// The tab strip's context menu: its items for each position, and the commands chosen from the
// menu that a real right-click on the strip asks for. The menu is answered through the panel's
// menu runner, so no case depends on the toolkit's popup loop under the test X server.
#include "panel/panel.h"
#include "panel/panel_manager.h"
#include "panel/tab_strip.h"

#include "model/filter_store.h"
#include "ui/confirm_dialog.h"

#include "support/gui_test.h"
#include "support/panel_frame.h"
#include "support/key_script.h"
#include "support/panel_wait.h"
#include "support/pointed_modal.h"
#include "support/temp_dir.h"
#include "support/ui_actions.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/textdlg.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tsl {
namespace {

using test::KeyScript;
using test::waitFor;

// Each item as "label" or "label (off)", separators as "-".
std::vector<std::string> menuItems(wxMenu& menu) {
  std::vector<std::string> items;
  for (wxMenuItem* item : menu.GetMenuItems()) {
    if (item->IsSeparator()) {
      items.push_back("-");
      continue;
    }
    items.push_back(item->GetItemLabelText().utf8_string() + (item->IsEnabled() ? "" : " (off)"));
    EXPECT_TRUE(item->GetHelp().empty());
  }
  return items;
}

class TabMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tmp.makeDir("inner");
    tmp.makeDir("other");
    test::showManagerFrame("tabs", wxSize(1000, 700), frame, host, manager);
    for (int index : {0, 1}) {
      ASSERT_TRUE(test::showDirectory(*manager->panelAt(index), dir()));
    }
    ASSERT_TRUE(waitFor([&] { return panel().tabBar().tabStrip()->IsShownOnScreen(); }));
    // Without a window manager nothing gives the new frame the focus; a menu popped up over a
    // frame that does not have it may fail to take the keyboard.
    frame->Raise();
    ASSERT_TRUE(waitFor([&] { return frame->IsActive(); }));
  }

  void TearDown() override {
    PanelFilters::setFilterDialogHooks({});
    PanelTabBar::setTabMenuRunner({});
    manager.reset();
    SavedFilterStore::instance().replaceAll({});
    frame->Destroy();
    test::pumpEvents();
  }

  wxString dir(const std::string& relative = {}) const {
    return wxString::FromUTF8(relative.empty() ? tmp.path() : tmp / relative);
  }
  // The panels by their place in the layout, 0 left, 1 right.
  Panel& panel(int index = 0) { return *manager->panelAt(index); }

  std::uint64_t saveFilter(const char* name) {
    FilterRule hide;
    hide.action = FilterRule::Ignore;
    hide.conditions.push_back(FilterCondition{});
    hide.conditions.back().mask = "*.none";
    return static_cast<std::uint64_t>(
        SavedFilterStore::instance().add(SavedFilter{0, name, ListingFilter{{hide}}}));
  }

  void addTab(int index, const char* name, const wxString& directory, std::uint64_t filter = 0) {
    panel(index).tabBar().tabs().add(
        PanelTab{.id = 0, .name = name, .directory = directory, .filterId = filter});
  }

  std::vector<wxString> tabNames(int index = 0) {
    std::vector<wxString> names;
    for (const PanelTab& tab : panel(index).tabBar().tabs().tabs) names.push_back(tab.name);
    return names;
  }

  // Right-clicks the strip's button at the position and answers the menu it brings with the
  // item labelled choice (none: the menu is dismissed); an item that is off cannot be chosen.
  // dialogSteps drive what the command opens. Returns the menu's items.
  std::vector<std::string> chooseFromMenu(int position, const char* choice,
                                          std::vector<KeyScript::Step> dialogSteps = {}) {
    std::vector<std::string> seen;
    TabStrip& strip = *panel().tabBar().tabStrip();
    MiniButton* button = strip.buttonAt(position);
    EXPECT_NE(button, nullptr) << position;
    if (!button) return seen;
    strip.scrollToButton(position);
    test::pumpEvents();
    test::PointerBack pointerBack;
    bool ran = false;
    PanelTabBar::setTabMenuRunner([&](wxWindow* window, wxMenu& menu) {
      EXPECT_EQ(window, &panel());
      seen = menuItems(menu);
      ran = true;
      if (!choice) return static_cast<int>(wxID_NONE);
      for (wxMenuItem* item : menu.GetMenuItems()) {
        if (!item->IsSeparator() && item->GetItemLabelText() == wxString::FromUTF8(choice))
          return item->IsEnabled() ? item->GetId() : static_cast<int>(wxID_NONE);
      }
      ADD_FAILURE() << "no item " << choice;
      return static_cast<int>(wxID_NONE);
    });
    std::optional<KeyScript> script;
    if (!dialogSteps.empty()) script.emplace(std::move(dialogSteps));
    wxUIActionSimulator sim;
    // Two clicks on one spot in quick succession are a double-click, which no button takes as
    // a click: every other click lands a little to the side.
    const wxRect rect = button->GetScreenRect();
    const wxPoint target(rect.GetLeft() + rect.GetWidth() * (clicks_++ % 2 ? 2 : 1) / 3,
                         rect.GetTop() + rect.GetHeight() / 2);
    sim.MouseMove(target);
    // The click must land on the button, not on whatever the pointer left behind. The strip
    // makes its buttons afresh whenever the tabs change: the X server must have shown the new
    // one before the click, which comes to it by another connection.
    EXPECT_TRUE(waitFor([&] {
      wxPoint at;
      GtkWidget* widget = button->GetHandle();
      return wxGetMousePosition() == target && wxFindWindowAtPointer(at) == button &&
             gtk_widget_get_mapped(widget) && gdk_window_is_viewable(gtk_widget_get_window(widget));
    }));
    gdk_display_sync(gdk_display_get_default());
    sim.MouseClick(wxMOUSE_BTN_RIGHT);
    EXPECT_TRUE(waitFor([&] { return ran; }));
    if (script) {
      EXPECT_TRUE(waitFor([&] { return script->done(); }));
    }
    // The command runs after the menu has answered.
    test::pumpEvents();
    return seen;
  }

  int clicks_ = 0;
  test::TempDir tmp;
  wxFrame* frame = nullptr;
  wxPanel* host = nullptr;
  std::unique_ptr<PanelManager> manager;
};

TEST_F(TabMenuTest, ItsItemsAndWhichAreOffDependOnThePosition) {
  const std::uint64_t filter = saveFilter("Docs");
  addTab(0, "one", dir());
  addTab(0, "two", "", filter);
  addTab(0, "three", dir("inner"));

  const std::vector<std::string> all{"Global Filters\u2026"};
  const auto forTab = [](bool deleteFilter, bool left, bool right) {
    const auto off = [](const char* label, bool on) {
      return std::string(label) + (on ? "" : " (off)");
    };
    return std::vector<std::string>{"Add to this Panel\u2026",
                                    "Add to all Panels\u2026",
                                    "-",
                                    "Local Filters\u2026",
                                    "Global Filters\u2026",
                                    "-",
                                    "Edit\u2026",
                                    "Rename\u2026",
                                    "Remove from Panel",
                                    off("Delete Filter\u2026", deleteFilter),
                                    "-",
                                    off("Move Left", left),
                                    off("Move Right", right)};
  };
  const std::pair<int, std::vector<std::string>> cases[] = {
      {-1, all},
      {3, all},
      {0, forTab(false, false, true)},
      {1, forTab(true, true, true)},
      {2, forTab(false, true, false)},
  };
  for (const auto& [position, expected] : cases) {
    wxMenu menu;
    panel().tabBar().buildTabMenu(&menu, position);
    EXPECT_EQ(menuItems(menu), expected) << position;
  }
}

TEST_F(TabMenuTest, ARightClickedMenuMovesTabsAndDismissingItDoesNothing) {
  addTab(0, "one", dir());
  addTab(0, "two", dir("inner"));
  addTab(0, "three", dir("other"));

  // "All" offers only the global filters.
  EXPECT_EQ(chooseFromMenu(-1, nullptr), std::vector<std::string>{"Global Filters\u2026"});

  chooseFromMenu(0, "Move Right");
  EXPECT_EQ(tabNames(), (std::vector<wxString>{"two", "one", "three"}));
  chooseFromMenu(1, "Move Right");
  EXPECT_EQ(tabNames(), (std::vector<wxString>{"two", "three", "one"}));
  // The last tab cannot move further right.
  const std::vector<std::string> items = chooseFromMenu(2, "Move Right");
  ASSERT_FALSE(items.empty());
  EXPECT_EQ(items.back(), "Move Right (off)");
  EXPECT_EQ(tabNames(), (std::vector<wxString>{"two", "three", "one"}));
  chooseFromMenu(2, "Move Left");
  EXPECT_EQ(tabNames(), (std::vector<wxString>{"two", "one", "three"}));
  chooseFromMenu(1, "Move Left");
  EXPECT_EQ(tabNames(), (std::vector<wxString>{"one", "two", "three"}));

  bool hookRan = false;
  PanelFilters::setFilterDialogHooks(
      {.filterList = [&](wxWindow*, const wxColour&, PanelManager*,
                         const std::vector<wxString>&) { hookRan = true; },
       .globalFilters = [&](wxWindow*, const std::vector<wxString>&) { hookRan = true; }});
  panel().tabBar().selectTab(1);
  ASSERT_TRUE(test::settled(panel()));
  const wxString shown = panel().modelPath();
  chooseFromMenu(1, nullptr);
  EXPECT_EQ(tabNames(), (std::vector<wxString>{"one", "two", "three"}));
  EXPECT_EQ(panel().tabBar().activeTabIndex(), 1);
  EXPECT_EQ(panel().modelPath(), shown);
  EXPECT_FALSE(hookRan);

  // "Remove from Panel" takes the tab away.
  chooseFromMenu(0, "Remove from Panel");
  EXPECT_EQ(tabNames(), (std::vector<wxString>{"two", "three"}));
}

TEST_F(TabMenuTest, TheFilterCommandsReachTheDialogsAboveThePanels) {
  test::TempDir typed;
  typed.writeFile("a.png");
  typed.writeFile("b.txt");
  ASSERT_TRUE(test::showDirectory(panel(1), wxString::FromUTF8(typed.path())));
  addTab(0, "one", dir());

  struct Call {
    wxWindow* parent = nullptr;
    wxColour colour;
    PanelManager* manager = nullptr;
    std::vector<wxString> types;
    int count = 0;
  };
  Call list;
  Call global;
  PanelFilters::setFilterDialogHooks(
      {.filterList =
           [&](wxWindow* parent, const wxColour& colour, PanelManager* owner,
               const std::vector<wxString>& types) {
             list = {parent, colour, owner, types, list.count + 1};
           },
       .globalFilters =
           [&](wxWindow* parent, const std::vector<wxString>& types) {
             global = {parent, wxColour(), nullptr, types, global.count + 1};
           }});

  // "All" offers only the global filters.
  chooseFromMenu(-1, "Global Filters\u2026");
  EXPECT_EQ(global.count, 1);
  EXPECT_EQ(global.parent, frame);
  // The types are those of every panel of the layout.
  EXPECT_EQ(global.types, (std::vector<wxString>{"png", "txt"}));

  chooseFromMenu(0, "Local Filters\u2026");
  EXPECT_EQ(list.count, 1);
  EXPECT_EQ(list.parent, frame);
  EXPECT_EQ(list.colour, panel().identityColour());
  EXPECT_EQ(list.manager, manager.get());
  EXPECT_EQ(list.types, (std::vector<wxString>{"png", "txt"}));
}

// "Rename…" asks for the name with the tab's own as the proposal; a typed name is taken and
// shown on the strip, while Esc, a blank name or the same name leave the tab as it was.
TEST_F(TabMenuTest, RenameAsksForTheNameAndOnlyANewOneIsTaken) {
  addTab(0, "one", dir());
  addTab(0, "two", dir("inner"));
  struct Case {
    const char* typed;  // null: Esc
    const char* expected;
  };
  const Case cases[] = {
      {"  Sources & docs ", "Sources & docs"},
      {nullptr, "Sources & docs"},
      {"   ", "Sources & docs"},
      {"Sources & docs", "Sources & docs"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed ? c.typed : "Esc");
    const std::uint64_t id = panel().tabBar().tabs()[1].id;
    const wxString before = panel().tabBar().tabs()[1].name;
    wxString proposed;
    wxString caption;
    chooseFromMenu(1, "Rename\u2026",
                   {{[] { return test::pointedModal<wxTextEntryDialog>() != nullptr; },
                     [&] {
                       auto& prompt = *test::pointedModal<wxTextEntryDialog>();
                       proposed = prompt.GetValue();
                       caption = prompt.GetTitle();
                       if (!c.typed) {
                         test::pressKey(WXK_ESCAPE);
                         return;
                       }
                       wxTextCtrl* field = nullptr;
                       for (wxWindow* child : prompt.GetChildren()) {
                         if (auto* text = dynamic_cast<wxTextCtrl*>(child)) field = text;
                       }
                       ASSERT_NE(field, nullptr);
                       field->SelectAll();
                       test::typeText(c.typed);
                       ASSERT_TRUE(waitFor([&] { return field->GetValue() == c.typed; }))
                           << field->GetValue();
                       test::pressKey(WXK_RETURN);
                     }}});
    ASSERT_TRUE(waitFor([] { return test::focusedModal<wxTextEntryDialog>() == nullptr; }));
    EXPECT_EQ(caption, "Rename Tab");
    EXPECT_EQ(proposed, before);
    EXPECT_EQ(tabNames(), (std::vector<wxString>{"one", wxString::FromUTF8(c.expected)}));
    EXPECT_EQ(panel().tabBar().tabs()[1].id, id) << "a renamed tab stays the same tab";
    EXPECT_EQ(panel().tabBar().tabs()[1].directory, dir("inner"));
    EXPECT_EQ(panel().tabBar().tabStrip()->buttonAt(1)->label(), wxString::FromUTF8(c.expected));
  }
}

TEST_F(TabMenuTest, DeleteFilterAsksAndOnlyDeleteTakesTheFilterOffEveryPanel) {
  struct Case {
    const char* what;
    bool onBothPanels;
    std::function<void(ConfirmDialog&)> answer;
    const char* question;
    bool deleted;
  };
  const Case cases[] = {
      {"Esc keeps it", true, [](ConfirmDialog&) { test::pressKey(WXK_ESCAPE); },
       "Delete the filter \"Logs\"? It is on 2 panels, and will be taken off them.", false},
      {"Enter answers Cancel", false, [](ConfirmDialog&) { test::pressKey(WXK_RETURN); },
       "Delete the filter \"Logs\"? It is on 1 panel, and will be taken off it.", false},
      {"Delete deletes", true,
       [](ConfirmDialog& dialog) { test::clickOnly(dialog.buttonList().at(0)); },
       "Delete the filter \"Logs\"? It is on 2 panels, and will be taken off them.", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::uint64_t other = saveFilter("Other");
    const std::uint64_t logs = saveFilter("Logs");
    panel(0).tabBar().tabs().replaceAll({});
    panel(1).tabBar().tabs().replaceAll({});
    addTab(0, "logs", "", logs);
    if (c.onBothPanels) addTab(1, "inner", dir("inner"), logs);
    addTab(1, "other", "", other);

    wxString question;
    std::vector<wxString> buttons;
    chooseFromMenu(0, "Delete Filter\u2026",
                   {{[] { return test::focusedModal<ConfirmDialog>() != nullptr; },
                     [&] {
                       ConfirmDialog& dialog = *test::focusedModal<ConfirmDialog>();
                       question = test::labelText(&dialog);
                       // The message may be wrapped to the dialog's width.
                       question.Replace("\n", " ");
                       for (wxButton* b : dialog.buttonList()) buttons.push_back(b->GetLabel());
                       c.answer(dialog);
                     }}});
    ASSERT_TRUE(waitFor([] { return test::focusedModal<ConfirmDialog>() == nullptr; }));
    EXPECT_EQ(question, c.question);
    EXPECT_EQ(buttons, (std::vector<wxString>{"Delete", "Cancel"}));

    const SavedFilterStore& store = SavedFilterStore::instance();
    EXPECT_EQ(store.find(static_cast<std::int64_t>(logs)) == nullptr, c.deleted);
    EXPECT_NE(store.find(static_cast<std::int64_t>(other)), nullptr);
    if (c.deleted) {
      // A tab that was only the filter goes; one with a folder keeps the folder.
      EXPECT_EQ(tabNames(0), std::vector<wxString>{});
      ASSERT_EQ(tabNames(1), (std::vector<wxString>{"inner", "other"}));
      EXPECT_EQ(panel(1).tabBar().tabs()[0].filterId, 0u);
      EXPECT_EQ(panel(1).tabBar().tabs()[1].filterId, other);
    } else {
      EXPECT_EQ(panel(0).tabBar().tabs()[0].filterId, logs);
    }
  }
}

}  // namespace
}  // namespace tsl
