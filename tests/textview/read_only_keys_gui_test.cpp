#include "textview/styled_text.h"

#include "support/gui_test.h"
#include "support/scroll_bar.h"
#include "support/ui_actions.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/frame.h>
#include <wx/stc/stc.h>
#include <wx/uiaction.h>

#include <string>

namespace tsl {
namespace {

// A read-only control that passes its keys through the helper, as the viewers do, and records
// what the helper answered.
class ReadOnlyKeysTest : public testing::Test {
 protected:
  void SetUp() override {
    frame = new wxFrame(nullptr, wxID_ANY, "keys", wxPoint(40, 40), wxSize(700, 500));
    view = new wxStyledTextCtrl(frame, wxID_ANY, wxPoint(0, 0), wxSize(600, 400));
    view->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& event) {
      handled = handleReadOnlyKey(view, event);
      ++keys;
      if (!handled) event.Skip();
    });
  }
  void TearDown() override {
    frame->Destroy();
    test::pumpEvents();
  }

  void show(const std::string& text) {
    view->SetText(wxString::FromUTF8(text));
    view->SetReadOnly(true);
    frame->Show();
    frame->Raise();
    view->SetFocus();
    ASSERT_TRUE(test::waitFor([&] {
      if (!frame->IsActive()) frame->Raise();
      return frame->IsActive() && wxWindow::FindFocus() == view && view->LinesOnScreen() > 3;
    }));
  }

  // Presses one real key and waits until the control's key handler has seen it.
  bool press(int code, int modifiers = wxMOD_NONE) {
    const int before = keys;
    wxUIActionSimulator().Char(code, modifiers);
    EXPECT_TRUE(test::waitFor([&] { return keys > before; })) << "key " << code;
    test::pumpEvents();
    return handled;
  }

  wxFrame* frame = nullptr;
  wxStyledTextCtrl* view = nullptr;
  bool handled = false;
  int keys = 0;
};

std::string numberedLines(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += fmt::format("line {}\n", i);
  return text;
}

TEST_F(ReadOnlyKeysTest, NavigationKeysScrollWithoutMovingTheCaret) {
  show(numberedLines(300));
  const int page = view->LinesOnScreen();
  const int lastFirst = view->GetLineCount() - page;
  view->GotoPos(view->PositionFromLine(110) + 2);
  const int caret = view->GetCurrentPos();

  struct Case {
    const char* what;
    int code;
    int modifiers;
    int firstAfter;
  };
  const Case cases[] = {
      {"down", WXK_DOWN, wxMOD_NONE, 101},
      {"keypad down", WXK_NUMPAD_DOWN, wxMOD_NONE, 101},
      {"up", WXK_UP, wxMOD_NONE, 99},
      {"page down", WXK_PAGEDOWN, wxMOD_NONE, 100 + page - 1},
      {"shift page down", WXK_PAGEDOWN, wxMOD_SHIFT, 100 + page - 1},
      {"page up", WXK_PAGEUP, wxMOD_NONE, 100 - (page - 1)},
      {"home", WXK_HOME, wxMOD_NONE, 0},
      {"end", WXK_END, wxMOD_NONE, lastFirst},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    view->SetFirstVisibleLine(100);
    EXPECT_TRUE(press(c.code, c.modifiers));
    EXPECT_EQ(view->GetFirstVisibleLine(), c.firstAfter);
    EXPECT_EQ(view->GetCurrentPos(), caret);
    EXPECT_EQ(view->GetSelectionStart(), view->GetSelectionEnd());
  }

  // With Ctrl or Alt held the key belongs to the caller.
  view->SetFirstVisibleLine(100);
  EXPECT_FALSE(press(WXK_DOWN, wxMOD_ALT));
  EXPECT_FALSE(press(WXK_END, wxMOD_CONTROL));
  EXPECT_FALSE(press('A'));
}

TEST_F(ReadOnlyKeysTest, SidewaysStepsStayInsideTheText) {
  view->SetScrollWidth(1);
  view->SetScrollWidthTracking(true);
  show(std::string(400, 'x') + "\n" + numberedLines(10));
  // The scroll width grows to the long line once it has been drawn.
  ASSERT_TRUE(test::waitFor([&] { return view->GetScrollWidth() > view->GetClientSize().x; }));
  const int step = 4 * view->TextWidth(wxSTC_STYLE_DEFAULT, "M");
  const int widest = view->GetScrollWidth() - view->GetClientSize().x;
  EXPECT_TRUE(press(WXK_RIGHT));
  EXPECT_EQ(view->GetXOffset(), std::min(step, widest));
  EXPECT_TRUE(press(WXK_LEFT));
  EXPECT_EQ(view->GetXOffset(), 0);
  EXPECT_TRUE(press(WXK_LEFT));
  EXPECT_EQ(view->GetXOffset(), 0);
  for (int i = 0; i < widest / step + 2; ++i) press(WXK_RIGHT);
  EXPECT_EQ(view->GetXOffset(), widest);
}

TEST_F(ReadOnlyKeysTest, NarrowTextAndShortWindowsScrollSafely) {
  view->SetScrollWidth(1);
  view->SetScrollWidthTracking(true);
  show(numberedLines(50));
  EXPECT_TRUE(press(WXK_RIGHT));
  EXPECT_EQ(view->GetXOffset(), 0);

  // Only one line fits: a page still moves, by one line. A window this low is lower than the
  // toolkit's scroll bar can be laid out in, so the bar goes first; the viewers never get this
  // low (their windows keep a minimum height).
  test::hideVerticalScrollBar(view);
  view->SetSize(wxSize(600, view->TextHeight(0) * 3 / 2));
  // Laid out at that height within the case, where a toolkit message would fail it.
  ASSERT_TRUE(test::waitFor([&] {
    GtkAllocation box{};
    gtk_widget_get_allocation(static_cast<GtkWidget*>(view->GetHandle()), &box);
    return box.height == view->GetSize().GetHeight() && view->LinesOnScreen() == 1;
  }));
  view->SetFirstVisibleLine(10);
  EXPECT_TRUE(press(WXK_PAGEDOWN));
  EXPECT_EQ(view->GetFirstVisibleLine(), 11);
  EXPECT_TRUE(press(WXK_PAGEUP));
  EXPECT_EQ(view->GetFirstVisibleLine(), 10);
}

}  // namespace
}  // namespace tsl
