// The panel area brought back from snapshots at start-up: the slots' panels hold theirs, the
// layout's panels take the ones of "panels", only the shown panels list anything, and a hidden
// slot is written back as it was read until a layout shows it.
#include "panel/panel_manager.h"

#include "support/gui_test.h"
#include "support/panel_frame.h"
#include "support/panel_wait.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/utils.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tsl {
namespace {

class PanelAreaSnapshotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"l", "tr", "br", "r", "bl", "x"}) tmp.makeDir(name);
    test::showManagerFrame("Tessaline", wxSize(1400, 900), frame, host, manager);
  }

  void TearDown() override {
    manager.reset();
    frame->Destroy();
    test::pumpEvents();
  }

  wxString dir(const char* name) const { return wxString::FromUTF8(tmp / name); }

  Panel::Snapshot at(const char* name, Presentation presentation = Presentation::List) const {
    Panel::Snapshot shot;
    shot.path = dir(name);
    shot.presentation = presentation;
    shot.tabs = {{0, wxString::FromUTF8(name), dir(name), 0}};
    shot.activeTab = 0;
    return shot;
  }

  bool layoutSettled() {
    for (int i = 0; i < manager->panelCount(); ++i) {
      if (!test::settled(*manager->panelAt(i))) return false;
    }
    return true;
  }

  std::vector<wxString> shownPaths() const {
    std::vector<wxString> paths;
    for (int i = 0; i < manager->panelCount(); ++i)
      paths.push_back(manager->panelAt(i)->modelPath());
    return paths;
  }

  test::TempDir tmp;
  wxFrame* frame = nullptr;
  wxPanel* host = nullptr;
  std::unique_ptr<PanelManager> manager;
};

// Saved in "3LW" with the tall right panel hidden: the three shown panels and the four slot
// panels are written; the hidden one lists nothing until "2LR" shows it.
TEST_F(PanelAreaSnapshotTest, AHiddenSlotWaitsWithItsSnapshotUntilALayoutShowsIt) {
  manager->restoreSlots(
      {{"tall-r", at("r", Presentation::Icons)}, {"quad-tr", at("x")}, {"no-such-slot", at("x")}});
  manager->restoreSession(kLayoutThreeLeftWide, 2, {at("l"), at("tr"), at("br")}, {0.4, 0.6});
  manager->loadPanels();
  ASSERT_TRUE(layoutSettled());
  EXPECT_EQ(shownPaths(), (std::vector<wxString>{dir("l"), dir("tr"), dir("br")}));
  EXPECT_EQ(manager->activeIndex(), 2);
  EXPECT_EQ(manager->panelAt(1)->tabBar().activeTabIndex(), 0);

  Panel* hidden = manager->slotPanel(kSlotTallRight);
  ASSERT_NE(hidden, nullptr);
  EXPECT_TRUE(hidden->isDormant());
  EXPECT_TRUE(hidden->holdsSnapshot());
  EXPECT_TRUE(hidden->modelPath().empty());
  EXPECT_FALSE(hidden->isLoading());

  EXPECT_EQ(manager->snapshots().size(), 3u);
  const std::map<std::string, Panel::Snapshot> bySlot = manager->snapshotsBySlot();
  std::vector<std::string> keys;
  for (const auto& [key, shot] : bySlot) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"quad-br", "quad-tr", "tall-l", "tall-r"}));
  EXPECT_TRUE(sameSnapshot(bySlot.at("tall-r"), at("r", Presentation::Icons)));
  EXPECT_TRUE(sameSnapshot(bySlot.at("quad-tr"), at("tr")));

  ASSERT_TRUE(manager->setLayout(kLayoutTwoLeftRight));
  ASSERT_TRUE(layoutSettled());
  EXPECT_EQ(shownPaths(), (std::vector<wxString>{dir("l"), dir("r")}));
  EXPECT_FALSE(hidden->holdsSnapshot());
  EXPECT_EQ(hidden->presentation(), Presentation::Icons);
  EXPECT_EQ(hidden->tabBar().activeTabIndex(), 0);
}

// "4Q" with only two snapshots in "panels": the first two quadrants take them, the third keeps
// its slot's, the fourth shows what a new panel shows. A second loadPanels changes nothing.
TEST_F(PanelAreaSnapshotTest, PlacesBeyondTheSavedPanelsKeepTheirSlotsSnapshots) {
  manager->restoreSlots({{"quad-tl", at("x")}, {"quad-bl", at("bl")}});
  manager->restoreSession(kLayoutFourQuadrants, 9, {at("l"), at("tr")}, {});
  manager->loadPanels();
  ASSERT_TRUE(layoutSettled());
  EXPECT_EQ(shownPaths(), (std::vector<wxString>{dir("l"), dir("tr"), dir("bl"), wxGetHomeDir()}));
  EXPECT_EQ(manager->activeIndex(), 0);

  ASSERT_TRUE(test::showDirectory(*manager->panelAt(3), dir("x")));
  manager->loadPanels();
  ASSERT_TRUE(layoutSettled());
  EXPECT_EQ(manager->panelAt(3)->modelPath(), dir("x"));
}

// What the whole area gives is what it takes back: captured from one manager across two
// layouts and restored into a fresh one, every slot answers the same.
TEST_F(PanelAreaSnapshotTest, TheAreaRoundTripsAcrossLayoutsAndHiddenSlots) {
  manager->loadPanels();
  ASSERT_TRUE(manager->setLayout(kLayoutFourQuadrants));
  ASSERT_TRUE(layoutSettled());
  const char* places[] = {"l", "tr", "bl", "br"};
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(test::showDirectory(*manager->panelAt(i), dir(places[i])));
  }
  ASSERT_TRUE(manager->panelAt(2)->setPresentation(Presentation::Tree));
  manager->panelAt(1)->tabBar().tabs().add({0, "X", dir("x"), 0});
  ASSERT_TRUE(manager->setLayout(kLayoutThreeTopWide));
  ASSERT_TRUE(layoutSettled());
  ASSERT_TRUE(test::showDirectory(*manager->panelAt(0), dir("r")));
  const std::vector<Panel::Snapshot> shown = manager->snapshots();
  const std::map<std::string, Panel::Snapshot> bySlot = manager->snapshotsBySlot();
  EXPECT_EQ(bySlot.size(), 7u);  // 2LR's two, 4Q's four, and the wide top

  manager.reset();
  frame->Destroy();
  test::pumpEvents();
  test::showManagerFrame("Tessaline", wxSize(1400, 900), frame, host, manager);
  manager->restoreSlots(bySlot);
  manager->restoreSession(kLayoutThreeTopWide, 1, shown, {});
  manager->loadPanels();
  ASSERT_TRUE(layoutSettled());
  const std::map<std::string, Panel::Snapshot> again = manager->snapshotsBySlot();
  ASSERT_EQ(again.size(), bySlot.size());
  for (const auto& [key, shot] : bySlot) {
    SCOPED_TRACE(key);
    EXPECT_TRUE(sameSnapshot(again.at(key), shot)) << again.at(key).path;
  }
}

}  // namespace
}  // namespace tsl
