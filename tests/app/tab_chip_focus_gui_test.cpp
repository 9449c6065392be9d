// A click on a tab chip leaves the keyboard with the list, as the tab keys do: the next arrow
// key moves the cursor of the clicked panel's list.
#include "app/main_frame_fixture.h"

#include "panel/tab_strip.h"
#include "support/ui_actions.h"
#include "views/listing_view.h"
#include "views/mark_selection.h"

#include <vector>

namespace tsl {
namespace {

using TabChipFocusTest = MainFrameTest;

TEST_F(TabChipFocusTest, AnArrowAfterAChipClickMovesTheClickedPanelsCursor) {
  test::PointerBack pointer;
  open();
  // A chip of the active panel and one of the other panel: either click leaves the keyboard
  // with the list of the panel clicked.
  for (int index : {0, 1}) {
    SCOPED_TRACE(index);
    Panel* panel = panels().panelAt(index);
    ASSERT_NE(panel, nullptr);
    panel->tabBar().tabs().add(PanelTab{.name = "home", .directory = home()});
    ASSERT_TRUE(test::waitFor([&] { return panel->tabBar().tabStrip()->buttonAt(0) != nullptr; }));
    ASSERT_TRUE(
        test::waitFor([&] { return panel->tabBar().tabStrip()->buttonAt(0)->IsShownOnScreen(); }));

    test::clickOn(panel->tabBar().tabStrip()->buttonAt(0));
    ASSERT_TRUE(test::waitFor([&] {
      return panel->tabBar().activeTabIndex() == 0 && !panel->isLoading() &&
             panel->modelPath() == home();
    }));
    ListingView* list = panel->listingView();
    ASSERT_NE(list, nullptr);
    const int before = list->cursorIndex();
    auto* rows = dynamic_cast<MarkSelection*>(list);
    ASSERT_NE(rows, nullptr);
    ASSERT_GT(rows->count(), before + 1);
    test::typeKey(WXK_DOWN);
    EXPECT_TRUE(test::waitFor([&] { return list->cursorIndex() == before + 1; }))
        << "the cursor stayed on row " << list->cursorIndex();
    EXPECT_EQ(focusedPanel(), panel);
  }
}

}  // namespace
}  // namespace tsl
