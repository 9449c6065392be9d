// Select by mask typed into the main window over a real listing: a regular expression that
// backtracks without end on every name must leave the window answering keys, say that it has
// no count, and the masks around it must still count and mark right.
#include "app/main_frame_fixture.h"
#include "ui/select_popup.h"

#include <chrono>
#include <fstream>
#include <string>

namespace tsl {
namespace {

using Clock = std::chrono::steady_clock;

class SelectMaskTest : public MainFrameTest {
 protected:
  static constexpr int kNames = 2000;

  void SetUp() override {
    MainFrameTest::SetUp();
    folder = fs::path(toFileName(home())) / "many";
    fs::create_directories(folder);
    // (a+)+$ tries every way of splitting the a's before it meets the "!" on each of these.
    for (int i = 0; i < kNames; ++i)
      std::ofstream(folder / (std::string(28, 'a') + "!" + std::to_string(i)));
  }
  void TearDown() override {
    MainFrameTest::TearDown();
    fs::remove_all(folder);
  }

  SelectPopup* popup() { return frame->popups().selectPopup(); }

  // Types text on the keyboard and gives the time until the popup's mask reads `shown`.
  Clock::duration typeUntil(const std::string& text, int code, const wxString& shown) {
    const Clock::time_point start = Clock::now();
    wxUIActionSimulator sim;
    if (!text.empty()) sim.Text(text.c_str());
    if (code != 0) sim.Char(code);
    test::waitFor([&] { return popup() && popup()->mask() == shown; });
    return Clock::now() - start;
  }

  fs::path folder;
};

TEST_F(SelectMaskTest, ABacktrackingExpressionNeverHoldsUpTheWindow) {
  open();
  Panel* panel = focusedPanel();
  ASSERT_TRUE(test::showDirectory(*panel, wxString::FromUTF8(folder.string())));
  ASSERT_GE(panel->rowOfName(wxString::FromUTF8(std::string(28, 'a') + "!0")), 0);

  press(WXK_NUMPAD_ADD);
  ASSERT_TRUE(test::waitFor([&] { return popup() != nullptr; }));
  // Matching each name alone takes milliseconds to reach the match limit, two thousand names
  // half a minute: keys must take effect long before.
  const auto limit = std::chrono::seconds(3);
  EXPECT_LT(typeUntil("/(a+)+$", 0, "/(a+)+$"), limit);
  EXPECT_LT(typeUntil("", WXK_BACK, "/(a+)+"), limit) << "a key after the pattern is not held up";
  EXPECT_LT(typeUntil("$", 0, "/(a+)+$"), limit);

  // The count stops at the first name that reaches the limits and says so; Enter marks nothing.
  ASSERT_TRUE(test::waitFor([&] { return !popup()->counting(); }, std::chrono::seconds(5)));
  EXPECT_TRUE(popup()->tooCostly());
  EXPECT_EQ(popup()->matches(), -1);
  EXPECT_EQ(popup()->statusText(), "too complex");
  press(WXK_RETURN);
  ASSERT_NE(popup(), nullptr) << "a pattern without a count is not accepted";

  // Without the anchor every name matches at once; Enter marks them all.
  typeUntil("", WXK_BACK, "/(a+)+");
  ASSERT_TRUE(test::waitFor([&] { return popup()->matches() == kNames; }));
  press(WXK_RETURN);
  ASSERT_TRUE(test::waitFor([&] { return popup() == nullptr; }));
  const MarkedSet marked = panel->queries().markedSet();
  EXPECT_FALSE(marked.fromCursor);
  EXPECT_EQ(marked.items.size(), static_cast<size_t>(kNames));
}

}  // namespace
}  // namespace tsl
