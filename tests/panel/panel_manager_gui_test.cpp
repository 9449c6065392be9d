// The panel area with real panels: layouts by slot, the busy refusal, the sash memory of each
// layout, the active panel and the panels beside it.
#include "panel/panel_manager.h"

#include "core/preferences.h"
#include "jobs/job_framework.h"
#include "support/gui_test.h"
#include "support/panel_wait.h"
#include "support/temp_dir.h"
#include "ui/colours.h"
#include "ui/function_bar_panels.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/splitter.h>

#include <cstdlib>
#include <string>

namespace tsl {
namespace {

using test::waitFor;

// An operation that runs until the panel lets it go.
class HeldOperation : public RunningJob {
 public:
  void cancel() override {}
  void abandon() override {}
  void setPaused(bool) override {}
  // Reports finished from the start, so PanelJobs may delete it at a sweep once jobs().finish()
  // has parked it. The busy state does not depend on this: makeBusy expects isBusy() to be true
  // while this already returns true.
  bool finished() const override { return true; }
};

// The panel stays busy until the test calls jobs().finish() on it. A failed ASSERT here returns
// from this helper alone; the calling test goes on.
void makeBusy(Panel* panel) {
  panel->jobs().run("Copying", [] { return std::make_unique<HeldOperation>(); });
  ASSERT_TRUE(panel->isBusy());
}

// Builds a shown frame with a real PanelManager but does not load the panels, so they start
// dormant. A test that needs working listings calls loadPanels() itself.
class PanelManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A large window keeps whole-pixel rounding far below the 0.01 tolerance of the sash checks:
    // at an extent of 1500 one pixel is about 0.0007.
    frame = new wxFrame(nullptr, wxID_ANY, "Tessaline", wxPoint(0, 0), wxSize(1500, 950));
    host = new wxPanel(frame);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(host, 1, wxEXPAND);
    frame->SetSizer(sizer);
    manager = std::make_unique<PanelManager>(host);
    // Attached after construction, so anything the constructor announces is not counted.
    manager->onActivePanelChanged = [this] { ++activeChanges; };
    frame->Show();
    settle();
  }

  void TearDown() override {
    // The manager goes while its host window still exists. Destroy() on a frame defers the
    // deletion, so the events are pumped afterwards to let it happen inside this test.
    manager.reset();
    frame->Destroy();
    test::pumpEvents();
  }

  // Lets the queued steps of a layout change (sashes, focus) run.
  void settle() {
    // Events queued on host are delivered in order, so done turns true after the steps queued
    // there earlier. The final pump handles what those steps queued in turn.
    bool done = false;
    host->CallAfter([&] { done = true; });
    ASSERT_TRUE(waitFor([&] { return done; }));
    test::pumpEvents();
  }

  // Changes the layout and then moves the focus, the two calls a complete switch needs.
  // activeIndex() is read after setLayout and serves as the fallback for a layout with no
  // remembered panel. A refusal skips the focus step, leaves its reason in why and returns false.
  bool switchTo(LayoutKind kind, wxString* why = nullptr) {
    const bool ok = manager->setLayout(kind, why);
    if (ok) manager->focusAfterLayoutChange(manager->activeIndex());
    settle();
    return ok;
  }

  // Slots in layout order: position i in the result is the panel index that panelAt and focusPanel
  // take.
  std::vector<int> shownSlots() const {
    std::vector<int> slots;
    for (int i = 0; i < manager->panelCount(); ++i) slots.push_back(manager->panelAt(i)->slot());
    return slots;
  }

