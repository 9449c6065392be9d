// The tabs of a panel alone in a frame, chosen by real clicks on the strip's buttons.
#include "panel/panel.h"
#include "panel/tab_strip.h"

#include "support/gui_test.h"
#include "support/modal_dialog.h"
#include "support/panel_frame.h"
#include "support/panel_wait.h"
#include "support/ui_actions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tsl {
namespace {

using test::clickOn;
using test::showDirectory;
using test::waitFor;

// Each test starts with the panel on the temp root, beside three folders to go to, so a check that
// the panel still shows `dir()` means a choice moved nothing. The strip and its buttons are asked
// for again through `strip()` at each use, with -1 as the position of "All".
class PanelTabsTest : public test::PanelFrameTest {
 protected:
  void SetUp() override {
    tmp.makeDir("alpha/inner");
    tmp.makeDir("beta");
    tmp.makeDir("gamma");
    PanelFrameTest::SetUp();
    ASSERT_TRUE(showDirectory(*panel, dir()));
  }

  void TearDown() override {
    // The runner is static, so one set by a test would carry over into the next with its
    // references to that test's locals. It is cleared here whether or not the test set one.
    PanelTabBar::setTabDialogRunner({});
    PanelFrameTest::TearDown();
  }

  // Filter 0 means no filter and an empty directory means a tab that leads nowhere. The other
  // filter ids are bare numbers with no saved filter made for them, since these tests follow the
  // id and not the rows it hides.
  PanelTab tab(const std::string& name, const wxString& directory, std::uint64_t filter = 0) {
    return PanelTab{.id = 0, .name = name, .directory = directory, .filterId = filter};
  }

  TabStrip& strip() { return *panel->tabBar().tabStrip(); }

  // Clicks a strip button and waits until the panel has taken the choice and shown where it
  // leads. The panel's own callback runs; the test only counts that it ran.
  void clickTab(int index) {
    MiniButton* button = strip().buttonAt(index);
    ASSERT_NE(button, nullptr) << index;
    // The click is a real one at a screen position, so the button has to be scrolled into view,
    // and the events pumped, before the mouse goes there.
    strip().scrollToButton(index);
    test::pumpEvents();
    int chosen = 0;
    // The wrapper holds its own copy of the panel's callback, because calling `onSelect` from
    // inside would call the wrapper again. It counts after that callback returns, so the wait
    // below cannot end before the panel has taken the choice.
    auto select = strip().onSelect;
    strip().onSelect = [&, select](int at, int modifiers) {
      select(at, modifiers);
      ++chosen;
    };
    clickOn(button);
    ASSERT_TRUE(waitFor([&] { return chosen == 1; })) << index;
    strip().onSelect = select;
    ASSERT_TRUE(test::settled(*panel));
  }

