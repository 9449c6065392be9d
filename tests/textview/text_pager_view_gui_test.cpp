#include "textview/text_pager_view.h"

#include "support/clipboard_text.h"
#include "support/gui_test.h"
#include "support/painted_rows.h"
#include "support/screen_pixels.h"
#include "support/scroll_bar.h"
#include "support/ui_actions.h"
#include "ui/clipboard.h"
#include "ui/colours.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/frame.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/uiaction.h>

#include <string>
#include <vector>

namespace tsl {
namespace {

// Line i reads "line i", so a text names the index that topLine and findMatchLine report. Cases
// overwrite single entries to plant their matches.
std::vector<wxString> pagerLines(int count) {
  std::vector<wxString> lines;
  lines.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) lines.push_back(wxString::Format("line %d", i));
  return lines;
}

class TextPagerViewTest : public testing::Test {
 protected:
  void SetUp() override {
    frame = new wxFrame(nullptr, wxID_ANY, "pager", wxPoint(30, 30), wxSize(600, 400));
    pager = new TextPagerView(frame, FontScope::Viewers);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(pager, 1, wxEXPAND);
    frame->SetSizer(sizer);
    frame->Show();
    frame->Raise();
    frame->Layout();
    // Page sizes are taken from rows(), so the sizer must have given the view its height before a
    // case starts.
    ASSERT_TRUE(test::waitFor([&] { return rows() > 5; }));
    pager->SetFocus();
    ASSERT_TRUE(test::waitFor([&] {
      // Raising is a request to the window manager, so it is repeated on each poll until the frame
      // is active.
      if (!frame->IsActive()) frame->Raise();
      return frame->IsActive() && wxWindow::FindFocus() == pager;
    }));
  }
  void TearDown() override {
    frame->Destroy();
    test::pumpEvents();
  }

  // Counts the lines that fit below the status row at the present height, so it is asked again
  // after a resize. At one and a half row heights it is 0.
  int rows() const { return pager->linesPerPage(pager->GetClientSize().GetHeight()); }
  static void key(int code, int modifiers = wxMOD_NONE) { test::typeKey(code, modifiers); }
  // Sends one key per byte, so it suits ASCII text only.
  static void type(const char* text) {
    for (const char* c = text; *c; ++c) test::typeKey(*c);
  }
  // A point on screen inside line's row, at a fractional column.
  wxPoint screenAt(int line, double column) const {
    // Scrolled text moves left, hence the subtracted offset. Column 6.1 aims just past the left
    // edge of the character at index 6.
    const int x =
        pager->textMargin() - pager->leftOffset() + static_cast<int>(column * pager->charWidth());
    const int y = (line - pager->topLine() + 1) * pager->rowHeight() + pager->rowHeight() / 2;
    return pager->ClientToScreen(wxPoint(x, y));
  }
  static void movePointer(const wxPoint& to) {
    wxUIActionSimulator().MouseMove(to);
    // A simulated move may take effect late, so the pointer's position is polled before going on;
    // a press sent at once could land at the old point.
    test::waitFor([&] { return wxGetMousePosition() == to; });
    test::pumpEvents();
  }
  void drag(const wxPoint& from, const wxPoint& to) {
    wxUIActionSimulator mouse;
    movePointer(from);
    mouse.MouseDown();
    // The view holds the mouse capture from press to release. Waiting for it at both ends shows
    // that each button event was handled before the next step.
    ASSERT_TRUE(test::waitFor([&] { return pager->HasCapture(); }));
    movePointer(to);
    mouse.MouseUp();
    ASSERT_TRUE(test::waitFor([&] { return !pager->HasCapture(); }));
  }
  void doubleClick(const wxPoint& at, const wxString& selects) {
    movePointer(at);
    wxUIActionSimulator().MouseDblClick();
    EXPECT_TRUE(test::waitFor([&] { return pager->selectedText() == selects; }))
        << "selected " << pager->selectedText();
  }

  wxFrame* frame = nullptr;
  TextPagerView* pager = nullptr;
};

TEST_F(TextPagerViewTest, NoLinesStillShowsTheHeaderAndAFindFailsInRed) {
  pager->setLines("", {});
  // The last top line would be the line count less a page, which is negative here, so End and Page
  // Down have to stop at 0.
  for (int code : {WXK_END, WXK_DOWN, WXK_PAGEDOWN, WXK_HOME, WXK_UP}) {
    key(code);
    EXPECT_EQ(pager->topLine(), 0);
  }
  const wxColour highlight = highlightFill(wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX));
  const wxImage shown = test::screenPixels(*pager);
  EXPECT_TRUE(test::sameRgb(test::bandFill(shown, 0, pager->rowHeight() - 1), highlight))
      << test::css(test::bandFill(shown, 0, pager->rowHeight() - 1));

