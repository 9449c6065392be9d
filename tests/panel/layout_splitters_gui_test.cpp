// The splitter trees of the seven layouts, over plain windows standing in for panels.
#include "panel/layout.h"
#include "panel/splitter_tree.h"
#include "support/gui_test.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/uiaction.h>

#include <array>
#include <cmath>
#include <limits>

namespace tsl {
namespace {

using test::waitFor;

class LayoutSplitters : public ::testing::Test {
 protected:
  void SetUp() override {
    frame = new wxFrame(nullptr, wxID_ANY, "layouts", wxPoint(0, 0), wxSize(1500, 950));
    host = new wxPanel(frame);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(host, 1, wxEXPAND);
    frame->SetSizer(sizer);
    tree = std::make_unique<SplitterTree>(host);
  }

  void TearDown() override {
    tree.reset();
    frame->Destroy();
    test::pumpEvents();
  }

  wxWindow* place(int slot, wxWindow* parent) {
    wxWindow*& window = bySlot[static_cast<std::size_t>(slot)];
    if (!window) window = new wxPanel(host, wxID_ANY);
    window->Reparent(parent);
    return window;
  }

  // Builds kind, shows the frame and waits until the queued sash step has run.
  void buildAndSettle(int kind) {
    if (tree->built()) {
      tree->rememberCurrent();
      tree->destroy();
    }
    tree->build(kind, [this](int slot, wxWindow* parent) { return place(slot, parent); });
    tree->adoptRemembered();
    if (!frame->IsShown()) frame->Show();
    settle();
  }

  void settle() {
    bool done = false;
    tree->afterLayout([&] {
      tree->applyFractions();
      done = true;
    });
    ASSERT_TRUE(waitFor([&] { return done; }));
    test::pumpEvents();
  }

  wxRect rectInHost(wxWindow* window) const {
    return wxRect(host->ScreenToClient(window->GetScreenPosition()), window->GetSize());
  }

  static int extent(wxSplitterWindow* splitter) {
    const wxSize size = splitter->GetClientSize();
    return splitter->GetSplitMode() == wxSPLIT_VERTICAL ? size.x : size.y;
  }

  // Where the sash of splitter i stands as a fraction of its extent.
  double sashFraction(std::size_t i) const {
    wxSplitterWindow* splitter = tree->splitterList().at(i);
    return static_cast<double>(splitter->GetSashPosition()) / extent(splitter);
  }

  wxFrame* frame = nullptr;
  wxPanel* host = nullptr;
  std::unique_ptr<SplitterTree> tree;
  std::array<wxWindow*, kSlotCount> bySlot{};
};

// Each slot's window covers its part of the panel area, give or take the sash.
TEST_F(LayoutSplitters, EveryLayoutPutsEachSlotInItsPlace) {
  for (int kind = 0; kind < kLayoutCount; ++kind) {
    SCOPED_TRACE(std::string(layoutCode(kind)));
    buildAndSettle(kind);
    const wxSize area = host->GetClientSize();
    ASSERT_EQ(tree->placedWindows().size(), layoutSlots(kind).size());
    ASSERT_EQ(tree->splitterList().size(), layoutSplits(kind).size());
    EXPECT_EQ(tree->fractions(), std::vector<double>(layoutSplits(kind).size(), 0.5));
    for (std::size_t i = 0; i < layoutSlots(kind).size(); ++i) {
      const int slot = layoutSlots(kind)[i];
      wxWindow* window = tree->placedWindows()[i];
      EXPECT_EQ(window, bySlot[static_cast<std::size_t>(slot)]);
      EXPECT_TRUE(window->IsShownOnScreen());
      const SlotCentre centre = slotCentre(slot);
      // Halves span the whole side; quarters half of it.
      const bool fullWidth = slot == kSlotWideTop || slot == kSlotWideBottom;
      const bool fullHeight = slot == kSlotTallLeft || slot == kSlotTallRight;
      const int tolerance = 16;
      const wxRect r = rectInHost(window);
      SCOPED_TRACE(std::string(slotName(slot)));
      EXPECT_NEAR(r.GetWidth(), fullWidth ? area.x : area.x / 2, tolerance);
      EXPECT_NEAR(r.GetHeight(), fullHeight ? area.y : area.y / 2, tolerance);
      EXPECT_NEAR(r.GetLeft() + r.GetWidth() / 2.0, centre.x * area.x / 2, tolerance);
      EXPECT_NEAR(r.GetTop() + r.GetHeight() / 2.0, centre.y * area.y / 2, tolerance);
    }
  }
  // Every slot used by some layout has one window, reused by each layout that shows it.
  for (wxWindow* window : bySlot) EXPECT_NE(window, nullptr);
}

// In the quadrants each row has a splitter of its own, so the two vertical sashes move apart.
TEST_F(LayoutSplitters, QuadrantRowsMoveIndependently) {
  buildAndSettle(kLayoutFourQuadrants);
  ASSERT_TRUE(tree->setFractionsForLayout(kLayoutFourQuadrants, {0.5, 0.3, 0.7}));
  settle();
  EXPECT_NEAR(sashFraction(1), 0.3, 0.01);
  EXPECT_NEAR(sashFraction(2), 0.7, 0.01);
  const wxRect topLeft = rectInHost(bySlot[kSlotTopLeft]);
  const wxRect bottomLeft = rectInHost(bySlot[kSlotBottomLeft]);
  EXPECT_LT(topLeft.GetWidth() + 100, bottomLeft.GetWidth());
}

TEST_F(LayoutSplitters, FractionsAreCheckedAndKeptPerLayout) {
  buildAndSettle(kLayoutTwoLeftRight);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const std::vector<double>& bad :
       std::vector<std::vector<double>>{{0.0}, {1.0}, {-0.2}, {nan}, {0.4, 1.5}}) {
    EXPECT_FALSE(tree->setFractionsForLayout(kLayoutTwoLeftRight, bad));
  }
  EXPECT_EQ(tree->fractions(), std::vector<double>{0.5});