  // Starting at -1 takes in "All" even when there are no tabs: the loop then runs once and the
  // result is "All" and "+".
  std::vector<wxString> labels() {
    std::vector<wxString> shown;
    for (int i = -1; i < strip().tabCount(); ++i) shown.push_back(strip().buttonAt(i)->label());
    shown.push_back(strip().addButton()->label());
    return shown;
  }
};

TEST_F(PanelTabsTest, TheStripShowsAllTheTabsAndPlusAndHighlightsTheActivePosition) {
  EXPECT_EQ(labels(), (std::vector<wxString>{"All", "+"}));
  EXPECT_TRUE(strip().buttonAt(-1)->isSelected());

  // Adding to the tab list is enough to change the strip; nothing here asks for a refresh before
  // the labels are read.
  panel->tabBar().tabs().add(tab("alpha", dir("alpha")));
  panel->tabBar().tabs().add(tab("flt", "", 5));
  EXPECT_EQ(labels(), (std::vector<wxString>{"All", "alpha", "flt", "+"}));
  // The folder mark and the funnel widen a button.
  EXPECT_GT(strip().buttonAt(0)->GetBestSize().GetWidth(),
            MiniButton(&strip(), "alpha").GetBestSize().GetWidth());

  // Positions outside the tabs are pulled to the nearest end: with two tabs, 7 selects the last
  // button, at 1, and -2 selects "All".
  strip().setTabs(panel->tabBar().tabs().tabs, 7);
  EXPECT_TRUE(strip().buttonAt(1)->isSelected());
  strip().setTabs(panel->tabBar().tabs().tabs, -2);
  EXPECT_TRUE(strip().buttonAt(-1)->isSelected());
  EXPECT_FALSE(strip().buttonAt(1)->isSelected());
}

TEST_F(PanelTabsTest, ClickingATabGoesToItsFolderAndBringsItsFilterAndAllDropsIt) {
  panel->tabBar().tabs().add(tab("alpha", dir("alpha"), 9));
  panel->tabBar().tabs().add(tab("beta", dir("beta")));

  clickTab(0);
  EXPECT_EQ(panel->modelPath(), dir("alpha"));
  EXPECT_EQ(panel->tabBar().activeTabIndex(), 0);
  EXPECT_EQ(panel->tabBar().tabFilterId(), 9u);
  EXPECT_TRUE(strip().buttonAt(0)->isSelected());

  clickTab(1);
  EXPECT_EQ(panel->modelPath(), dir("beta"));
  EXPECT_EQ(panel->tabBar().activeTabIndex(), 1);
  EXPECT_EQ(panel->tabBar().tabFilterId(), 0u);

  // Going back to the first tab puts filter 9 in force again, so the click on "All" has a filter
  // to drop and a folder to leave alone.
  clickTab(0);
  clickTab(-1);
  // "All" stays where it is and takes the filter away.
  EXPECT_EQ(panel->modelPath(), dir("alpha"));
  EXPECT_EQ(panel->tabBar().activeTabIndex(), -1);
  EXPECT_EQ(panel->tabBar().tabFilterId(), 0u);
  EXPECT_TRUE(strip().buttonAt(-1)->isSelected());
}

TEST_F(PanelTabsTest, TheActiveTabFollowsTheFolderShown) {
  panel->tabBar().tabs().add(tab("alpha", dir("alpha")));
  panel->tabBar().tabs().add(tab("gamma", dir("gamma"), 4));

  // Entering a folder that only a folder tab names chooses that tab, however it is spelled.
  ASSERT_TRUE(showDirectory(*panel, dir("alpha") + "/"));
  EXPECT_EQ(panel->tabBar().activeTabIndex(), 0);
  EXPECT_TRUE(strip().buttonAt(0)->isSelected());

  // Leaving it falls back to "All".
  ASSERT_TRUE(showDirectory(*panel, dir("alpha/inner")));
  EXPECT_EQ(panel->tabBar().activeTabIndex(), -1);
  EXPECT_TRUE(strip().buttonAt(-1)->isSelected());

  // A tab with a filter is chosen only by hand.
  ASSERT_TRUE(showDirectory(*panel, dir("gamma")));
  EXPECT_EQ(panel->tabBar().activeTabIndex(), -1);

  // The panel already shows gamma, so this click changes only the active position and the filter.
  // Leaving the folder afterwards has to drop both.
  clickTab(1);
  EXPECT_EQ(panel->tabBar().tabFilterId(), 4u);
  ASSERT_TRUE(showDirectory(*panel, dir("beta")));
  EXPECT_EQ(panel->tabBar().activeTabIndex(), -1);
  EXPECT_EQ(panel->tabBar().tabFilterId(), 0u);
}

TEST_F(PanelTabsTest, AMissingFolderLeavesAllActiveAndSaysSo) {
  const std::string gone = tmp.makeDir("gone");
  panel->tabBar().tabs().add(tab("gone", wxString::FromUTF8(gone), 3));
  // The folder goes only after the tab names it, so the click finds it missing. The choice is
  // refused whole: filter 3 is not taken either, the panel stays where it was, and the tab is
  // kept.
  test::removeTree(gone);

  clickTab(0);
  EXPECT_EQ(panel->tabBar().activeTabIndex(), -1);
  EXPECT_EQ(panel->tabBar().tabFilterId(), 0u);
  EXPECT_EQ(panel->modelPath(), dir());
  EXPECT_EQ(panel->chrome().noticeText(), wxString::FromUTF8(gone) + " is not there any more");
  EXPECT_EQ(panel->tabBar().tabs().size(), 1u);
}

TEST_F(PanelTabsTest, MovingKeepsTheActiveTabAndRemovingItFallsBackToAll) {
  panel->tabBar().tabs().add(tab("alpha", dir("alpha")));
  panel->tabBar().tabs().add(tab("beta", dir("beta")));
  panel->tabBar().tabs().add(tab("flt", "", 6));
  clickTab(2);
  ASSERT_EQ(panel->tabBar().tabFilterId(), 6u);

  // The second argument is a step, not a target: alpha, beta, flt becomes alpha, flt, beta, and
  // the active position goes from 2 to 1 along with its tab.
  panel->tabBar().moveTab(2, -1);
  EXPECT_EQ(panel->tabBar().activeTabIndex(), 1);
  EXPECT_TRUE(strip().buttonAt(1)->isSelected());
  EXPECT_EQ(strip().buttonAt(1)->label(), "flt");

  panel->tabBar().removeTab(1);
  EXPECT_EQ(panel->tabBar().activeTabIndex(), -1);
  EXPECT_EQ(panel->tabBar().tabFilterId(), 0u);
  EXPECT_TRUE(strip().buttonAt(-1)->isSelected());
}

TEST_F(PanelTabsTest, CyclingStepsThroughTheTabsAndAll) {
  // With no tabs, "All" is the only stop, so a step ends where it began.
  panel->tabBar().cycleTab(1);
  EXPECT_EQ(panel->tabBar().activeTabIndex(), -1);

  panel->tabBar().tabs().add(tab("f1", "", 1));
  panel->tabBar().tabs().add(tab("f2", "", 2));
  std::vector<int> seen;
  // "All" is one stop in the ring. From -1, three steps forward give 0, 1 and -1 again; a step
  // back from "All" wraps to the last tab, 1, and another gives 0.
  for (int step : {1, 1, 1, -1, -1}) {
    panel->tabBar().cycleTab(step);
    seen.push_back(panel->tabBar().activeTabIndex());
  }
  EXPECT_EQ(seen, (std::vector<int>{0, 1, -1, 1, 0}));
}

TEST_F(PanelTabsTest, PlusProposesTheShownFolderAndChoosesTheNewTab) {
  std::vector<wxString> asked;
  wxColour colour;
  std::vector<wxString> types;
  // Stands in for the modal dialog, which would otherwise wait for a user. Returning true accepts
  // the proposed tab unchanged, so the tab added is the proposal itself.
  PanelTabBar::setTabDialogRunner([&](wxWindow*, const wxColour& c, const wxString& title,
                                      PanelTab& tab, const wxString& base,
                                      const std::vector<wxString>& present) {
    asked.push_back(title + "|" + tab.name + "|" + tab.directory + "|" + base);
    colour = c;
    types = present;
    return true;
  });
  // Written before beta is listed, so that the listing has a type to offer. The upper-case
  // extension is expected back as "ogg".
  tmp.writeFile("beta/Song.OGG");
  ASSERT_TRUE(showDirectory(*panel, dir("beta")));
  clickOn(strip().addButton());
  ASSERT_TRUE(waitFor([&] { return panel->tabBar().tabs().size() == 1; }));
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], "Add Tab|beta|" + dir("beta") + "|" + dir("beta"));
  // A panel without a manager offers the filter editor the types of its own listing.
  EXPECT_EQ(colour, panel->identityColour());
  EXPECT_EQ(types, std::vector<wxString>{"ogg"});
  EXPECT_EQ(panel->tabBar().activeTabIndex(), 0);
  EXPECT_EQ(labels(), (std::vector<wxString>{"All", "beta", "+"}));
}