  // Drags splitter i's sash as the user would, by the toolkit's own notices.
  void dragSash(std::size_t i, double fraction) {
    wxSplitterWindow* splitter = manager->splitterTree().splitterList().at(i);
    const wxSize size = splitter->GetClientSize();
    // wxSPLIT_VERTICAL puts the two windows side by side, so the sash moves along x; the other
    // mode stacks them and it moves along y. With an extent of 1200, a fraction of 0.25 gives
    // position 300.
    const int extent = splitter->GetSplitMode() == wxSPLIT_VERTICAL ? size.x : size.y;
    const int position = static_cast<int>(extent * fraction);
    // SetSashPosition sends no changed event by itself, so the drag is played in three steps:
    // announce, move, confirm. ProcessEvent runs the handlers at once, so the manager has seen the
    // drag when this returns.
    wxSplitterEvent changing(wxEVT_SPLITTER_SASH_POS_CHANGING, splitter);
    changing.SetSashPosition(position);
    splitter->GetEventHandler()->ProcessEvent(changing);
    splitter->SetSashPosition(position);
    wxSplitterEvent changed(wxEVT_SPLITTER_SASH_POS_CHANGED, splitter);
    changed.SetSashPosition(position);
    splitter->GetEventHandler()->ProcessEvent(changed);
  }

  // Measures the sash on screen, whereas splitterFractions() gives the manager's own numbers.
  // Checking both shows that a stored fraction also reached the window.
  double sashFraction(std::size_t i) const {
    wxSplitterWindow* splitter = manager->splitterTree().splitterList().at(i);
    const wxSize size = splitter->GetClientSize();
    const int extent = splitter->GetSplitMode() == wxSPLIT_VERTICAL ? size.x : size.y;
    return static_cast<double>(splitter->GetSashPosition()) / extent;
  }

  wxFrame* frame = nullptr;
  wxPanel* host = nullptr;
  std::unique_ptr<PanelManager> manager;
  int activeChanges = 0;
};

TEST_F(PanelManagerTest, StartsWithTwoDormantPanelsUntilLoaded) {
  EXPECT_EQ(manager->layout(), kLayoutTwoLeftRight);
  EXPECT_EQ(shownSlots(), (std::vector<int>{kSlotTallLeft, kSlotTallRight}));
  EXPECT_EQ(manager->activeIndex(), 0);
  EXPECT_TRUE(manager->panelAt(0)->isActive());
  EXPECT_FALSE(manager->panelAt(1)->isActive());
  EXPECT_EQ(activeChanges, 0);
  // Panels are made on demand: at the start just the two slots of the standing layout have one,
  // and slotPanel gives nullptr for the rest.
  for (int slot = 0; slot < kSlotCount; ++slot) {
    EXPECT_EQ(manager->slotPanel(slot) != nullptr, slot == kSlotTallLeft || slot == kSlotTallRight);
  }
  EXPECT_TRUE(manager->panelAt(0)->isDormant());
  EXPECT_FALSE(manager->refreshedWithin(60000));

  // Layout changes before loading only place panels; they stay dormant.
  ASSERT_TRUE(switchTo(kLayoutThreeLeftWide));
  for (int i = 0; i < manager->panelCount(); ++i) EXPECT_TRUE(manager->panelAt(i)->isDormant());

  manager->loadPanels();
  for (int i = 0; i < manager->panelCount(); ++i) EXPECT_FALSE(manager->panelAt(i)->isDormant());
  // The tall right panel exists from the first layout but is hidden by the present one, so loading
  // leaves it dormant.
  EXPECT_TRUE(manager->slotPanel(kSlotTallRight)->isDormant());
  EXPECT_TRUE(manager->refreshedWithin(60000));
  EXPECT_FALSE(manager->startupDeferred());
}

