// Ctrl+Tab and Ctrl+Shift+Tab in the main window step the active panel through its tabs.
#include "app/main_frame_fixture.h"

#include "panel/tab_strip.h"

#include <vector>

namespace tsl {
namespace {

using TabKeysTest = MainFrameTest;

TEST_F(TabKeysTest, CtrlTabStepsTheActivePanelThroughItsTabsAndAll) {
  open();
  Panel* panel = focusedPanel();
  ASSERT_NE(panel, nullptr);
  // Relies on the keyboard starting in panel 0: were panel 1 focused, this would be the stepped
  // panel, and the final check for -1 would meet 0.
  Panel* other = panels().panelAt(1);
  const wxString alpha = home() + "/alpha";
  const wxString beta = home() + "/beta";

  // Without tabs the keys do nothing at all.
  press(WXK_TAB, wxMOD_CONTROL);
  EXPECT_EQ(panel->tabBar().activeTabIndex(), -1);
  EXPECT_EQ(focusedPanel(), panel);

  panel->tabBar().tabs().add(PanelTab{.name = "alpha", .directory = alpha});
  panel->tabBar().tabs().add(PanelTab{.name = "beta", .directory = beta, .filterId = 3});

  struct Step {
    int modifiers;
    int active;
    wxString shown;
  };
  // Each step starts where the last one ended, so the order matters: forward goes -1, 0, 1 and
  // wraps to -1, backward wraps from -1 to 1, then 0. Reaching -1 leaves beta's folder shown.
  const std::vector<Step> steps = {
      {wxMOD_CONTROL, 0, alpha},
      {wxMOD_CONTROL, 1, beta},
      {wxMOD_CONTROL, -1, beta},
      {wxMOD_CONTROL | wxMOD_SHIFT, 1, beta},
      {wxMOD_CONTROL | wxMOD_SHIFT, 0, alpha},
  };
  for (const Step& step : steps) {
    press(WXK_TAB, step.modifiers);
    EXPECT_TRUE(test::waitFor([&] {
      // The path alone cannot tell the middle steps apart, as three in a row show beta.
      return panel->tabBar().activeTabIndex() == step.active && !panel->isLoading() &&
             panel->modelPath() == step.shown;
    })) << step.active;
    // Index -1 has a chip too, selected while no tab is active.
    EXPECT_TRUE(panel->tabBar().tabStrip()->buttonAt(step.active)->isSelected()) << step.active;
  }
  EXPECT_EQ(other->tabBar().activeTabIndex(), -1);
  EXPECT_EQ(focusedPanel(), panel);
}

}  // namespace
}  // namespace tsl
