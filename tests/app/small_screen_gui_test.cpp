// On a 1024x700 screen, at the usual font size and at the largest the Preferences offer: the
// main window lies within the screen with every bar on it, also once a window manager has
// maximized it into a work area smaller than the screen; the name column keeps a readable width
// before the other columns keep their room; the About and Preferences dialogs fit the screen,
// every piece of the About text can be scrolled into view, and Tab reaches the last control of
// every Preferences page and brings it into view.
#include "app/about_dialog.h"
#include "app/config_dialog.h"
#include "app/main_frame_fixture.h"
#include "core/preferences.h"
#include "panel/tab_strip.h"
#include "support/modal_dialog.h"
#include "support/own_screen.h"
#include "support/ui_actions.h"
#include "ui/function_bar.h"
#include "ui/toggle_switch.h"
#include "views/file_list_view.h"

#include <wx/display.h>
#include <wx/notebook.h>
#include <wx/radiobut.h>
#include <wx/scrolwin.h>
#include <wx/stattext.h>

#include <string>

namespace tsl {
namespace {

std::string smallScreenRect(const wxRect& rect) {
  return std::to_string(rect.x) + "," + std::to_string(rect.y) + " " + std::to_string(rect.width) +
         "x" + std::to_string(rect.height);
}

class SmallScreenTest : public MainFrameTest {
 protected:
  void TearDown() override {
    primaryFontSize = kDefaultPrimaryFontSize;
    MainFrameTest::TearDown();
  }

  // Every bar of the window shows, within the screen and within the window.
  void expectBarsWithin(const wxRect& screen) {
    const wxRect window = frame->GetScreenRect();
    EXPECT_TRUE(screen.Contains(window)) << "the window lies at " << smallScreenRect(window);
    const wxRect client(frame->ClientToScreen(wxPoint(0, 0)), frame->GetClientSize());
    const auto expectShown = [&](wxWindow* bar, const std::string& what) {
      ASSERT_NE(bar, nullptr) << what;
      EXPECT_TRUE(bar->IsShownOnScreen()) << what << " is hidden";
      const wxRect rect = bar->GetScreenRect();
      EXPECT_TRUE(screen.Contains(rect) && client.Contains(rect))
          << what << " lies at " << smallScreenRect(rect) << ", the window's inside at "
          << smallScreenRect(client);
    };
    expectShown(FunctionBar::instance(), "the function-key bar");
    for (int index = 0; index < panels().panelCount(); ++index) {
      Panel* panel = panels().panelAt(index);
      const std::string which = " of panel " + std::to_string(index);
      expectShown(panel->chrome().headerWindow(), "the path bar" + which);
      expectShown(panel->tabBar().tabStrip(), "the tab strip" + which);
      expectShown(panel->listingView()->window(), "the list" + which);
    }
  }

  // The dialog lies within the screen, and what it holds within the dialog: nothing is cut off.
  static void expectWithin(wxDialog& dialog, const wxRect& screen, const std::string& what) {
    dialog.Show();
    ASSERT_TRUE(test::waitFor([&] { return dialog.IsShownOnScreen(); }));
    EXPECT_TRUE(screen.Contains(dialog.GetScreenRect()))
        << what << " lie at " << smallScreenRect(dialog.GetScreenRect());
    const wxRect inside(dialog.ClientToScreen(wxPoint(0, 0)), dialog.GetClientSize());
    for (wxWindow* child : dialog.GetChildren()) {
      if (!child->IsShown() || child->IsTopLevel()) continue;
      EXPECT_TRUE(inside.Contains(child->GetScreenRect()))
          << "a " << child->GetClassInfo()->GetClassName() << " of " << what << " lies at "
          << smallScreenRect(child->GetScreenRect()) << ", the dialog's inside at "
          << smallScreenRect(inside);
    }
  }

