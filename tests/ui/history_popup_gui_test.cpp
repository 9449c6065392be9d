/*
 * Checks the popup list of history entries: the mapping of rows to entries, scrolling, shortened
 * lines, keys, mouse and the single result it reports. Open shows a popup over a frame and
 * collects each reported index and flag. Most tests call the popup's methods or hand events to its
 * handler, so the state can be read right after; only the real pointer move has to be awaited.
 * Rows count from the top of the list and entries from the oldest, so the two differ when the
 * newest is on top.
 */
#include "ui/history_popup.h"

#include "support/gui_test.h"
#include "ui/settled_owner.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <memory>
#include <optional>
#include <utility>

namespace tsl {
namespace {

// The number in each text equals its index, so a line shows which entry it came from.
std::vector<wxString> numbered(int count) {
  std::vector<wxString> entries;
  for (int i = 0; i < count; ++i) entries.push_back(wxString::Format("/home/me/dir%02d", i));
  return entries;
}

// A wide frame holding one popup opened over it, with the results the popup reported.
class Open {
 public:
  Open(const std::vector<wxString>& entries, int current, int highlighted, bool newestTop) {
    frame = new wxFrame(nullptr, wxID_ANY, "history", wxPoint(40, 40), wxSize(900, 600));
    auto* field = new wxTextCtrl(frame, wxID_ANY);
    test::showSettled(frame, field);
    // The callback holds a pointer to this object, so an Open must stay where it was built for as
    // long as its popup lives.
    popup = new HistoryPopup(
        frame, entries, current, highlighted, newestTop, *wxBLUE,
        [this](std::int32_t index, bool flag) { results.emplace_back(index, flag); });
    popup->popupAt(frame);
    test::waitFor([&] { return popup->IsShownOnScreen(); });
  }
  ~Open() {
    // The popup goes before the frame it was opened over, and the events are pumped while results
    // still exists for the callback.
    popup->Destroy();
    frame->Destroy();
    test::pumpEvents();
  }

  // Hands the event straight to the popup, with the position in client coordinates and no real
  // pointer involved.
  void mouse(wxEventType type, wxPoint at, bool leftDown = false) {
    wxMouseEvent event(type);
    event.SetPosition(at);
    event.m_leftDown = leftDown;
    event.SetEventObject(popup);
    popup->GetEventHandler()->ProcessEvent(event);
  }
  // A third of the way across keeps the point clear of the scroll bar at the right edge.
  wxPoint rowCentre(int visibleRow) const {
    return {popup->GetClientSize().x / 3,
            popup->listTop() + visibleRow * popup->rowHeight() + popup->rowHeight() / 2};
  }
  // For a bar 9 pixels wide this is 4 pixels in from the right edge, inside the bar.
  int scrollColumn() const { return popup->GetClientSize().x - popup->scrollbarWidth() / 2; }