  type("q");
  EXPECT_TRUE(pager->isFinding());
  EXPECT_FALSE(pager->lastFindSucceeded());
  // Painting follows the key press with a delay, so the screen is polled. Glyph edges blend with
  // the background, so pixels only near the red count too.
  const wxImage box = test::waitForPixels(*pager, [](const wxImage& image) {
    return test::pixelsNear(image, wxColour(208, 43, 43), 40) > 3;
  });
  EXPECT_GT(test::pixelsNear(box, wxColour(208, 43, 43), 40), 3) << "the find text is red";
}

// The find starts at the line that was on top when typing began, ignores case, wraps both
// ways, and Esc and Enter leave it differently.
TEST_F(TextPagerViewTest, TypingFindsFromTheTopLineAndWrapsEitherWay) {
  std::vector<wxString> lines = pagerLines(300);
  // The three lines with ab, in differing case, are 5, 150 and 250; the plain "line N" texts hold
  // none.
  lines[5] = "first xAByz";
  lines[150] = "second ab";
  lines[250] = "third Ab";
  pager->setLines("status", lines);
  for (int i = 0; i < 4; ++i) key(WXK_PAGEDOWN);
  // The page size depends on font and window, so the asserts make sure that four pages end between
  // the first two matches. Otherwise 150 would not be the first one found.
  const int startTop = pager->topLine();
  ASSERT_GT(startTop, 5);
  ASSERT_LT(startTop, 150);

  type("ab");
  EXPECT_TRUE(pager->isFinding());
  EXPECT_EQ(pager->findText(), "ab");
  EXPECT_EQ(pager->findMatchLine(), 150);
  EXPECT_EQ(pager->selectedText(), "ab");
  EXPECT_LE(pager->topLine(), 150);
  EXPECT_GT(pager->topLine() + rows(), 150) << "the match is on screen";

  key(WXK_DOWN);
  EXPECT_EQ(pager->findMatchLine(), 250);
  key(WXK_DOWN);
  EXPECT_EQ(pager->findMatchLine(), 5) << "past the last match back to the first";
  // The selection is the line's own text, AB out of "first xAByz", not the typed ab.
  EXPECT_EQ(pager->selectedText(), "AB");
  key(WXK_UP);
  EXPECT_EQ(pager->findMatchLine(), 250) << "before the first back to the last";

  key(WXK_ESCAPE);
  EXPECT_FALSE(pager->isFinding());
  EXPECT_EQ(pager->topLine(), startTop) << "Esc puts the view back";
  EXPECT_EQ(pager->selectedText(), "");

  type("first");
  EXPECT_EQ(pager->findMatchLine(), 5) << "after the last line the find goes on from the top";
  key(WXK_ESCAPE);

  type("sec");
  key(WXK_RETURN);
  EXPECT_FALSE(pager->isFinding());
  EXPECT_EQ(pager->selectedText(), "sec") << "Enter keeps the match";
  EXPECT_GT(pager->topLine() + rows(), 150);
  EXPECT_LE(pager->topLine(), 150);
  const int afterEnter = pager->topLine();
  EXPECT_NE(afterEnter, startTop);

  // A find that fails leaves the view alone; deleting its last character leaves it as Esc.
  key(WXK_HOME);
  type("zz");
  EXPECT_FALSE(pager->lastFindSucceeded());
  EXPECT_EQ(pager->topLine(), 0);
  key(WXK_BACK);
  EXPECT_TRUE(pager->isFinding());
  EXPECT_EQ(pager->findText(), "z");
  key(WXK_BACK);
  EXPECT_FALSE(pager->isFinding());
  EXPECT_TRUE(pager->lastFindSucceeded());
}