TEST_F(PanelTabsTest, PressingAButtonAndReleasingOutsideDoesNotClick) {
  panel->tabBar().tabs().add(tab("alpha", dir("alpha")));
  MiniButton* button = strip().buttonAt(0);
  wxUIActionSimulator sim;
  sim.MouseMove(button->GetScreenRect().GetPosition() + button->GetSize() / 2);
  test::pumpEvents();
  sim.MouseDown();
  // The press must have reached the button before the pointer leaves it, or the release outside
  // would test nothing.
  ASSERT_TRUE(waitFor([&] { return button->isPressed(); }));
  sim.MouseMove(frame->GetScreenRect().GetPosition() + wxPoint(5, 60));
  test::pumpEvents();
  sim.MouseUp();
  test::pumpEvents();
  ASSERT_TRUE(waitFor([&] { return !button->isPressed(); }));
  // One more round of events lets a late click arrive before the checks that nothing was chosen.
  test::pumpEvents();
  EXPECT_EQ(panel->tabBar().activeTabIndex(), -1);
  EXPECT_EQ(panel->modelPath(), dir());
}

TEST_F(PanelTabsTest, AQuickSecondClickCountsAsASecondClick) {
  panel->tabBar().tabs().add(tab("alpha", dir("alpha")));
  panel->tabBar().tabs().add(tab("beta", dir("beta")));
  test::pumpEvents();
  int chosen = 0;
  auto select = strip().onSelect;
  strip().onSelect = [&, select](int at, int modifiers) {
    select(at, modifiers);
    ++chosen;
  };
  MiniButton* button = strip().buttonAt(1);
  wxUIActionSimulator sim;
  sim.MouseMove(button->GetScreenRect().GetPosition() + button->GetSize() / 2);
  test::pumpEvents();
  // The second press of a double click reaches wxWidgets as a double-click event rather than
  // another button-down. A button that handled only button-down would stop at one choice, and the
  // wait for two would fail.
  sim.MouseDblClick();
  EXPECT_TRUE(waitFor([&] { return chosen == 2; })) << chosen;
  strip().onSelect = select;
  ASSERT_TRUE(test::settled(*panel));
}