  wxFrame* frame;
  HistoryPopup* popup;
  std::vector<std::pair<std::int32_t, bool>> results;
};

TEST(HistoryPopupTest, NewestOnTopMarksTheCurrentEntryAndScrollsTenRows) {
  // With 25 entries and the newest on top, row r shows entry 24 - r: the current entry 24 is row 0
  // and the highlighted entry 23 is row 1.
  Open open(numbered(25), 24, 23, true);
  HistoryPopup& p = *open.popup;
  EXPECT_EQ(p.entryOfRow(0), 24);
  EXPECT_EQ(p.lines()[0], "/home/me/dir24");
  EXPECT_EQ(p.currentRow(), 0);
  EXPECT_EQ(p.highlight(), 1);
  EXPECT_EQ(p.visibleRows(), 10);
  EXPECT_EQ(p.scrollbarWidth(), p.FromDIP(9));
  EXPECT_EQ(p.top(), 0);

  // Centred on its anchor.
  const wxRect anchor = open.frame->GetScreenRect();
  const wxRect rect = p.GetScreenRect();
  // Halving odd sizes rounds, so a centre may be off by one pixel.
  EXPECT_NEAR(rect.x + rect.width / 2, anchor.x + anchor.width / 2, 1);
  EXPECT_NEAR(rect.y + rect.height / 2, anchor.y + anchor.height / 2, 1);
}

TEST(HistoryPopupTest, TheHighlightKeepsOneRowOfContextWhileScrolling) {
  Open open(numbered(25), -1, 0, false);
  HistoryPopup& p = *open.popup;
  EXPECT_EQ(p.currentRow(), -1);
  p.selectPrevious();
  EXPECT_EQ(p.highlight(), 0) << "nothing above the first row";
  for (int i = 0; i < 8; ++i) p.selectNext();
  EXPECT_EQ(std::make_pair(p.highlight(), p.top()), std::make_pair(8, 0));
  // Ten rows are visible. At row 8 row 9 still shows below it; at row 9 the list must scroll by
  // one to show row 10.
  p.selectNext();
  EXPECT_EQ(std::make_pair(p.highlight(), p.top()), std::make_pair(9, 1))
      << "one row stays visible below";
  p.pageDown();
  // A page is ten rows for both: highlight 9 to 19, top 1 to 11.
  EXPECT_EQ(std::make_pair(p.highlight(), p.top()), std::make_pair(19, 11));
  p.selectLast();
  // There is no row after 24 to keep in view, so the top stops at 25 - 10 = 15.
  EXPECT_EQ(std::make_pair(p.highlight(), p.top()), std::make_pair(24, 15));
  p.selectNext();
  EXPECT_EQ(std::make_pair(p.highlight(), p.top()), std::make_pair(24, 15));
  for (int i = 0; i < 9; ++i) p.selectPrevious();
  EXPECT_EQ(std::make_pair(p.highlight(), p.top()), std::make_pair(15, 14))
      << "one row stays visible above";
  // The first page goes from 15 to 5, the second would pass the start and stops at 0.
  p.pageUp();
  p.pageUp();
  EXPECT_EQ(std::make_pair(p.highlight(), p.top()), std::make_pair(0, 0));
}

TEST(HistoryPopupTest, LongEntriesAreShortenedInTheMiddle) {
  struct Case {
    const char* entry;
    int columns;
    const char* line;
  };
  // The dots count towards the width: the first line is a head of 14 characters, 3 dots and a tail
  // of 13, together 30.
  const Case cases[] = {
      {R"(C:\Users\name\Documents\Projects\alpha\beta)", 30, R"(C:\Users\name\...ts\alpha\beta)"},
      {R"(\\server\share\dir\deeper\and\deeper)", 24, R"(\\server\share\...deeper)"},
      {"/home/me/projects/tessaline/src/ui", 28, "/home/me/projects/.../src/ui"},
      {"a-very-long-file-name-without-any-folders.txt", 20, "a-very-l...lders.txt"},
      {"/short/enough", 16, "/short/enough"},
      // Too little room after the head: cut in the middle instead.
      {"/home/someone-with-a-long-name/x/y", 20, "/home/so...-name/x/y"},
  };
  for (const Case& c : cases) {
    const wxString line = abbreviateHistoryLine(c.entry, c.columns);
    EXPECT_EQ(line, c.line) << c.entry;
    // Only entries that are too long come out at exactly the full width; shorter ones are left as
    // they are, without padding.
    if (wxString(c.entry).length() > std::size_t(c.columns)) {
      EXPECT_EQ(line.length(), std::size_t(c.columns)) << c.entry;
    }
  }
}

TEST(HistoryPopupTest, AShortListHasNoScrollBarAndItsOwnHeight) {
  Open open({"a", "b", "c", "d"}, 2, 2, false);
  HistoryPopup& p = *open.popup;
  EXPECT_EQ(p.visibleRows(), 4);
  EXPECT_EQ(p.scrollbarWidth(), 0);
  EXPECT_TRUE(p.thumbRect().IsEmpty());
  EXPECT_EQ(p.GetClientSize().y, 4 * p.rowHeight() + p.FromDIP(8));
  EXPECT_EQ(p.columns(), 16) << "never narrower than sixteen characters";
}

TEST(HistoryPopupTest, EndsOnceWithTheChoice) {
  {
    Open open(numbered(5), 4, 3, false);
    open.popup->choose(true);
    // The popup has ended with the first choice, so neither this call nor the dismissal may report
    // again.
    open.popup->choose(false);
    open.popup->dismiss();
    ASSERT_EQ(open.results.size(), 1u);
    EXPECT_EQ(open.results[0], std::make_pair(3, true)) << "the owner's flag is reported";
    EXPECT_FALSE(open.popup->IsShown());
    EXPECT_FALSE(open.popup->isWatching());
  }
  {
    // Keys reaching the popup itself: Ctrl+Shift+N moves, Enter chooses with the flag off.
    Open open(numbered(5), -1, 4, true);
    // Ctrl+Shift+N and the keypad's Down move one row each, from 0 to 2, while Ctrl+N alone moves
    // nothing. Shift held with Enter does not turn the flag on.
    for (auto [code, modifiers] :
         {std::pair{int('N'), wxMOD_CONTROL | wxMOD_SHIFT}, std::pair{int('N'), int(wxMOD_CONTROL)},
          std::pair{int(WXK_NUMPAD_DOWN), int(wxMOD_NONE)},
          std::pair{int(WXK_RETURN), int(wxMOD_SHIFT)}}) {
      wxKeyEvent key(wxEVT_CHAR_HOOK);
      key.m_keyCode = code;
      key.SetControlDown(modifiers & wxMOD_CONTROL);
      key.SetShiftDown(modifiers & wxMOD_SHIFT);
      key.SetEventObject(open.popup);
      open.popup->GetEventHandler()->ProcessEvent(key);
    }
    ASSERT_EQ(open.results.size(), 1u);
    EXPECT_EQ(open.results[0], std::make_pair(2, false)) << "rows 0, 1, 2 show entries 4, 3, 2";
  }
  {
    Open open(numbered(5), -1, 0, false);
    open.popup->dismiss();
    open.popup->choose(false);
    ASSERT_EQ(open.results.size(), 1u);
    // A dismissal reports index -1, which is how an owner tells it from a choice.
    EXPECT_EQ(open.results[0], std::make_pair(-1, false));
  }
}

TEST(HistoryPopupTest, TheMouseHighlightsChoosesAndScrolls) {
  Open open(numbered(25), -1, 0, false);
  HistoryPopup& p = *open.popup;

  // A real pointer moved onto the fourth row highlights it.
  wxUIActionSimulator sim;
  sim.MouseMove(p.ClientToScreen(open.rowCentre(3)));
  ASSERT_TRUE(test::waitFor([&] { return p.highlight() == 3; }));
  // The rows change under the resting pointer: its motion at the same place changes nothing.
  p.selectFirst();
  // The popup compares the position with the last one it saw, so a motion event without movement
  // does not pull the highlight back from the row chosen by key.
  open.mouse(wxEVT_MOTION, open.rowCentre(3));
  EXPECT_EQ(p.highlight(), 0);

  // The wheel moves the highlight itself.
  wxMouseEvent wheel(wxEVT_MOUSEWHEEL);
  // A negative rotation goes down. Of the two upward turns that follow, the first goes from 1 to 0
  // and the second has no row left to go to.
  wheel.m_wheelRotation = -120;
  p.GetEventHandler()->ProcessEvent(wheel);
  EXPECT_EQ(p.highlight(), 1);
  wheel.m_wheelRotation = 120;
  p.GetEventHandler()->ProcessEvent(wheel);
  p.GetEventHandler()->ProcessEvent(wheel);
  EXPECT_EQ(p.highlight(), 0);

  // The track below the thumb pages down; dragging the thumb to the bottom reaches the end.
  const wxRect thumb = p.thumbRect();
  open.mouse(wxEVT_LEFT_DOWN, {open.scrollColumn(), thumb.GetBottom() + 20});
  // One page down from row 0.
  EXPECT_EQ(p.highlight(), 10);
  const wxRect moved = p.thumbRect();
  EXPECT_GT(moved.y, thumb.y) << "the thumb follows the highlight";
  // Pressing inside the thumb starts a drag instead of paging. The motion then needs the button
  // held, and its position below the window is limited to the last row.
  open.mouse(wxEVT_LEFT_DOWN, {open.scrollColumn(), moved.y + 2});
  open.mouse(wxEVT_MOTION, {open.scrollColumn(), p.GetClientSize().y + 50}, true);
  EXPECT_EQ(p.highlight(), 24);
  open.mouse(wxEVT_LEFT_UP, {open.scrollColumn(), p.GetClientSize().y + 50});
  EXPECT_TRUE(open.results.empty()) << "scrolling chooses nothing";

  // A click on a row chooses its entry.
  open.mouse(wxEVT_LEFT_DOWN, open.rowCentre(2));
  ASSERT_EQ(open.results.size(), 1u);
  // The list is still scrolled after the drag, so the visible row is added to the top row; with
  // the oldest first, row and entry are the same number.
  EXPECT_EQ(open.results[0], std::make_pair(p.top() + 2, false));
}

}  // namespace
}  // namespace tsl
