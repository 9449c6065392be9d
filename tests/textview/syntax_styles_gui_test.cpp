/*
 * Checks which background colours count as dark and what look applySyntaxStyles leaves on a
 * styled-text control for a given lexer number. The palette case is plain arithmetic on colours;
 * the others use a frame that is never shown, since the style getters answer without painting.
 * Expected colours are chosen through the same usesDarkPalette test on the list background, so the
 * cases hold under light and dark desktop themes.
 */
#include "textview/styled_text.h"

#include "core/font_zoom.h"
#include "ui/ui_fonts.h"

#include "support/gui_test.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/settings.h>
#include <wx/stc/stc.h>

namespace tsl {
namespace {

// The bound itself is light: a grey of 140 is not dark, 139 is.
TEST(SyntaxPaletteTest, DarkPaletteBelowLuminance140) {
  EXPECT_FALSE(usesDarkPalette(wxColour(140, 140, 140)));
  EXPECT_TRUE(usesDarkPalette(wxColour(139, 139, 139)));
  EXPECT_FALSE(usesDarkPalette(*wxWHITE));
  EXPECT_TRUE(usesDarkPalette(*wxBLACK));
  // Green weighs most: a pure green of 239 is light, a pure blue of 255 is dark.
  EXPECT_FALSE(usesDarkPalette(wxColour(0, 239, 0)));
  EXPECT_TRUE(usesDarkPalette(wxColour(0, 0, 255)));
}

class SyntaxStylesTest : public testing::Test {
 protected:
  void SetUp() override {
    frame = new wxFrame(nullptr, wxID_ANY, "styles");
    view = new wxStyledTextCtrl(frame);
  }
  void TearDown() override {
    frame->Destroy();
    test::pumpEvents();
  }
  wxFrame* frame = nullptr;
  wxStyledTextCtrl* view = nullptr;
};

TEST_F(SyntaxStylesTest, PlainTextGetsOnlyTheFontAndTheBaseColours) {
  // A leftover the call has to wipe: the loop below expects the plain text colour on style 5.
  view->StyleSetForeground(5, *wxRED);
  applySyntaxStyles(view, kPlainTextLexer, FontScope::Viewers);
  const wxColour back = wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX);
  const bool dark = usesDarkPalette(back);
  const wxColour text = dark ? wxColour(212, 212, 212) : wxColour(31, 31, 31);
  // Made with the same helpers and scope as the view's font, so the sizes agree at any zoom.
  const wxFont mono = makeMonoFont(scaledPointSize(FontScope::Viewers, basePointSize()));
  EXPECT_EQ(view->StyleGetFaceName(wxSTC_STYLE_DEFAULT), mono.GetFaceName());
  EXPECT_EQ(view->StyleGetSize(wxSTC_STYLE_DEFAULT), mono.GetPointSize());
  EXPECT_EQ(view->StyleGetForeground(wxSTC_STYLE_LINENUMBER),
            dark ? wxColour(133, 133, 133) : wxColour(128, 128, 128));
  // Every lexer style took the default's look, the one set before included.
  for (int style : {0, 5, 16, 32}) {
    SCOPED_TRACE(style);
    EXPECT_EQ(view->StyleGetForeground(style), text);
    EXPECT_EQ(view->StyleGetBackground(style), back);
    EXPECT_EQ(view->StyleGetFaceName(style), mono.GetFaceName());
  }
}

TEST_F(SyntaxStylesTest, KnownLexersColourTheirStylesOnly) {
  const bool dark = usesDarkPalette(wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX));
  const wxColour keyword = dark ? wxColour(86, 156, 214) : wxColour(0, 0, 192);
  const wxColour comment = dark ? wxColour(106, 153, 85) : wxColour(0, 128, 0);
  const wxColour text = dark ? wxColour(212, 212, 212) : wxColour(31, 31, 31);
  applySyntaxStyles(view, 3, FontScope::Viewers);
  EXPECT_EQ(view->StyleGetForeground(5), keyword);
  EXPECT_EQ(view->StyleGetForeground(15), comment);
  EXPECT_EQ(view->StyleGetForeground(13), text);
  EXPECT_FALSE(view->StyleGetBold(5));
  // Restyling for another lexer leaves nothing of the first.
  applySyntaxStyles(view, 120, FontScope::Viewers);
  // Style numbers are reused between lexers: 5 goes from the keyword colour to another one, and 15
  // falls back from the comment colour to plain text.
  EXPECT_EQ(view->StyleGetForeground(5), dark ? wxColour(206, 145, 120) : wxColour(163, 21, 21));
  EXPECT_EQ(view->StyleGetForeground(15), text);
}

}  // namespace
}  // namespace tsl