// A panel is kept by its slot: the same panel, at the same place, comes back with its layout.
TEST_F(PanelManagerTest, LayoutChangesMovePanelsBySlot) {
  manager->loadPanels();
  test::TempDir dir;
  const wxString right = wxString::FromUTF8(dir.makeDir("right side"));
  Panel* left = manager->panelAt(0);
  Panel* rightPanel = manager->panelAt(1);
  // Gives the panel a path of its own, by which it can be recognised when it comes back.
  ASSERT_TRUE(test::showDirectory(*rightPanel, right));

  ASSERT_TRUE(switchTo(kLayoutThreeLeftWide));
  EXPECT_EQ(shownSlots(), (std::vector<int>{kSlotTallLeft, kSlotTopRight, kSlotBottomRight}));
  // Both layouts contain the tall left slot, so the very same Panel object stays in place.
  EXPECT_EQ(manager->panelAt(0), left);
  EXPECT_FALSE(rightPanel->IsShown());
  // Hiding makes a loaded panel dormant but does not destroy it. Its path survives, and being
  // shown again wakes it.
  EXPECT_TRUE(rightPanel->isDormant());
  EXPECT_NE(manager->slotPanel(kSlotTopRight), nullptr);
  for (int i = 0; i < manager->panelCount(); ++i)
    EXPECT_TRUE(manager->panelAt(i)->IsShownOnScreen());

  ASSERT_TRUE(switchTo(kLayoutTwoLeftRight));
  EXPECT_EQ(manager->panelAt(1), rightPanel);
  EXPECT_TRUE(rightPanel->IsShownOnScreen());
  EXPECT_FALSE(rightPanel->isDormant());
  EXPECT_EQ(rightPanel->modelPath(), right);
  EXPECT_FALSE(manager->slotPanel(kSlotTopRight)->IsShown());

  // Choosing the standing layout again changes nothing.
  Panel* before = manager->panelAt(0);
  EXPECT_TRUE(manager->setLayout(kLayoutTwoLeftRight, nullptr));
  EXPECT_EQ(manager->panelAt(0), before);
}

TEST_F(PanelManagerTest, ALayoutThatWouldHideABusyPanelIsRefused) {
  Panel* left = manager->panelAt(0);
  makeBusy(left);
  wxString why;
  EXPECT_FALSE(switchTo(kLayoutFourQuadrants, &why));
  // The alternatives offered are the layouts that contain the busy panel's slot, the standing one
  // included.
  EXPECT_EQ(why,
            "The tall left panel is busy and this layout has no room for it.\n\n"
            "Available while it runs: 2 Panels: Left | Right, 3 Panels: Left Wide.");
  EXPECT_EQ(manager->layout(), kLayoutTwoLeftRight);
  EXPECT_EQ(manager->panelAt(0), left);
  // The reason is optional: with nullptr the layout is still refused.
  EXPECT_FALSE(manager->setLayout(kLayoutTwoTopBottom, nullptr));

  // Two busy panels losing their places: only the first in layout order is named.
  makeBusy(manager->panelAt(1));
  // Emptied so that the next check cannot pass on the message of the earlier refusal.
  why.clear();
  EXPECT_FALSE(switchTo(kLayoutTwoTopBottom, &why));
  EXPECT_TRUE(why.StartsWith("The tall left panel is busy")) << why;

  // With the right panel idle, the left one alone limits the choice. The next layout keeps the
  // tall left slot, so it is accepted while the operation there runs on.
  manager->panelAt(1)->jobs().finish();
  ASSERT_TRUE(switchTo(kLayoutThreeLeftWide, &why));
  EXPECT_EQ(manager->panelAt(0), left);
  EXPECT_TRUE(left->isBusy());
  left->jobs().finish();
}

