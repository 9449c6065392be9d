/*
 * Tests the choice of a fixed-width font, the size it gets and the keys that zoom the text. Sizes
 * and zoom offsets are global settings which the tests change directly, so the fixture puts them
 * back after each test and no test depends on the one before. Key events are handed to the zoom
 * function as plain objects; no window is involved.
 */
#include "ui/ui_fonts.h"

#include "core/preferences.h"

#include <gtest/gtest.h>
#include <wx/event.h>

namespace tsl {
namespace {

class UiFontsTest : public ::testing::Test {
 protected:
  void TearDown() override {
    for (FontScope scope : {FontScope::Panels, FontScope::Viewers, FontScope::Hex})
      setFontOffset(scope, 0);
    primaryFontSize = kDefaultPrimaryFontSize;
    individualFontSizes = false;
    // Dialogs are one point smaller than the primary size by default.
    dialogFontSize = kDefaultPrimaryFontSize - 1;
  }
};

TEST_F(UiFontsTest, ChoosesTheFirstPreferredFaceInItsInstalledSpelling) {
  // The order of preference decides, not the order of the installed list: Consolas comes first
  // here and still loses.
  EXPECT_EQ(chooseMonoFace({"Consolas", "DejaVu Sans", "JetBrains Mono"}), "JetBrains Mono");
  EXPECT_EQ(chooseMonoFace({"consolas", "DejaVu Sans Mono"}), "consolas");
  EXPECT_EQ(chooseMonoFace({"DejaVu Sans Mono", "Liberation Mono"}), "");
  // Same letters is not enough: a longer name that merely starts with a preferred one.
  EXPECT_EQ(chooseMonoFace({"Consolas Bold"}), "");
  EXPECT_EQ(pickInstalledFace("Cascadia Mono", {"CASCADIA MONO"}), "CASCADIA MONO");
}

TEST_F(UiFontsTest, MonoFontsAreTeletypeAtTheAskedOrTheDialogSize) {
  primaryFontSize = 7;
  // While individual sizes are off, 0 or a negative number means the primary size less one: 7
  // gives 6 and 11 gives 10. Once they are on, dialogFontSize is used instead.
  EXPECT_EQ(makeMonoFont(0).GetPointSize(), 6);
  primaryFontSize = 11;
  EXPECT_EQ(makeMonoFont(0).GetPointSize(), 10);
  EXPECT_EQ(makeMonoFont(-3).GetPointSize(), 10);
  individualFontSizes = true;
  dialogFontSize = 14;
  EXPECT_EQ(makeMonoFont(0).GetPointSize(), 14);
  const wxFont font = makeMonoFont(17);
  EXPECT_EQ(font.GetPointSize(), 17);
  EXPECT_EQ(font.GetFamily(), wxFONTFAMILY_TELETYPE);
  // The name can be empty, and then there is no face to compare with.
  if (!monoFaceName().empty()) {
    EXPECT_EQ(font.GetFaceName(), monoFaceName());
  }
}

wxKeyEvent zoomKey(int code, bool ctrl, bool alt) {
  wxKeyEvent event(wxEVT_KEY_DOWN);
  event.m_keyCode = code;
  event.SetControlDown(ctrl);
  event.SetAltDown(alt);
  return event;
}

TEST_F(UiFontsTest, ZoomKeysStepClampAndReset) {
  struct Case {
    int start;
    int code;
    bool ctrl, alt;
    int result;
    int after;
  };
  // The offset stays between -6 and 40, and a step past either end reports no change. Resetting
  // from 0 also reports no change, which differs from a key that is not a zoom key at all.
  const Case cases[] = {
      {0, '+', true, false, kZoomChanged, 1},
      {0, '=', false, true, kZoomChanged, 1},
      {0, WXK_NUMPAD_ADD, true, false, kZoomChanged, 1},
      {0, '-', true, false, kZoomChanged, -1},
      {0, '_', true, false, kZoomChanged, -1},
      {0, WXK_NUMPAD_SUBTRACT, false, true, kZoomChanged, -1},
      {40, '+', true, false, kZoomUnchanged, 40},
      {-6, '-', false, true, kZoomUnchanged, -6},
      {0, '0', true, false, kZoomUnchanged, 0},
      {3, '0', true, false, kZoomChanged, 0},
      {3, WXK_NUMPAD0, true, false, kZoomChanged, 0},
      {3, '+', true, true, kZoomNotAKey, 3},  // AltGr types, it does not zoom
      {3, '+', false, false, kZoomNotAKey, 3},
      {3, 'A', true, false, kZoomNotAKey, 3},
  };
  for (const Case& c : cases) {
    // Set afresh for each case, so that no case builds on the result of the last.
    setFontOffset(FontScope::Panels, c.start);
    EXPECT_EQ(handleZoomKey(FontScope::Panels, zoomKey(c.code, c.ctrl, c.alt)), c.result)
        << "key " << c.code << " from " << c.start;
    EXPECT_EQ(fontOffset(FontScope::Panels), c.after) << "key " << c.code << " from " << c.start;
  }
  EXPECT_EQ(fontOffset(FontScope::Hex), 0) << "a zoom key changes only its own area";
}

}  // namespace
}  // namespace tsl
