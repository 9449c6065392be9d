// The panel area's own navigation: a path a content view offers shown in a listing, a tab
// added to every slot, and what the filter and tab dialogs ask about all panels.
#include "panel/panel_manager.h"

#include "core/history_list.h"
#include "support/gui_test.h"
#include "support/panel_frame.h"
#include "support/panel_wait.h"
#include "support/recording_content_view.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/utils.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

namespace tsl {
namespace {

class PanelAreaNavigationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(tmp / "a/b");
    std::ofstream(tmp / "a/f.txt") << "f";
    std::ofstream(tmp / "x.txt") << "x";
    std::ofstream(tmp / "y.png") << "y";
    std::filesystem::create_directories(tmp / "other");
    std::ofstream(tmp / "other/y.png") << "y";
    std::ofstream(tmp / "other/z.md") << "z";
    test::showManagerFrame("navigation", wxSize(1200, 700), frame, host, manager);
    manager->loadPanels();
    left = manager->panelAt(0);
    right = manager->panelAt(1);
    ASSERT_TRUE(test::showDirectory(*left, base()));
    ASSERT_TRUE(test::showDirectory(*right, base("other")));
  }

  void TearDown() override {
    manager.reset();
    frame->Destroy();
    test::pumpEvents();
  }

  wxString base(const std::string& relative = {}) const {
    return wxString::FromUTF8(relative.empty() ? tmp.path() : tmp / relative);
  }

  bool shows(Panel* panel, const wxString& directory, const wxString& name) {
    return test::waitFor([&] {
      if (panel->isLoading() || panel->modelPath() != directory) return false;
      return name.empty() || panel->listingView()->cursorEntry().name == name;
    });
  }

  test::TempDir tmp;
  wxFrame* frame = nullptr;
  wxPanel* host = nullptr;
  std::unique_ptr<PanelManager> manager;
  Panel* left = nullptr;
  Panel* right = nullptr;
};

TEST_F(PanelAreaNavigationTest, AnOfferedPathShowsItsFolderWithTheCursorOnItOrGoesInside) {
  wxSetEnv("TSL_NAV_BASE", base());
  const struct {
    wxString path;
    bool into;
    wxString directory;
    wxString name;
  } cases[] = {
      {base("a/f.txt"), false, base("a"), "f.txt"},
      // A folder spelled with a trailing "/" is shown in its parent, the cursor on it.
      {base("a") + "/", false, base(), "a"},
      {"/", false, "/", ""},
      {base("a") + "/../a/b", true, base("a/b"), ""},
      {"%TSL_NAV_BASE%/a", true, base("a"), ""},
      {"~", true, wxGetHomeDir(), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.utf8_string());
    ASSERT_TRUE(test::showDirectory(*left, base("other")));
    EXPECT_TRUE(manager->showPathInPanel(left, c.path, c.into));
    EXPECT_TRUE(shows(left, c.directory, c.name));
    // The place left is in the directory history, for Back to return to.
    EXPECT_EQ(HistoryList::get(HistoryKind::Directories).current(), c.directory);
    const auto& entries = HistoryList::get(HistoryKind::Directories).entries();
    EXPECT_NE(std::find(entries.begin(), entries.end(), base("other")), entries.end());
  }
  wxUnsetEnv("TSL_NAV_BASE");
}

TEST_F(PanelAreaNavigationTest, AnOfferedPathIsRefusedWhenRelativeOrThePanelCannotShowIt) {
  test::RecordingContentViews views;
  views.attachTo(*manager);
  EXPECT_FALSE(manager->showPathInPanel(left, "a/f.txt", false));
  EXPECT_FALSE(manager->showPathInPanel(left, "", true));
  EXPECT_FALSE(manager->showPathInPanel(nullptr, base("a"), true));
  // A panel of a slot the layout does not show.
  Panel* hidden = manager->panelForSlot(kSlotTopLeft);
  ASSERT_FALSE(hidden->IsShownOnScreen());
  EXPECT_FALSE(manager->showPathInPanel(hidden, base("a"), true));
  EXPECT_FALSE(hidden->isLoading());
  // A content panel.
  ASSERT_TRUE(manager->setPanelPresentation(1, Presentation::View));
  EXPECT_FALSE(manager->showPathInPanel(right, base("a"), true));
  test::pumpEvents();
  EXPECT_EQ(left->modelPath(), base());
  EXPECT_EQ(right->modelPath(), base("other"));
}

