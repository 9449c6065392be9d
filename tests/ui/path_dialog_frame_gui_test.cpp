#include "ui/path_dialog_frame.h"

#include "core/preferences.h"
#include "ui/dialog_metrics.h"

#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/stattext.h>

namespace tsl {
namespace {

class PathDialogFrameTest : public ::testing::Test {
 protected:
  void TearDown() override {
    primaryFontSize = kDefaultPrimaryFontSize;
    individualFontSizes = false;
    dialogFontSize = kDefaultPrimaryFontSize - 1;
  }
};

// The dialog takes its font size before any child exists, so the children inherit it; the
// extremes of the primary size are held within 6 and 32 points.
TEST_F(PathDialogFrameTest, TheDialogFontReachesEveryChild) {
  struct Case {
    int primary;
    bool individual;
    int points;
  };
  for (const Case& c : {Case{5, false, 6}, Case{40, false, 32}, Case{12, true, 13}}) {
    primaryFontSize = c.primary;
    individualFontSizes = c.individual;
    dialogFontSize = 13;
    wxDialog dialog;
    createPathDialog(&dialog, nullptr);
    auto* child = new wxStaticText(&dialog, wxID_ANY, "x");
    EXPECT_EQ(dialog.GetFont().GetPointSize(), c.points) << c.primary;
    EXPECT_EQ(child->GetFont().GetPointSize(), c.points) << c.primary;
    EXPECT_EQ(dialog.GetName(), "dialog");
    EXPECT_EQ(dialog.GetTitle(), "");
    EXPECT_FALSE(dialog.HasFlag(wxRESIZE_BORDER));
  }
}

TEST(PathDialogShortcutTest, OnlyCtrlAloneWithTheLetterToggles) {
  struct Case {
    int code;
    bool ctrl, shift, alt, meta;
    bool toggles;
  };
  const Case cases[] = {
      {'F', true, false, false, false, true},     {'f', true, false, false, false, true},
      {'F', true, false, false, true, true},  // Meta is not looked at
      {'F', true, true, false, false, false},     {'F', true, false, true, false, false},
      {'F', false, false, false, false, false},   {'G', true, false, false, false, false},
      {WXK_F6, true, false, false, false, false},
  };
  for (const Case& c : cases) {
    wxKeyEvent event(wxEVT_CHAR_HOOK);
    event.m_keyCode = c.code;
    event.SetControlDown(c.ctrl);
    event.SetShiftDown(c.shift);
    event.SetAltDown(c.alt);
    event.SetMetaDown(c.meta);
    EXPECT_EQ(isOptionShortcut(event, 'F'), c.toggles)
        << c.code << " ctrl " << c.ctrl << " shift " << c.shift << " alt " << c.alt;
  }
}

}  // namespace
}  // namespace tsl
