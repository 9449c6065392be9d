// The function bar in the main window follows the modifier keys held.
#include "app/main_frame_fixture.h"
#include "ui/function_bar.h"

namespace tsl {
namespace {

TEST_F(MainFrameTest, FunctionBarFollowsTheModifierKeys) {
  open();
  FunctionBar* bar = frame->bar();
  ASSERT_NE(bar, nullptr);
  bool shift = false;
  bar->setKeyStateReader([&shift](wxKeyCode code) { return code == WXK_SHIFT && shift; });
  auto firstLabel = [&] { return bar->chips().empty() ? wxString() : bar->chips().front().label; };
  ASSERT_TRUE(test::waitFor([&] { return firstLabel() == "Help"; }));
  shift = true;
  EXPECT_TRUE(test::waitFor([&] { return firstLabel() == wxString::FromUTF8("About…"); }));
  shift = false;
  EXPECT_TRUE(test::waitFor([&] { return firstLabel() == "Help"; }));
}

}  // namespace
}  // namespace tsl