TEST_F(TextPagerViewTest, DraggingSelectsAndCopyPutsTheSelectionOnTheClipboard) {
  const test::PointerBack pointerBack;
  pager->setLines("head", {"alpha beta", "gamma", "delta epsilon"});
  ASSERT_TRUE(copyTextToClipboard("before"));
  key('C', wxMOD_CONTROL);
  EXPECT_EQ(test::clipboardText(), "before") << "nothing selected, nothing copied";

  // Column 6 of "alpha beta" is the b and column 3 of "delta epsilon" follows "del", so the
  // selection runs between these two points, with its lines joined by newlines.
  drag(screenAt(0, 6.1), screenAt(2, 3.1));
  EXPECT_EQ(pager->selectedText(), "beta\ngamma\ndel");
  // The whole of "gamma" is painted selected, its row below the status row and the first line.
  const wxColour highlight = highlightFill(wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX));
  const int h = pager->rowHeight();
  const wxImage shown = test::screenPixels(*pager);
  const wxImage gammaRow = shown.GetSubImage(wxRect(0, 2 * h, shown.GetWidth(), h));
  // The five characters of "gamma" cover 5 * charWidth * h pixels. Half of that is enough, because
  // the glyphs hide part of the fill.
  EXPECT_GE(test::pixelsNear(gammaRow, highlight, 30),
            static_cast<int>(5 * pager->charWidth()) * h / 2);
  key('C', wxMOD_CONTROL);
  EXPECT_EQ(test::clipboardText(), "beta\ngamma\ndel");

  // Dragged backwards, and past a line's end: the same text either way round.
  drag(screenAt(1, 40), screenAt(0, 6.1));
  EXPECT_EQ(pager->selectedText(), "beta\ngamma");

  // Together the two Alt keys put all three lines on the clipboard, without the status text
  // "head".
  key('A', wxMOD_ALT);
  key('C', wxMOD_ALT);
  EXPECT_EQ(test::clipboardText(), "alpha beta\ngamma\ndelta epsilon");
}

TEST_F(TextPagerViewTest, DoubleClickSelectsTheWordAroundTheClick) {
  const test::PointerBack pointerBack;
  pager->setLines("head", {"foo bar", "one\ttwo three"});
  // In "foo bar" the blank has index 3 and the a of bar index 5, so 5.2 falls inside the second
  // word and 3.2 on the blank.
  doubleClick(screenAt(0, 5.2), "bar");
  // A blank between two words: the word before it.
  doubleClick(screenAt(0, 3.2), "foo");
  // A tab bounds a word too.
  doubleClick(screenAt(1, 5.2), "two");
  // After the end of the line: its last word.
  doubleClick(screenAt(1, 30), "three");
}

// The pager shows long listings: a jump to the end is one clamp, a find over all the lines
// builds its lower-cased copies once.
TEST_F(TextPagerViewTest, AHundredThousandLinesScrollToTheEndAndAreSearched) {
  std::vector<wxString> lines = pagerLines(100000);
  lines.back() = "the very LAST line";
  pager->setLines("100000 entries", std::move(lines));
  EXPECT_EQ(pager->GetScrollRange(wxVERTICAL), 100000);
  key(WXK_NUMPAD_END);
  // The largest top line is the line count less a page, which keeps the last line at the bottom
  // with no empty rows after it. With 20 rows that is 99980.
  EXPECT_EQ(pager->topLine(), 100000 - rows());
  EXPECT_EQ(pager->GetScrollPos(wxVERTICAL), 100000 - rows());
  key(WXK_HOME);
  EXPECT_EQ(pager->topLine(), 0);

  type("very last");
  EXPECT_EQ(pager->findMatchLine(), 99999);
  EXPECT_EQ(pager->topLine(), 100000 - rows());
  key(WXK_ESCAPE);
  EXPECT_EQ(pager->topLine(), 0);
}

// Far along a long line, the text on screen is still drawn on both sides of a found match.
TEST_F(TextPagerViewTest, AMatchFarAlongALongLineIsShownWithItsNeighbours) {
  pager->setLines("status", {wxString(2500, 'W') + "MARK" + wxString(2500, 'W')});
  type("mark");
  ASSERT_EQ(pager->selectedText(), "MARK");
  const int width = pager->GetClientSize().GetWidth();
  // The match starts at character 2500, far wider than the window, so the view must have scrolled
  // sideways. This turns the column into a client coordinate, and the asserts check that it is on
  // screen.
  const int matchX =
      pager->textMargin() - pager->leftOffset() + static_cast<int>(2500 * pager->charWidth());
  ASSERT_GT(matchX, 0);
  ASSERT_LT(matchX, width);

  const wxColour fill = wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX);
  const wxColour text = wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOXTEXT);
  const wxColour highlight = highlightFill(wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX));
  const int h = pager->rowHeight();
  const wxImage shown = test::screenPixels(*pager);
  // The only line is painted below the status row, so its band starts at y = h. The outer quarters
  // of the width are checked for ink, as a paint that drew just the match would leave them empty.
  EXPECT_GT(test::inkIn(shown, 0, h, width / 4, h, fill, text).pixels, 20) << "left of the match";
  EXPECT_GT(test::inkIn(shown, 3 * width / 4, h, width / 4, h, fill, text).pixels, 20)
      << "right of the match";
  const wxImage match =
      shown.GetSubImage(wxRect(matchX, h, static_cast<int>(4 * pager->charWidth()), h));
  EXPECT_GT(test::pixelsNear(match, highlight, 30), 0) << "the match";
}

