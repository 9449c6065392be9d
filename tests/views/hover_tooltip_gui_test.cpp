/*
 * Puts a tooltip popup over a shown frame and checks when it appears, where it lands and how its
 * text is broken into lines. The first two tests go through arm(), which takes the text and the
 * anchor, and then either wait for the popup or force it with showNow(). The last test builds the
 * popup window directly, so no delay or placement is involved.
 */
#include "views/hover_tooltip.h"

#include "support/gui_test.h"

#include <gtest/gtest.h>
#include <wx/display.h>
#include <wx/frame.h>

#include <chrono>

namespace tsl {
namespace {

class HoverTooltipTest : public ::testing::Test {
 protected:
  void SetUp() override {
    frame = new wxFrame(nullptr, wxID_ANY, "tips", wxPoint(40, 40), wxSize(300, 200));
    frame->Show();
    work = wxDisplay(0u).GetClientArea();
  }
  void TearDown() override {
    // Destroy() on a frame only queues the deletion; pumping events lets it happen before the next
    // test starts.
    frame->Destroy();
    test::pumpEvents();
  }
  wxFrame* frame = nullptr;
  wxRect work;
};

TEST_F(HoverTooltipTest, ShowsBelowTheEntryAfterTheDelayAndNotBefore) {
  HoverTooltip tip(frame);
  const wxRect anchor(100, 100, 200, 20);
  // Taken before arm(), so the time measured below cannot come out shorter than the real wait.
  const auto start = std::chrono::steady_clock::now();
  tip.arm("a shortened name", anchor);
  EXPECT_TRUE(tip.isPending());
  EXPECT_FALSE(tip.isShown());
  // The popup waits for the delay itself, not longer: how late the wait ends depends on how
  // busy the machine is, so the wait asked for is checked instead of a time measured.
  EXPECT_EQ(tip.pendingDelayMs(), kTooltipDelayMs);
  // Arming again with the same text does not restart the wait.
  tip.arm("a shortened name", wxRect(110, 100, 200, 20));
  ASSERT_TRUE(test::waitFor([&] { return tip.isShown(); }, std::chrono::minutes(2)));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kTooltipDelayMs));
  EXPECT_EQ(tip.pendingDelayMs(), 0);
  const wxPoint at = tip.window()->GetPosition();
  // The second arm() moved the anchor from x = 100 to 110 while the wait ran on. Without DPI
  // scaling the popup lands at (118, 121): the anchor's last pixel row is 119, plus a gap of 2.
  EXPECT_EQ(at.x, 110 + frame->FromDIP(8)) << "the latest anchor counts";
  EXPECT_EQ(at.y, 100 + 20 + frame->FromDIP(2) - 1);

  tip.arm("another name", anchor);
  EXPECT_FALSE(tip.isShown()) << "another text hides the popup at once";
  EXPECT_FALSE(tip.window()->IsShown());
  tip.hide();
  EXPECT_FALSE(tip.isPending());

  tip.arm("", anchor);
  tip.showNow();
  EXPECT_FALSE(tip.isShown()) << "an empty text shows nothing";
}

TEST_F(HoverTooltipTest, StaysInsideTheWorkArea) {
  HoverTooltip tip(frame);
  struct Case {
    wxRect anchor;
    bool above;
    bool atRightEdge;
  };
  // The first anchor starts 10 pixels above the bottom edge, so the popup has to go above it. The
  // second starts 30 pixels from the right edge and the third lies left of the work area, so both
  // need a sideways shift.
  const Case cases[] = {
      {wxRect(work.x + 50, work.GetBottom() - 10, 100, 20), true, false},
      {wxRect(work.GetRight() - 30, work.y + 50, 100, 20), false, true},
      {wxRect(work.x - 200, work.y + 50, 100, 20), false, false},
  };
  for (const Case& c : cases) {
    tip.hide();
    tip.arm("a name that is long enough to need some room", c.anchor);
    tip.showNow();
    ASSERT_TRUE(tip.isShown());
    const wxRect r = tip.window()->GetScreenRect();
    EXPECT_GE(r.x, work.x);
    EXPECT_GE(r.y, work.y);
    if (c.above) {
      // GetBottom() is the last row inside the popup. With an anchor at y = 1000 and a gap of 2
      // that is 997, which leaves rows 998 and 999 free.
      EXPECT_EQ(r.GetBottom(), c.anchor.y - frame->FromDIP(2) - 1);
    } else {
      EXPECT_GT(r.y, c.anchor.y);
    }
    if (c.atRightEdge) {
      EXPECT_EQ(r.x + r.width, work.x + work.width - 1);
    }
  }
}

TEST_F(HoverTooltipTest, LongTextsBreakAfterSeparatorsInTheSecondHalfOfALine) {
  auto* window = new TooltipWindow(frame);
  const wxString path = "/home/someone/projects/a-folder-with-a-long-name/and/the/file.txt";
  window->setText(path, 260);
  ASSERT_GT(window->textLines().size(), 1u);
  wxString joined;
  for (const wxString& line : window->textLines()) {
    joined += line;
    // The last line is told apart by its address, because it ends with the text and needs no
    // separator there.
    if (&line != &window->textLines().back()) {
      const wxUniChar last = line.Last();
      EXPECT_TRUE(last == '/' || last == '-') << line;
    }
  }
  EXPECT_EQ(joined, path) << "nothing is lost or trimmed";

  // A word without separators must still be broken to keep within the width.
  const wxString word(wxUniChar('W'), 200);
  window->setText(word, 200);
  ASSERT_GT(window->textLines().size(), 2u);
  EXPECT_LE(window->GetClientSize().GetWidth(), 200);

  window->setText("", 200);
  EXPECT_EQ(window->textLines().size(), 1u);
  window->Destroy();
}

}  // namespace
}  // namespace tsl