TEST_F(PanelTabsTest, TheStripScrollsToShowATabCutOffOnEitherSide) {
  for (int i = 0; i < 30; ++i)
    panel->tabBar().tabs().add(tab("filter tab " + std::to_string(i), "", 1));
  test::pumpEvents();
  const int width = strip().GetClientSize().GetWidth();
  ASSERT_GT(width, 0);
  // The strip may stop up to one scroll unit past the exact place, so the checks below allow a
  // range. With a width of 600, a unit of 12 and a margin of 3, the last button's right edge may
  // lie from 586 to 597: fully shown, but scrolled no further than needed.
  const int unit = strip().FromDIP(12);
  const int margin = strip().FromDIP(3);

  strip().scrollToButton(29);
  test::pumpEvents();
  MiniButton* last = strip().buttonAt(29);
  const int right = last->GetPosition().x + last->GetSize().GetWidth();
  EXPECT_GT(strip().GetViewStart().x, 0);
  EXPECT_LE(right + margin, width);
  EXPECT_GT(right + margin + unit, width);

  // Tab 2 is now cut off on the left, so the strip scrolls back until its left edge is inside,
  // less than one unit from the border. Child positions count from the visible area, so a negative
  // x would mean it is still cut off.
  strip().scrollToButton(2);
  test::pumpEvents();
  EXPECT_GE(strip().buttonAt(2)->GetPosition().x, 0);
  EXPECT_LT(strip().buttonAt(2)->GetPosition().x, unit);
}

}  // namespace
}  // namespace tsl