  // Every piece of the dialog's text can be scrolled into view inside the dialog.
  static void expectTextReachable(wxDialog& dialog, const std::string& what) {
    const wxRect inside(dialog.ClientToScreen(wxPoint(0, 0)), dialog.GetClientSize());
    std::vector<wxWindow*> pending(dialog.GetChildren().begin(), dialog.GetChildren().end());
    int texts = 0;
    while (!pending.empty()) {
      wxWindow* window = pending.back();
      pending.pop_back();
      for (wxWindow* child : window->GetChildren()) pending.push_back(child);
      if (!dynamic_cast<wxStaticText*>(window) || !window->IsShown()) continue;
      ++texts;
      wxRect visible = inside;
      if (auto* scroller = dynamic_cast<wxScrolledWindow*>(window->GetParent())) {
        int unitX = 1;
        int unitY = 1;
        scroller->GetScrollPixelsPerUnit(&unitX, &unitY);
        const wxPoint at = scroller->CalcUnscrolledPosition(window->GetPosition());
        scroller->Scroll(at.x / std::max(unitX, 1), at.y / std::max(unitY, 1));
        test::pumpEvents();
        visible.Intersect(
            wxRect(scroller->ClientToScreen(wxPoint(0, 0)), scroller->GetClientSize()));
      }
      const wxRect rect = window->GetScreenRect();
      // A label given less room than its text takes shows only a part of it.
      const wxSize whole =
          window->GetTextExtent(static_cast<wxStaticText*>(window)->GetLabelText());
      EXPECT_GE(rect.width, whole.x) << "\"" << window->GetLabel() << "\" of " << what
                                     << " is cut to " << rect.width << " pixels";
      EXPECT_TRUE(visible.Contains(rect))
          << "\"" << window->GetLabel() << "\" of " << what << " lies at " << smallScreenRect(rect)
          << ", what shows of it at " << smallScreenRect(visible);
    }
    EXPECT_GT(texts, 0) << what;
  }

  // On every page, Tab from the page's tab reaches the control lowest on the page, and that
  // control then shows within the page and the dialog, neither cut off nor squeezed.
  static void expectLastControlsReachable(wxDialog& dialog, const std::string& what) {
    wxNotebook* notebook = nullptr;
    for (wxWindow* child : dialog.GetChildren()) {
      if (auto* found = dynamic_cast<wxNotebook*>(child)) notebook = found;
    }
    ASSERT_NE(notebook, nullptr) << what;
    const wxRect inside(dialog.ClientToScreen(wxPoint(0, 0)), dialog.GetClientSize());
    for (size_t index = 0; index < notebook->GetPageCount(); ++index) {
      const std::string page = what + "' " + notebook->GetPageText(index).utf8_string() + " page";
      notebook->SetSelection(index);
      test::pumpEvents();
      wxWindow* shown = notebook->GetCurrentPage();
      wxWindow* lowest = nullptr;
      std::vector<wxWindow*> pending{shown};
      while (!pending.empty()) {
        wxWindow* window = pending.back();
        pending.pop_back();
        for (wxWindow* child : window->GetChildren()) pending.push_back(child);
        if (window == shown || !window->IsShownOnScreen() || !window->CanAcceptFocus()) continue;
        // The colour swatches answer clicks only; Tab stops at a group's chosen radio button.
        if (!dynamic_cast<wxControl*>(window) && !dynamic_cast<ToggleSwitch*>(window)) continue;
        if (auto* radio = dynamic_cast<wxRadioButton*>(window); radio && !radio->GetValue())
          continue;
        if (!lowest || window->GetScreenRect().GetBottom() > lowest->GetScreenRect().GetBottom())
          lowest = window;
      }
      ASSERT_NE(lowest, nullptr) << page;
      notebook->SetFocus();
      for (int presses = 0; presses < 80 && wxWindow::FindFocus() != lowest; ++presses) {
        const wxWindow* before = wxWindow::FindFocus();
        test::typeKey(WXK_TAB);
        test::waitFor([&] { return wxWindow::FindFocus() != before; }, std::chrono::seconds(2));
      }
      ASSERT_EQ(wxWindow::FindFocus(), lowest)
          << "Tab does not reach the " << lowest->GetClassInfo()->GetClassName() << " \""
          << lowest->GetLabel() << "\" at the bottom of " << page;
      test::pumpEvents();
      wxRect visible(shown->ClientToScreen(wxPoint(0, 0)), shown->GetClientSize());
      visible.Intersect(inside);
      const wxSize size = lowest->GetSize();
      const wxSize least = lowest->GetEffectiveMinSize();
      EXPECT_TRUE(size.x >= least.x && size.y >= least.y)
          << "the " << lowest->GetClassInfo()->GetClassName() << " at the bottom of " << page
          << " is squeezed to " << size.x << "x" << size.y << " from " << least.x << "x" << least.y;
      // A control wider than the page shows from its left edge.
      wxRect needed = lowest->GetScreenRect();
      needed.width = std::min(needed.width, std::max(1, visible.GetRight() + 1 - needed.x));
      EXPECT_TRUE(!needed.IsEmpty() && visible.Contains(needed))
          << "the " << lowest->GetClassInfo()->GetClassName() << " \"" << lowest->GetLabel()
          << "\" at the bottom of " << page << " lies at "
          << smallScreenRect(lowest->GetScreenRect()) << ", what shows of the page at "
          << smallScreenRect(visible);
    }
  }