  // A count that does not fit the standing tree is remembered but not made live.
  EXPECT_TRUE(tree->setFractionsForLayout(kLayoutTwoLeftRight, {0.3, 0.6}));
  EXPECT_EQ(tree->fractions(), std::vector<double>{0.5});
  EXPECT_EQ(tree->fractionsForLayout(kLayoutTwoLeftRight), std::vector<double>{0.5});

  EXPECT_TRUE(tree->setFractionsForLayout(kLayoutTwoTopBottom, {0.6}));
  EXPECT_EQ(tree->fractionsForLayout(kLayoutTwoTopBottom), std::vector<double>{0.6});
  EXPECT_TRUE(tree->fractionsForLayout(kLayoutFourQuadrants).empty());

  buildAndSettle(kLayoutTwoTopBottom);
  EXPECT_EQ(tree->fractions(), std::vector<double>{0.6});
  EXPECT_NEAR(sashFraction(0), 0.6, 0.01);
  // The left | right memory with the wrong count gave way to what the tree had when left.
  EXPECT_EQ(tree->fractionsForLayout(kLayoutTwoLeftRight), std::vector<double>{0.5});
}

TEST_F(LayoutSplitters, SashesClampToTheMinimumPaneAndResetToTheMiddle) {
  buildAndSettle(kLayoutTwoLeftRight);
  wxSplitterWindow* splitter = tree->splitterList().at(0);
  const int minimum = splitter->GetMinimumPaneSize();
  EXPECT_EQ(minimum, splitter->FromDIP(350));

  ASSERT_TRUE(tree->setFractionsForLayout(kLayoutTwoLeftRight, {0.05}));
  settle();
  EXPECT_EQ(splitter->GetSashPosition(), minimum);
  // The fraction itself is kept; only the shown position is clamped.
  EXPECT_EQ(tree->fractions(), std::vector<double>{0.05});

  tree->reset();
  EXPECT_EQ(tree->fractions(), std::vector<double>{0.5});
  EXPECT_NEAR(splitter->GetSashPosition(), extent(splitter) / 2, 1);
}

TEST_F(LayoutSplitters, ResizingKeepsEachSashAtItsFraction) {
  buildAndSettle(kLayoutThreeLeftWide);
  ASSERT_TRUE(tree->setFractionsForLayout(kLayoutThreeLeftWide, {0.4, 0.6}));
  settle();
  for (const wxSize size : {wxSize(1200, 900), wxSize(1500, 950)}) {
    frame->SetSize(size);
    wxSplitterWindow* root = tree->rootSplitter();
    ASSERT_TRUE(waitFor([&] {
      return root->GetClientSize().x > size.x - 40 && root->GetClientSize().x <= size.x;
    }));
    test::pumpEvents();
    SCOPED_TRACE(size.x);
    EXPECT_NEAR(sashFraction(0), 0.4, 0.01);
    EXPECT_NEAR(sashFraction(1), 0.6, 0.01);
  }
  EXPECT_EQ(tree->fractions(), (std::vector<double>{0.4, 0.6}));
}

// The first time the panel area gets a real width, the fractions it was given before apply.
TEST_F(LayoutSplitters, FirstRealSizeAppliesRestoredFractions) {
  ASSERT_TRUE(tree->setFractionsForLayout(kLayoutTwoLeftRight, {0.35}));
  tree->build(kLayoutTwoLeftRight,
              [this](int slot, wxWindow* parent) { return place(slot, parent); });
  tree->adoptRemembered();
  frame->Show();
  ASSERT_TRUE(waitFor([&] { return std::fabs(sashFraction(0) - 0.35) < 0.01; }));
}

// A drag by the user sets the fraction from where the sash was let go; positions set by the
// program, even with a change notice, do not.
TEST_F(LayoutSplitters, OnlyAUserDragChangesAFraction) {
  buildAndSettle(kLayoutTwoLeftRight);
  wxSplitterWindow* splitter = tree->splitterList().at(0);
  const int width = extent(splitter);

  wxSplitterEvent programmed(wxEVT_SPLITTER_SASH_POS_CHANGED, splitter);
  programmed.SetSashPosition(width / 4);
  splitter->GetEventHandler()->ProcessEvent(programmed);
  EXPECT_EQ(tree->fractions(), std::vector<double>{0.5});

  // The real mouse: press on the sash, drag to a third of the width and release.
  const int sash = splitter->GetSashPosition();
  const wxPoint start =
      splitter->ClientToScreen(wxPoint(sash + 2, splitter->GetClientSize().y / 2));
  const int target = width * 2 / 3;
  const wxPoint end =
      splitter->ClientToScreen(wxPoint(target + 2, splitter->GetClientSize().y / 2));
  wxUIActionSimulator mouse;
  mouse.MouseMove(start);
  test::pumpEvents();
  mouse.MouseDown();
  test::pumpEvents();
  for (int step = 1; step <= 10; ++step) {
    mouse.MouseMove(start + (end - start) * step / 10);
    test::pumpEvents();
  }
  mouse.MouseUp();
  ASSERT_TRUE(waitFor([&] { return tree->fractions().at(0) != 0.5; }));
  EXPECT_NEAR(tree->fractions().at(0), static_cast<double>(splitter->GetSashPosition()) / width,
              0.001);
  EXPECT_NEAR(tree->fractions().at(0), 2.0 / 3.0, 0.02);
}

}  // namespace
}  // namespace tsl