// What a content view asks to open appears in the listing beside it.
TEST_F(PanelAreaNavigationTest, AContentPanelShowsItsPathsInThePanelBeside) {
  test::RecordingContentViews views;
  views.attachTo(*manager);
  ASSERT_TRUE(manager->setPanelPresentation(1, Presentation::View));
  ASSERT_TRUE(right->hooks().showPathBeside);
  EXPECT_TRUE(right->hooks().showPathBeside(*right, base("a/f.txt"), false));
  EXPECT_TRUE(shows(left, base("a"), "f.txt"));
  EXPECT_TRUE(right->hooks().showPathBeside(*right, base("a/b"), true));
  EXPECT_TRUE(shows(left, base("a/b"), ""));
}

TEST_F(PanelAreaNavigationTest, ATabForEveryPanelMakesTheMissingSlotsAndIsAddedOnce) {
  for (int slot = 0; slot < kSlotCount; ++slot) {
    if (!layoutHasSlot(manager->layout(), slot)) {
      ASSERT_EQ(manager->slotPanel(slot), nullptr);
    }
  }
  PanelTab tab;
  tab.name = "Work";
  tab.directory = base("a");
  manager->addTabToAllSlots(tab);
  manager->addTabToAllSlots(tab);
  for (int slot = 0; slot < kSlotCount; ++slot) {
    SCOPED_TRACE(slot);
    Panel* panel = manager->slotPanel(slot);
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(panel->tabBar().tabs().size(), 1u);
    EXPECT_EQ(panel->tabBar().tabs()[0].name, "Work");
    EXPECT_NE(panel->tabBar().tabs()[0].id, 0u);
    EXPECT_EQ(panel->IsShown(), layoutHasSlot(manager->layout(), slot));
  }
  // The new panels stay dormant: nothing listed for slots the layout does not show.
  EXPECT_TRUE(manager->slotPanel(kSlotTopLeft)->isDormant());
}

TEST_F(PanelAreaNavigationTest, TheDialogsQueriesSpanEveryPanel) {
  // The extensions of the shown panels in layout order, each once.
  EXPECT_EQ(manager->typesPresent(), (std::vector<wxString>{"txt", "png", "md"}));

  constexpr std::uint64_t kFilter = 7;
  auto addTab = [](Panel* panel, const char* name, const wxString& directory,
                   std::uint64_t filter) {
    PanelTab tab;
    tab.name = name;
    tab.directory = directory;
    tab.filterId = filter;
    panel->tabBar().tabs().add(tab);
  };
  // A slot the layout hides counts as much as a shown one.
  addTab(manager->panelForSlot(kSlotTopLeft), "Hidden", wxString(), kFilter);
  addTab(right, "Folder", base("a"), kFilter);
  addTab(right, "Only filter", wxString(), kFilter);
  addTab(right, "Plain", base("a"), 0);
  addTab(left, "Other filter", wxString(), 8);

  EXPECT_EQ(manager->slotsUsingFilter(kFilter), (std::vector<int>{kSlotTopLeft, right->slot()}));
  EXPECT_TRUE(manager->slotsUsingFilter(0).empty());
  EXPECT_EQ(manager->tabNamesUsingFilter(right->slot(), kFilter),
            (std::vector<wxString>{"Folder", "Only filter"}));
  EXPECT_TRUE(manager->tabNamesUsingFilter(kSlotBottomRight, kFilter).empty());

  // The filter goes: a tab with a folder keeps it, a tab that was only the filter goes.
  manager->dropFilterFromTabs(kFilter);
  EXPECT_TRUE(manager->slotsUsingFilter(kFilter).empty());
  ASSERT_EQ(right->tabBar().tabs().size(), 2u);
  EXPECT_EQ(right->tabBar().tabs()[0].name, "Folder");
  EXPECT_EQ(right->tabBar().tabs()[0].filterId, 0u);
  EXPECT_EQ(right->tabBar().tabs()[1].name, "Plain");
  EXPECT_EQ(manager->panelForSlot(kSlotTopLeft)->tabBar().tabs().size(), 0u);
  EXPECT_EQ(manager->slotsUsingFilter(8), (std::vector<int>{left->slot()}));
}

}  // namespace
}  // namespace tsl
