// The cursor rows of the two panels as the screen shows them: the row of the list with the
// keyboard in the focused look, the other panel's row in the unfocused one, told apart at a
// glance in the light and the dark theme and in both selection modes; after the keyboard moves
// to the other panel, and after a dialog that covered part of both rows closes.
#include "app/main_frame_fixture.h"
#include "core/preferences.h"
#include "session/appearance.h"
#include "support/painted_rows.h"
#include "support/screen_pixels.h"
#include "ui/colours.h"
#include "views/file_list_view.h"
#include "views/listing_view.h"
#include "views/mark_selection.h"

#include <fmt/format.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <wx/dialog.h>
#include <wx/settings.h>
#include <wx/timer.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace tsl {
namespace {

// GTK takes GTK_THEME over the program's light or dark wish: the cases need the wish obeyed.
class CursorRowsTheme {
 public:
  explicit CursorRowsTheme(Theme wanted) {
    if (const char* was = std::getenv("GTK_THEME")) was_ = was;
    unsetenv("GTK_THEME");
    theme = wanted;
    setAppAppearance(wanted);
  }
  ~CursorRowsTheme() {
    if (was_) setenv("GTK_THEME", was_->c_str(), 1);
    theme = Theme::System;
    setAppAppearance(Theme::System);
  }

 private:
  std::optional<std::string> was_;
};

// What a window manager does when a window is activated: the server's keyboard focus goes to
// it. When that window goes, the focus goes back to following the pointer, as the server
// without a window manager had it.
void giveKeyboard(wxWindow* window) {
  GdkWindow* gdkWindow = gtk_widget_get_window(window->GetHandle());
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_window_get_display(gdkWindow));
  XSetInputFocus(display, GDK_WINDOW_XID(gdkWindow), RevertToPointerRoot, CurrentTime);
  XSync(display, False);
}

// The server's keyboard back to following the pointer, as the server without a window manager
// had it before the case.
void keyboardFollowsPointer() {
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  XSetInputFocus(display, PointerRoot, RevertToPointerRoot, CurrentTime);
  XSync(display, False);
}

int cursorRowsDistance(const wxColour& a, const wxColour& b) {
  return std::abs(a.Red() - b.Red()) + std::abs(a.Green() - b.Green()) +
         std::abs(a.Blue() - b.Blue());
}

class CursorRowsTest : public MainFrameTest,
                       public ::testing::WithParamInterface<std::tuple<Theme, SelectionMode>> {
 protected:
  void TearDown() override {
    keyboardFollowsPointer();
    selectionMode = SelectionMode::System;
    MainFrameTest::TearDown();
  }

  // The cursor row of a panel's list as the screen shows it, in three parts: its left quarter,
  // its middle and its right quarter, each by the colour most of its pixels have.
  struct RowFills {
    wxColour left, middle, right;
  };
  RowFills cursorRowFills(int index) {
    Panel* panel = panels().panelAt(index);
    auto* list = dynamic_cast<FileListView*>(panel->listingView());
    wxWindow* window = panel->listingView()->window();
    // As the screen shows the list now, without asking it to repaint: what an uncovered part
    // was painted with is what the user sees.
    const wxImage image = test::screenPixels(*window, false);
    const int y = list->headerHeight() + (list->cursorIndex() - list->topRow()) * list->rowHeight();
    const int width = window->GetClientSize().GetWidth();
    const auto part = [&](int from, int to) {
      return test::bandFill(image.GetSubImage(wxRect(from, y, to - from, list->rowHeight())), 0,
                            list->rowHeight());
    };
    return {part(0, width / 4), part(width * 3 / 8, width * 5 / 8), part(width * 3 / 4, width)};
  }

  // Every part of both cursor rows has the look of its list's focus; why not, when not.
  bool rowsShowFocus(int focused, std::string* why) {
    const wxColour ground = wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX);
    const wxColour text = wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOXTEXT);
    bool ok = true;
    why->clear();
    for (int index = 0; index < 2; ++index) {
      const wxColour wanted = cursorRowFill(index == focused, ground, text);
      const RowFills fills = cursorRowFills(index);
      for (const wxColour& seen : {fills.left, fills.middle, fills.right}) {
        if (cursorRowsDistance(seen, wanted) <= 6) continue;
        ok = false;
        *why += fmt::format("panel {} ({}): {} on screen, {} wanted\n", index,
                            index == focused ? "focused" : "not focused", test::css(seen),
                            test::css(wanted));
      }
    }
    return ok;
  }

  void expectFocusShown(int focused, const char* stage) {
    std::string why;
    EXPECT_TRUE(
        test::waitFor([&] { return rowsShowFocus(focused, &why); }, std::chrono::seconds(3)))
        << stage << "\n"
        << why;
  }
};