TEST_F(PanelManagerTest, EachLayoutKeepsItsOwnSashFractions) {
  dragSash(0, 1.0 / 3.0);
  // The manager's value after the drag, near 1/3 but rounded to a whole pixel. The later
  // comparisons with it are exact: the fraction must come back unchanged, not be recomputed from a
  // new sash position.
  const std::vector<double> third = manager->splitterFractions();
  ASSERT_NEAR(third.at(0), 1.0 / 3.0, 0.01);

  ASSERT_TRUE(switchTo(kLayoutTwoTopBottom));
  // A layout without remembered fractions starts in the middle, whatever the previous layout had.
  EXPECT_EQ(manager->splitterFractions(), std::vector<double>{0.5});
  EXPECT_EQ(manager->splitterFractionsForLayout(kLayoutTwoLeftRight), third);
  dragSash(0, 0.6);

  ASSERT_TRUE(switchTo(kLayoutTwoLeftRight));
  EXPECT_EQ(manager->splitterFractions(), third);
  EXPECT_NEAR(sashFraction(0), 1.0 / 3.0, 0.01);
  EXPECT_NEAR(manager->splitterFractionsForLayout(kLayoutTwoTopBottom).at(0), 0.6, 0.01);

  manager->resetSplitters();
  EXPECT_EQ(manager->splitterFractions(), std::vector<double>{0.5});
  EXPECT_NEAR(sashFraction(0), 0.5, 0.01);

  // Values from the settings: accepted only strictly inside (0, 1).
  manager->setSplitterFractions(kLayoutTwoLeftRight, {1.0});
  EXPECT_EQ(manager->splitterFractions(), std::vector<double>{0.5});
  // Set while another layout stands, so these values are merely stored; the switch below applies
  // them. Their order is that of splitterList(): 0.25 belongs to splitter 1 and 0.75 to splitter
  // 2.
  manager->setSplitterFractions(kLayoutFourQuadrants, {0.5, 0.25, 0.75});
  ASSERT_TRUE(switchTo(kLayoutFourQuadrants));
  EXPECT_EQ(manager->splitterFractions(), (std::vector<double>{0.5, 0.25, 0.75}));
  EXPECT_NEAR(sashFraction(1), 0.25, 0.01);
  EXPECT_NEAR(sashFraction(2), 0.75, 0.01);
}

TEST_F(PanelManagerTest, FocusMovesByIndexAndAroundTheLayout) {
  manager->loadPanels();
  ASSERT_TRUE(switchTo(kLayoutFourQuadrants));
  // Loading and switching may have announced changes of their own, so counting starts again here.
  activeChanges = 0;

  // Alt+2: the second panel becomes active and its view takes the keyboard focus.
  manager->focusPanel(1);
  EXPECT_EQ(manager->activeIndex(), 1);
  EXPECT_EQ(activeChanges, 1);
  EXPECT_TRUE(manager->panelAt(1)->isActive());
  EXPECT_FALSE(manager->panelAt(0)->isActive());
  // The keyboard focus may arrive later than the active index, hence the wait. It may land on the
  // panel itself or on a window inside it.
  ASSERT_TRUE(waitFor([&] {
    wxWindow* focus = wxWindow::FindFocus();
    return focus && (focus == manager->panelAt(1) || manager->panelAt(1)->IsDescendant(focus));
  }));
  // Numbers count from 1 while indexes count from 0; 0 stands for an index the layout does not
  // have, as checked at the end.
  EXPECT_EQ(manager->panelNumber(1), 2);

  manager->focusNextPanel();
  EXPECT_EQ(manager->activeIndex(), 2);
  manager->focusPanel(0);
  // The order wraps around: before index 0 comes 3, and after 3 comes 0.
  EXPECT_EQ(manager->previousPanelIndex(), 3);
  manager->focusPreviousPanel();
  EXPECT_EQ(manager->activeIndex(), 3);
  EXPECT_EQ(manager->nextPanelIndex(), 0);

  // Making the active panel active again tells nobody.
  activeChanges = 0;
  manager->setActiveIndex(3);
  EXPECT_EQ(activeChanges, 0);

  // A click anywhere inside a panel makes it active.
  manager->activateForWindow(manager->panelAt(2)->chrome().headerWindow());
  EXPECT_EQ(manager->activeIndex(), 2);
  // The frame lies outside the panels, so the active one stays as it was.
  manager->activateForWindow(frame);
  EXPECT_EQ(manager->activeIndex(), 2);

  ASSERT_TRUE(switchTo(kLayoutThreeTopWide));
  const int before = manager->activeIndex();
  // This layout has indexes 0 to 2, so 3 is ignored, not clamped to the last panel.
  manager->focusPanel(3);
  EXPECT_EQ(manager->activeIndex(), before);
  EXPECT_EQ(manager->panelNumber(3), 0);
}

