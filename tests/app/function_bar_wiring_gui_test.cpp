// The function bar in the main window follows the modifier keys held.
#include "app/main_frame_fixture.h"
#include "ui/function_bar.h"

#include <memory>

namespace tsl {
namespace {

TEST_F(MainFrameTest, FunctionBarFollowsTheModifierKeys) {
  open();
  FunctionBar* bar = frame->bar();
  ASSERT_NE(bar, nullptr);
  // Shared with the bar, which may poll once more while the window is being destroyed.
  auto shiftHeld = std::make_shared<bool>(false);
  bool& shift = *shiftHeld;
  bar->setKeyStateReader([shiftHeld](wxKeyCode code) { return code == WXK_SHIFT && *shiftHeld; });
  auto firstLabel = [&] { return bar->chips().empty() ? wxString() : bar->chips().front().label; };
  ASSERT_TRUE(test::waitFor([&] { return firstLabel() == "Help"; }));
  shift = true;
  EXPECT_TRUE(test::waitFor([&] { return firstLabel() == wxString::FromUTF8("About…"); }));
  shift = false;
  EXPECT_TRUE(test::waitFor([&] { return firstLabel() == "Help"; }));
}

}  // namespace
}  // namespace tsl