TEST_P(CursorRowsTest, TheFocusedAndTheOtherCursorRowAreToldApartAndRepaintedWhole) {
  const auto [wanted, mode] = GetParam();
  CursorRowsTheme obeyed(wanted);
  selectionMode = mode;
  open();
  frame->SetSize(0, 0, 1200, 600);
  ASSERT_EQ(panels().panelCount(), 2);
  ASSERT_TRUE(allSettled());
  for (int index = 0; index < 2; ++index)
    ASSERT_NE(dynamic_cast<FileListView*>(panels().panelAt(index)->listingView()), nullptr);
  const int first = focusedIndex();
  ASSERT_GE(first, 0);
  // The keys go to the window, wherever the pointer is.
  giveKeyboard(frame);

  // The two fills stand apart as clearly as a marked row from an unmarked one would need to.
  const wxColour ground = wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX);
  const wxColour text = wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOXTEXT);
  EXPECT_GE(contrastRatio(cursorRowFill(true, ground, text), cursorRowFill(false, ground, text)),
            1.4)
      << test::css(cursorRowFill(true, ground, text)) << " against "
      << test::css(cursorRowFill(false, ground, text));
  expectFocusShown(first, "at the start");

  // The keyboard moves to the other panel: both rows change their look.
  press(WXK_TAB);
  ASSERT_TRUE(test::waitFor([&] { return focusedIndex() == 1 - first; }));
  expectFocusShown(1 - first, "after Tab");

  // A dialog over the middle of both cursor rows, then gone: the uncovered parts come back in
  // the look the rows have now.
  const wxRect left = panels().panelAt(0)->listingView()->window()->GetScreenRect();
  const wxRect right = panels().panelAt(1)->listingView()->window()->GetScreenRect();
  wxDialog dialog(
      frame, wxID_ANY, "Covering", wxPoint(left.GetLeft() + left.GetWidth() / 3, 0),
      wxSize(right.GetLeft() + right.GetWidth() * 2 / 3 - left.GetLeft() - left.GetWidth() / 3,
             left.GetTop() + left.GetHeight() / 2));
  // The dialog takes the keyboard, as a window manager gives it to a new dialog, which leaves
  // the main window inactive; meanwhile the lists repaint (as a listing that changes does), and
  // the dialog closes.
  wxTimer closer;
  const auto shown = std::chrono::steady_clock::now();
  bool frameWentInactive = false;
  closer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    if (!dialog.IsShownOnScreen()) return;
    if (frame->IsActive()) {
      giveKeyboard(&dialog);
    } else if (!frameWentInactive) {
      frameWentInactive = true;
      for (int index = 0; index < 2; ++index) {
        wxWindow* list = panels().panelAt(index)->listingView()->window();
        list->Refresh();
        list->Update();
      }
      dialog.EndModal(wxID_OK);
    }
    if (std::chrono::steady_clock::now() - shown > std::chrono::seconds(10))
      dialog.EndModal(wxID_CANCEL);
  });
  closer.Start(100);
  dialog.ShowModal();
  closer.Stop();
  ASSERT_TRUE(frameWentInactive) << "the dialog never took the keyboard";
  giveKeyboard(frame);
  ASSERT_TRUE(test::waitFor([&] { return frame->IsActive() && focusedIndex() == 1 - first; }));
  expectFocusShown(1 - first, "after the dialog closed");
}

INSTANTIATE_TEST_SUITE_P(
    ThemesAndModes, CursorRowsTest,
    ::testing::Combine(::testing::Values(Theme::Light, Theme::Dark),
                       ::testing::Values(SelectionMode::System, SelectionMode::Classic)),
    [](const auto& info) {
      return fmt::format("{}{}", std::get<0>(info.param) == Theme::Light ? "Light" : "Dark",
                         std::get<1>(info.param) == SelectionMode::Classic ? "Classic" : "System");
    });

}  // namespace
}  // namespace tsl
