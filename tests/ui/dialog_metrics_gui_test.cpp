/*
 * Checks how the dialog font size follows the preferences, how dialog units become pixels and how
 * labels are wrapped. The font preferences are globals, so the fixture puts them back after each
 * test; otherwise one test's sizes would change the lengths in the next.
 */
#include "ui/dialog_metrics.h"

#include "core/preferences.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/stattext.h>

namespace tsl {
namespace {

class DialogMetricsTest : public ::testing::Test {
 protected:
  void TearDown() override {
    primaryFontSize = kDefaultPrimaryFontSize;
    individualFontSizes = false;
    dialogFontSize = kDefaultPrimaryFontSize - 1;
  }
};

// Without individual sizes the dialog font is one point below the primary, but no smaller than 6:
// 11 gives 10, while 7 and 6 both give 6.
TEST_F(DialogMetricsTest, DialogFontFollowsThePrimarySizeUnlessIndividual) {
  for (const auto& [primary, dialog] :
       {std::pair{6, 6}, std::pair{7, 6}, std::pair{11, 10}, std::pair{32, 31}}) {
    primaryFontSize = primary;
    EXPECT_EQ(dialogPointSize(), dialog) << primary;
  }
  individualFontSizes = true;
  dialogFontSize = 13;
  EXPECT_EQ(dialogPointSize(), 13);
}

TEST_F(DialogMetricsTest, LengthsScaleByDialogToGuiFontRatio) {
  const int gui = defaultGuiFontPointSize();
  ASSERT_GT(gui, 0);
  EXPECT_EQ(defaultGuiFontPointSize(), gui) << "measured once";
  wxFrame frame(nullptr, wxID_ANY, "metrics");
  EXPECT_EQ(dialogLength(24, &frame), wxRound(24.0 * 10 / gui));
  EXPECT_EQ(dialogLength(24, nullptr), wxRound(24.0 * 10 / gui));
  // With a GUI size of 10, for example, the primary becomes 21 and the dialog size 20, so 24 units
  // double to 48 and -5 to -10.
  primaryFontSize = 2 * gui + 1;  // dialog size twice the GUI size
  EXPECT_EQ(dialogLength(24, &frame), 48);
  EXPECT_EQ(dialogLength(-5, &frame), -10);
}

TEST_F(DialogMetricsTest, WrapLabelKeepsExplicitBreaksAndAmpersands) {
  wxFrame frame(nullptr, wxID_ANY, "wrap");
  auto* text = new wxStaticText(&frame, wxID_ANY, "");
  text->SetLabelText("one two three four five six seven eight nine ten\nA & B");
  const int word = text->GetTextExtent("three four").GetWidth();
  wrapLabel(text, word);
  const wxString wrapped = text->GetLabelText();
  EXPECT_TRUE(wrapped.EndsWith("\nA & B")) << wrapped;
  EXPECT_GE(wxSplit(wrapped, '\n', '\0').size(), 5u) << wrapped;
  for (const wxString& line : wxSplit(wrapped, '\n', '\0'))
    EXPECT_LE(text->GetTextExtent(line).GetWidth(), word) << line;
  // Nine gaps between the ten words, one explicit break and two spaces in "A & B" make 12.
  // Wrapping turns a space into a break, which leaves the sum unchanged.
  EXPECT_EQ(wrapped.Freq(' ') + wrapped.Freq('\n'), 12u) << "no word is lost or split";

  // The limit is inclusive: a line exactly as wide as it must not be broken.
  const wxString exact = "a line exactly as wide as the limit";
  text->SetLabelText(exact);
  wrapLabel(text, text->GetTextExtent(exact).GetWidth());
  EXPECT_EQ(text->GetLabelText(), exact);
}

}  // namespace
}  // namespace tsl