// Each layout remembers which panel was active; coming back restores it.
TEST_F(PanelManagerTest, ActivePanelIsRememberedPerLayout) {
  ASSERT_TRUE(switchTo(kLayoutFourQuadrants));
  manager->focusPanel(2);
  ASSERT_TRUE(switchTo(kLayoutTwoLeftRight));
  // The index is kept when the layout is left, so it can be asked for while another one stands.
  EXPECT_EQ(manager->activeForLayout(kLayoutFourQuadrants), 2);
  manager->focusPanel(1);
  EXPECT_EQ(manager->activeForLayout(kLayoutTwoLeftRight), 1);

  ASSERT_TRUE(switchTo(kLayoutFourQuadrants));
  EXPECT_EQ(manager->activeIndex(), 2);
  EXPECT_EQ(manager->activeForLayout(kLayoutTwoLeftRight), 1);
  EXPECT_FALSE(manager->activeForLayout(kLayoutThreeRightWide).has_value());

  // A layout never shown uses the index it is given, within its panels.
  manager->setActiveForLayout(kLayoutThreeRightWide, -1);
  EXPECT_FALSE(manager->activeForLayout(kLayoutThreeRightWide).has_value());
  // Calls setLayout directly because switchTo would pass the current active index; the test needs
  // to hand in 3. Three panels allow 0 to 2, so 3 falls back to 0.
  ASSERT_TRUE(manager->setLayout(kLayoutThreeRightWide, nullptr));
  manager->focusAfterLayoutChange(3);
  EXPECT_EQ(manager->activeIndex(), 0);
}

TEST_F(PanelManagerTest, RestoredSessionSetsLayoutActivePanelAndSashes) {
  manager->restoreSession(kLayoutThreeTopWide, 2, {}, {0.4, 0.3});
  manager->setActiveForLayout(kLayoutTwoLeftRight, 1);
  settle();
  EXPECT_EQ(manager->layout(), kLayoutThreeTopWide);
  EXPECT_EQ(manager->activeIndex(), 2);
  EXPECT_EQ(manager->splitterFractions(), (std::vector<double>{0.4, 0.3}));
  EXPECT_NEAR(sashFraction(0), 0.4, 0.01);
  EXPECT_NEAR(sashFraction(1), 0.3, 0.01);
  EXPECT_EQ(manager->activeForLayout(kLayoutTwoLeftRight), 1);
  // The standing layout answers with its live index.
  manager->setActiveForLayout(kLayoutThreeTopWide, 0);
  EXPECT_EQ(manager->activeForLayout(kLayoutThreeTopWide), 2);

  // Out-of-range values leave index 0 active and the splitters in the middle.
  manager->restoreSession(kLayoutFourQuadrants, 4, {}, {0.5, 1.0, 0.2});
  settle();
  EXPECT_EQ(manager->activeIndex(), 0);
  EXPECT_EQ(manager->splitterFractions(), (std::vector<double>{0.5, 0.5, 0.5}));
}