// updateLines swaps the lines under a running find and searches them again, while setLines starts
// over, ending the find and clearing the selection. "wanted" is absent from the 150-line update
// and comes back with the 200 lines.
TEST_F(TextPagerViewTest, FewerLinesPullTheTopBackAndKeepTheFind) {
  std::vector<wxString> lines = pagerLines(200);
  lines[20] = "wanted";
  pager->setLines("reading", lines);
  key(WXK_END);
  ASSERT_EQ(pager->topLine(), 200 - rows());
  pager->updateLines("reading", pagerLines(150));
  // With 20 rows the top goes from 180 back to 130; staying at 180 would show nothing but empty
  // rows.
  EXPECT_EQ(pager->topLine(), 150 - rows()) << "the last line stays at the bottom";

  type("want");
  EXPECT_FALSE(pager->lastFindSucceeded());
  pager->updateLines("read", lines);
  EXPECT_TRUE(pager->isFinding());
  EXPECT_TRUE(pager->lastFindSucceeded()) << "the grown listing is searched again";
  EXPECT_EQ(pager->findMatchLine(), 20);

  pager->setLines("other", pagerLines(3));
  EXPECT_FALSE(pager->isFinding());
  EXPECT_EQ(pager->selectedText(), "");
}

TEST_F(TextPagerViewTest, AWindowShorterThanTwoRowsPagesByOneLine) {
  pager->setLines("status", pagerLines(50));
  // A window this low is lower than the toolkit's scroll bar can be laid out in, so the bar
  // goes first; the program's listings never get this low (their windows keep a minimum height).
  test::hideVerticalScrollBar(pager);
  // The status row takes the first row height and the half left over holds no whole line. A page
  // worked out from zero rows would not move, so one line is the least step.
  frame->SetClientSize(400, pager->rowHeight() + pager->rowHeight() / 2);
  // Laid out at that height within the case, where a toolkit message would fail it.
  ASSERT_TRUE(test::waitFor([&] {
    // The size wxWidgets reports can be ahead of what GTK has laid out, so the widget's own
    // allocation is compared with it.
    GtkAllocation box{};
    gtk_widget_get_allocation(static_cast<GtkWidget*>(pager->GetHandle()), &box);
    return box.height == pager->GetSize().GetHeight() && rows() == 0;
  }));
  key(WXK_PAGEDOWN);
  EXPECT_EQ(pager->topLine(), 1);
  key(WXK_PAGEDOWN);
  EXPECT_EQ(pager->topLine(), 2);
}

TEST_F(TextPagerViewTest, ShiftWheelScrollsSidewaysByFourCharactersAStep) {
  pager->setLines("status", {wxString(400, 'w')});
  // Builds the wheel event by hand and passes it straight to the view's handler, which allows
  // turns smaller than the 120 that make one notch.
  const auto turn = [&](int rotation, bool shift) {
    wxMouseEvent wheel(wxEVT_MOUSEWHEEL);
    wheel.m_wheelRotation = rotation;
    wheel.m_wheelDelta = 120;
    wheel.m_linesPerAction = 3;
    wheel.m_shiftDown = shift;
    wheel.SetEventObject(pager);
    pager->GetEventHandler()->ProcessEvent(wheel);
  };
  // The four widths are multiplied before the fraction is dropped: at 8.4 pixels a character the
  // step is 33, not 32.
  const int step = static_cast<int>(pager->charWidth() * 4);
  turn(-120, true);
  EXPECT_EQ(pager->leftOffset(), step);
  turn(-60, true);
  EXPECT_EQ(pager->leftOffset(), step) << "half a notch waits for the other half";
  turn(-60, true);
  EXPECT_EQ(pager->leftOffset(), 2 * step);
  // The arrow key goes back by the same step as one notch.
  key(WXK_LEFT);
  EXPECT_EQ(pager->leftOffset(), step);
}

}  // namespace
}  // namespace tsl