  // The name column shows twenty characters, or the whole list's width where the list is
  // narrower than that.
  void expectReadableNames() {
    for (int index = 0; index < panels().panelCount(); ++index) {
      auto* list = dynamic_cast<FileListView*>(panels().panelAt(index)->listingView());
      ASSERT_NE(list, nullptr);
      const std::vector<ListColumn>& columns = list->columns();
      ASSERT_EQ(columns.size(), 4u);
      ASSERT_EQ(columns[3].kind, ListColumn::kModified);
      // The date's sample has sixteen characters of the same fixed-width font as the names.
      const int twenty = columns[3].measuredWidth * 20 / 16;
      EXPECT_GE(columns[0].width, std::min(twenty, list->GetClientSize().GetWidth()))
          << "panel " << index << ": the name column is " << columns[0].width
          << " pixels wide beside " << columns[1].width << ", " << columns[2].width << " and "
          << columns[3].width;
    }
  }
};

TEST_F(SmallScreenTest, EveryBarReadableNamesAndTheDialogsFitTheScreen) {
  if (test::rerunOnScreen("1024x700")) return;
  const wxRect screen = wxDisplay(0u).GetClientArea();
  ASSERT_EQ(screen.GetSize(), wxSize(1024, 700));
  fixedWidthName = true;
  for (int points : {kDefaultPrimaryFontSize, kMaxFontSize}) {
    SCOPED_TRACE("font size " + std::to_string(points));
    primaryFontSize = points;
    // The session the last round saved would bring its font size back.
    fs::remove(sessionFile());
    open();
    {
      SCOPED_TRACE("as the window starts");
      expectBarsWithin(screen);
      expectReadableNames();
    }
    {
      // What a window manager does to maximize the window where a desktop panel takes the
      // screen's bottom 60 pixels.
      SCOPED_TRACE("maximized into a work area of 1024x640");
      frame->SetSize(0, 0, 1024, 640);
      ASSERT_TRUE(test::waitFor([&] { return frame->GetSize() == wxSize(1024, 640); }));
      frame->Layout();
      test::pumpEvents();
      expectBarsWithin(wxRect(0, 0, 1024, 640));
      expectReadableNames();
    }
    {
      AboutDialog about(frame);
      expectWithin(about, screen, "the About dialog");
      expectTextReachable(about, "the About dialog");
    }
    {
      ConfigDialog preferences(frame, &panels());
      test::showModalDriven<ConfigDialog>(
          preferences, [&] { return test::dialogHasFocus(preferences); },
          [&](ConfigDialog& dialog) {
            expectWithin(dialog, screen, "the Preferences");
            expectLastControlsReachable(dialog, "the Preferences");
            dialog.EndModal(wxID_OK);
          });
    }
    close();
    test::pumpEvents();
  }
}

}  // namespace
}  // namespace tsl