TEST_F(PanelManagerTest, DirectionsAndDestinations) {
  ASSERT_TRUE(switchTo(kLayoutThreeTopWide));
  Panel* wideTop = manager->slotPanel(kSlotWideTop);
  Panel* bottomLeft = manager->slotPanel(kSlotBottomLeft);
  Panel* bottomRight = manager->slotPanel(kSlotBottomRight);
  EXPECT_EQ(manager->panelInDirection(0, kDirectionAcrossUpper), bottomLeft);
  EXPECT_EQ(manager->panelInDirection(0, kDirectionAcrossLower), bottomRight);
  EXPECT_EQ(manager->panelInDirection(1, kDirectionAlong), nullptr);
  // An index beyond the layout gives nullptr, the same answer as a direction with no panel.
  EXPECT_EQ(manager->panelInDirection(5, kDirectionAcrossUpper), nullptr);
  EXPECT_EQ(manager->panelBeside(bottomRight), bottomLeft);
  // The tall left panel exists but is hidden in this layout, so nothing counts as beside it.
  EXPECT_EQ(manager->panelBeside(manager->slotPanel(kSlotTallLeft)), nullptr);

  bool valid = false;
  // The three flags choose across upper, across lower and along; with none set the answer is the
  // active panel itself, here the wide top. Two flags together contradict each other and clear
  // valid. A nullptr with valid still true means the choice was sound but no panel lies that way.
  EXPECT_EQ(manager->destinationPanel(false, false, false, &valid), wideTop);
  EXPECT_TRUE(valid);
  EXPECT_EQ(manager->destinationPanel(true, false, false, &valid), bottomLeft);
  EXPECT_EQ(manager->destinationPanel(false, true, false, &valid), bottomRight);
  EXPECT_EQ(manager->destinationPanel(false, false, true, &valid), nullptr);
  EXPECT_TRUE(valid);
  EXPECT_EQ(manager->destinationPanel(true, true, false, &valid), nullptr);
  EXPECT_FALSE(valid);
  // The valid argument may be left out.
  EXPECT_EQ(manager->destinationPanel(true, false, true), nullptr);

  // Two local listings pair with each other; the wide top pairs across, upper first.
  EXPECT_EQ(manager->counterpartPanel(), bottomLeft);
  EXPECT_EQ(manager->listingCounterpart(), bottomLeft);
  EXPECT_EQ(manager->otherTreePanel(), nullptr);

  // The function bar sees the same answers through the panels' bar facets.
  FunctionBarPanels* bar = manager->functionBarPanels();
  EXPECT_EQ(bar->activePanel(), wideTop->queries().functionBarPanel());
  EXPECT_EQ(bar->panelBesideActive(kDirectionAcrossLower),
            bottomRight->queries().functionBarPanel());
  EXPECT_EQ(bar->destinationPanel(false, true, false, &valid),
            bottomRight->queries().functionBarPanel());
  EXPECT_EQ(bar->counterpartPanel(), bottomLeft->queries().functionBarPanel());
  EXPECT_EQ(bar->otherTreePanel(), nullptr);
}

// Identity colours follow the slot, hidden panels included, so a later layout shows them too.
TEST_F(PanelManagerTest, PanelColoursFollowTheSlots) {
  // Visiting the four quadrants first creates their panels, so the hidden ones exist when the
  // colours change below.
  ASSERT_TRUE(switchTo(kLayoutFourQuadrants));
  ASSERT_TRUE(switchTo(kLayoutTwoTopBottom));
  const auto& colours = panelColours();
  EXPECT_EQ(manager->panelColour(0), toWxColour(colours[0]));
  // The argument is an index in the layout, the colour belongs to the slot: the second panel here
  // takes entry 2, while in the four quadrants index 1 takes entry 1.
  EXPECT_EQ(manager->panelColour(1), toWxColour(colours[2]));
  // Two panels allow indexes 0 and 1; beyond them the answer is black.
  EXPECT_EQ(manager->panelColour(2), *wxBLACK);

  // A copy, because setPanelColour changes colours shared outside this fixture. The last line of
  // the test puts the value back so that later tests find the table as it was.
  const Rgb saved = colours[3];
  setPanelColour(3, Rgb{200, 10, 10});
  // Hands the changed table to the panels. The bottom right one is hidden at this moment and still
  // takes its new colour.
  manager->applyPanelColours();
  EXPECT_EQ(manager->slotPanel(kSlotBottomRight)->identityColour(), wxColour(200, 10, 10));
  ASSERT_TRUE(switchTo(kLayoutFourQuadrants));
  EXPECT_EQ(manager->panelColour(3), wxColour(200, 10, 10));
  EXPECT_EQ(manager->panelColour(1), toWxColour(colours[1]));
  setPanelColour(3, saved);
}

}  // namespace
}  // namespace tsl
