// The function bar in the main window follows the modifier keys held and the panels' changes,
// and its chips read apart on small screens.
#include "app/main_frame_fixture.h"
#include "panel/panel_marks.h"
#include "support/own_screen.h"
#include "ui/function_bar.h"
#include "views/listing_view.h"

#include <wx/display.h>
#include <wx/uiaction.h>

#include <memory>
#include <string>
#include <vector>

namespace tsl {
namespace {

// The key goes through the window's key handler as a user's does; the state the bar reads is
// the test's, so the server's keyboard map does not matter.
TEST_F(MainFrameTest, FunctionBarFollowsTheModifierKeys) {
  open();
  FunctionBar* bar = frame->bar();
  ASSERT_NE(bar, nullptr);
  // Shared with the bar, which may poll once more while the window is being destroyed.
  auto shiftHeld = std::make_shared<bool>(false);
  bool& shift = *shiftHeld;
  bar->setKeyStateReader([shiftHeld](wxKeyCode code) { return code == WXK_SHIFT && *shiftHeld; });
  // The first label as the bar last painted it: only a repaint shows the key was noticed.
  auto painted = std::make_shared<wxString>();
  bar->Bind(wxEVT_PAINT, [bar, painted](wxPaintEvent& event) {
    const std::vector<ChipBar::Chip> chips = bar->chips();
    if (!chips.empty()) *painted = chips.front().label;
    event.Skip();
  });
  bar->Refresh();
  ASSERT_TRUE(test::waitFor([&] { return *painted == "Help"; }));
  ASSERT_TRUE(test::waitFor([&] { return !bar->polling(); })) << "an idle window is not polled";
  wxUIActionSimulator sim;
  shift = true;
  sim.KeyDown(WXK_SHIFT);
  EXPECT_TRUE(test::waitFor([&] { return *painted == wxString::FromUTF8("About…"); }));
  shift = false;
  sim.KeyUp(WXK_SHIFT);
  EXPECT_TRUE(test::waitFor([&] { return *painted == "Help"; }));
  EXPECT_TRUE(test::waitFor([&] { return !bar->polling(); }));
}

// The bar reads the panels again only when they say something changed: each change here comes
// with no key pressed, and only a repaint of the bar shows it was noticed.
TEST_F(MainFrameTest, FunctionBarFollowsThePanelsWithNoKeyPressed) {
  open();
  FunctionBar* bar = frame->bar();
  Panel* panel = panels().activePanel();
  ASSERT_TRUE(bar && panel && panel->listingView());
  ListingView* listing = panel->listingView();
  // The chips as the bar last painted them; the bar may paint once more on its way out.
  auto painted = std::make_shared<std::vector<ChipBar::Chip>>();
  bar->Bind(wxEVT_PAINT, [bar, painted](wxPaintEvent& event) {
    *painted = bar->chips();
    event.Skip();
  });
  const auto enterShows = [&](const char* label) {
    return test::waitFor(
        [&] { return painted->size() > 9 && (*painted)[9].label == wxString::FromUTF8(label); });
  };
  const auto deleteEnabled = [&](bool enabled) {
    return test::waitFor([&] { return painted->size() > 7 && (*painted)[7].enabled == enabled; });
  };

  // The home's settings folders are listed too: the row is found by name.
  for (int row = 0; row < 100 && listing->cursorEntry().name != "note.txt"; ++row)
    listing->setCursorIndex(row);
  ASSERT_EQ(listing->cursorEntry().name, "note.txt");
  EXPECT_TRUE(enterShows("Open")) << "the cursor moved";

  fs::remove(fs::path(toFileName(home())) / "note.txt");
  EXPECT_TRUE(enterShows("ChDir\u2026")) << "the cursor's file went away on disk";

  listing->setCursorIndex(0);
  ASSERT_TRUE(listing->cursorEntry().isParent);
  EXPECT_TRUE(enterShows("Up"));
  EXPECT_TRUE(deleteEnabled(false)) << "nothing to delete on the parent row";
  panel->marks().invert();
  EXPECT_TRUE(deleteEnabled(true)) << "the marks changed";

  // Made active from code, as a restored layout does, with the keyboard left where it was: the
  // other panel's parent row, nothing marked, has nothing to delete.
  const int other = 1 - panels().activeIndex();
  ASSERT_TRUE(panels().panelAt(other));
  panels().setActiveIndex(other);
  EXPECT_TRUE(deleteEnabled(false)) << "another panel became active";
}

// On a netbook's screen and a small laptop's, as the window starts and filling the screen: every
// chip that has a label shows at least two letters of its command, no two chips that stand for
// different commands read the same, and in every modifier state the labels change with, with
// the bar's own face and with a wide fixed-width one in its place.
class KeyBarOnSmallScreens : public MainFrameTest,
                             public ::testing::WithParamInterface<const char*> {};

TEST_P(KeyBarOnSmallScreens, EveryChipReadsApartFromTheOthers) {
  if (test::rerunOnScreen(GetParam())) return;
  open();
  FunctionBar* bar = frame->bar();
  ASSERT_NE(bar, nullptr);
  auto held = std::make_shared<unsigned>(0);
  bar->setKeyStateReader([held](wxKeyCode code) {
    return (code == WXK_SHIFT && (*held & FunctionBar::kShift)) ||
           (code == WXK_CONTROL && (*held & FunctionBar::kCtrl)) ||
           (code == WXK_ALT && (*held & FunctionBar::kAlt));
  });
  const wxString ellipsis = wxString::FromUTF8("\u2026");
  const auto expectApart = [&] {
    ASSERT_TRUE(bar->IsShownOnScreen());
    for (const wxFont& font :
         {bar->GetFont(), wxFont(wxFontInfo(ChipBar::kPointSize).Family(wxFONTFAMILY_TELETYPE))}) {
      SCOPED_TRACE(font.GetNativeFontInfoUserDesc().utf8_string());
      const wxFont own = bar->GetFont();
      bar->SetFont(font);
      for (unsigned modifiers : {0u, FunctionBar::kShift, FunctionBar::kCtrl, FunctionBar::kAlt}) {
        SCOPED_TRACE("modifiers " + std::to_string(modifiers));
        *held = modifiers;
        const std::vector<ChipBar::Chip> chips = bar->chips();
        const std::vector<ChipBar::Face> faces = bar->faces();
        ASSERT_EQ(faces.size(), chips.size());
        int labelled = 0;
        for (std::size_t i = 0; i < chips.size(); ++i) {
          if (!chips[i].active || chips[i].label.empty()) continue;
          ++labelled;
          const std::string key = chips[i].key.utf8_string();
          wxString word = chips[i].label;
          if (word.EndsWith(ellipsis)) word.RemoveLast();
          wxString text = faces[i].text;
          if (text.EndsWith(ellipsis)) text.RemoveLast();
          EXPECT_TRUE(text.length() >= std::min<std::size_t>(2, word.length()) &&
                      word.StartsWith(text))
              << key << " \"" << chips[i].label.utf8_string() << "\" reads \""
              << faces[i].text.utf8_string() << "\"";
          for (std::size_t j = 0; j < i; ++j) {
            if (!chips[j].active || chips[j].label == chips[i].label) continue;
            EXPECT_NE(faces[j].text, faces[i].text)
                << chips[j].key.utf8_string() << " and " << key << " both read \""
                << faces[i].text.utf8_string() << "\"";
          }
        }
        // F1 to F9 at least, with no key held.
        if (modifiers == 0) {
          EXPECT_GE(labelled, 9);
        }
      }
      bar->SetFont(own);
    }
    *held = 0;
  };
  {
    SCOPED_TRACE("as the window starts");
    expectApart();
  }
  {
    SCOPED_TRACE("filling the screen");
    const wxRect area = wxDisplay(0u).GetClientArea();
    frame->SetSize(area);
    ASSERT_TRUE(test::waitFor([&] { return frame->GetSize() == area.GetSize(); }));
    frame->Layout();
    test::pumpEvents();
    expectApart();
  }
}

INSTANTIATE_TEST_SUITE_P(Screens, KeyBarOnSmallScreens, ::testing::Values("800x600", "1024x600"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string("Screen") + info.param;
                         });

}  // namespace
}  // namespace tsl
