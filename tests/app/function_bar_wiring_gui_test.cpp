// The function bar in the main window follows the modifier keys held and the panels' changes.
#include "app/main_frame_fixture.h"
#include "panel/panel_marks.h"
#include "ui/function_bar.h"
#include "views/listing_view.h"

#include <wx/uiaction.h>

#include <memory>
#include <vector>

namespace tsl {
namespace {

// The key goes through the window's key handler as a user's does; the state the bar reads is
// the test's, so the server's keyboard map does not matter.
TEST_F(MainFrameTest, FunctionBarFollowsTheModifierKeys) {
  open();
  FunctionBar* bar = frame->bar();
  ASSERT_NE(bar, nullptr);
  // Shared with the bar, which may poll once more while the window is being destroyed.
  auto shiftHeld = std::make_shared<bool>(false);
  bool& shift = *shiftHeld;
  bar->setKeyStateReader([shiftHeld](wxKeyCode code) { return code == WXK_SHIFT && *shiftHeld; });
  // The first label as the bar last painted it: only a repaint shows the key was noticed.
  auto painted = std::make_shared<wxString>();
  bar->Bind(wxEVT_PAINT, [bar, painted](wxPaintEvent& event) {
    const std::vector<ChipBar::Chip> chips = bar->chips();
    if (!chips.empty()) *painted = chips.front().label;
    event.Skip();
  });
  bar->Refresh();
  ASSERT_TRUE(test::waitFor([&] { return *painted == "Help"; }));
  ASSERT_TRUE(test::waitFor([&] { return !bar->polling(); })) << "an idle window is not polled";
  wxUIActionSimulator sim;
  shift = true;
  sim.KeyDown(WXK_SHIFT);
  EXPECT_TRUE(test::waitFor([&] { return *painted == wxString::FromUTF8("About…"); }));
  shift = false;
  sim.KeyUp(WXK_SHIFT);
  EXPECT_TRUE(test::waitFor([&] { return *painted == "Help"; }));
  EXPECT_TRUE(test::waitFor([&] { return !bar->polling(); }));
}

// The bar reads the panels again only when they say something changed: each change here comes
// with no key pressed, and only a repaint of the bar shows it was noticed.
TEST_F(MainFrameTest, FunctionBarFollowsThePanelsWithNoKeyPressed) {
  open();
  FunctionBar* bar = frame->bar();
  Panel* panel = panels().activePanel();
  ASSERT_TRUE(bar && panel && panel->listingView());
  ListingView* listing = panel->listingView();
  // The chips as the bar last painted them; the bar may paint once more on its way out.
  auto painted = std::make_shared<std::vector<ChipBar::Chip>>();
  bar->Bind(wxEVT_PAINT, [bar, painted](wxPaintEvent& event) {
    *painted = bar->chips();
    event.Skip();
  });
  const auto enterShows = [&](const char* label) {
    return test::waitFor(
        [&] { return painted->size() > 9 && (*painted)[9].label == wxString::FromUTF8(label); });
  };
  const auto deleteEnabled = [&](bool enabled) {
    return test::waitFor([&] { return painted->size() > 7 && (*painted)[7].enabled == enabled; });
  };

  // The home's settings folders are listed too: the row is found by name.
  for (int row = 0; row < 100 && listing->cursorEntry().name != "note.txt"; ++row)
    listing->setCursorIndex(row);
  ASSERT_EQ(listing->cursorEntry().name, "note.txt");
  EXPECT_TRUE(enterShows("Open")) << "the cursor moved";

  fs::remove(fs::path(toFileName(home())) / "note.txt");
  EXPECT_TRUE(enterShows("ChDir\u2026")) << "the cursor's file went away on disk";

  listing->setCursorIndex(0);
  ASSERT_TRUE(listing->cursorEntry().isParent);
  EXPECT_TRUE(enterShows("Up"));
  EXPECT_TRUE(deleteEnabled(false)) << "nothing to delete on the parent row";
  panel->marks().invert();
  EXPECT_TRUE(deleteEnabled(true)) << "the marks changed";

  // Made active from code, as a restored layout does, with the keyboard left where it was: the
  // other panel's parent row, nothing marked, has nothing to delete.
  const int other = 1 - panels().activeIndex();
  ASSERT_TRUE(panels().panelAt(other));
  panels().setActiveIndex(other);
  EXPECT_TRUE(deleteEnabled(false)) << "another panel became active";
}

}  // namespace
}  // namespace tsl
