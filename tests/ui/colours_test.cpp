/*
 * Checks the colour arithmetic on fixed values, with no window involved. Blending comes first
 * because the later cursor row checks use it to measure how small a change was. The contrast ratio
 * is likewise pinned on known pairs before the row fills are judged by it. Fills that had to
 * change are tested by the limits they must meet rather than by exact colours.
 */
#include "ui/colours.h"

#include <gtest/gtest.h>

namespace tsl {
namespace {

// Compares alpha as well, so a blend that carried over an input's transparency fails, and prints
// the colours in readable form.
testing::AssertionResult sameColour(const wxColour& actual, const wxColour& expected) {
  if (actual.Red() == expected.Red() && actual.Green() == expected.Green() &&
      actual.Blue() == expected.Blue() && actual.Alpha() == expected.Alpha())
    return testing::AssertionSuccess();
  return testing::AssertionFailure()
         << actual.GetAsString(wxC2S_CSS_SYNTAX) << " alpha " << int(actual.Alpha()) << " is not "
         << expected.GetAsString(wxC2S_CSS_SYNTAX);
}

TEST(BlendColourTest, MixesEachChannelAndTruncates) {
  EXPECT_TRUE(
      sameColour(blendColour(wxColour(0, 0, 0), wxColour(0, 170, 170), 0.45), wxColour(0, 76, 76)));
  const wxColour from(10, 200, 30, 40), to(250, 0, 90);
  EXPECT_TRUE(sameColour(blendColour(from, to, 0), wxColour(10, 200, 30)))
      << "the result is opaque whatever the inputs' alpha";
  EXPECT_TRUE(sameColour(blendColour(from, to, 1), wxColour(250, 0, 90)));
  // Halfway in each channel: 10 + 240 / 2 = 130, 200 - 200 / 2 = 100 and 30 + 60 / 2 = 60.
  EXPECT_TRUE(sameColour(blendColour(from, to, 0.5), wxColour(130, 100, 60)));
  // Downward mixes truncate toward zero too: 200 - 200 * 0.999 = 0.2 gives 0.
  EXPECT_TRUE(sameColour(blendColour(from, to, 0.999), wxColour(249, 0, 89)));
}

TEST(ContrastingTextColourTest, BlackOnLightWhiteOnDark) {
  const wxColour black(0, 0, 0), white(255, 255, 255);
  struct Case {
    wxColour background;
    wxColour text;
  };
  const Case cases[] = {
      {wxColour(30, 90, 138), white},      {wxColour(154, 100, 0), white},
      {wxColour(140, 140, 140), white},  // exactly 140 is still dark
      {wxColour(141, 141, 141), black},    {wxColour(200, 200, 200), black},
      {wxColour(255, 255, 255, 0), black},  // alpha is ignored
  };
  for (const Case& c : cases)
    EXPECT_TRUE(sameColour(contrastingTextColour(c.background), c.text))
        << c.background.GetAsString(wxC2S_CSS_SYNTAX);
}

TEST(ContrastTest, RatiosFollowRelativeLuminance) {
  const wxColour black(0, 0, 0), white(255, 255, 255);
  EXPECT_DOUBLE_EQ(relativeLuminance(black), 0.0);
  EXPECT_DOUBLE_EQ(relativeLuminance(white), 1.0);
  // The ratio is (lighter + 0.05) / (darker + 0.05), so white on black gives 1.05 / 0.05 = 21.
  EXPECT_DOUBLE_EQ(contrastRatio(black, white), 21.0);
  EXPECT_DOUBLE_EQ(contrastRatio(white, black), 21.0) << "the order does not matter";
  // The usual cursor grey on the dark list colour used below reaches only 1.33, which is why that
  // list needs another fill.
  EXPECT_NEAR(contrastRatio(wxColour(64, 64, 64), wxColour(45, 45, 45)), 1.33, 0.01);
  EXPECT_NEAR(contrastRatio(wxColour(118, 118, 118), white), 4.54, 0.01);
}

// The arguments are whether the list has the focus, its background and its text colour. Grey 64 is
// kept where it stands out enough from the background.
TEST(CursorRowFillTest, KeepsTheGreyWhereItShowsAndChangesItLeastWhereNot) {
  const wxColour black(0, 0, 0), white(255, 255, 255), dark(45, 45, 45);
  EXPECT_TRUE(sameColour(cursorRowFill(true, white, black), wxColour(64, 64, 64)));
  EXPECT_TRUE(
      sameColour(cursorRowFill(true, wxColour(200, 210, 220), black), wxColour(64, 64, 64)));

  // On the dark list both greys turn lighter: the unfocused one just far enough to show, the
  // focused one further, just far enough to be told from it.
  const wxColour focused = cursorRowFill(true, dark, white);
  const wxColour unfocused = cursorRowFill(false, dark, white);
  EXPECT_GE(contrastRatio(unfocused, dark), 3.0);
  // Shows the change is near the smallest possible: moving the fill 5% back towards the list
  // already drops it below 3.
  EXPECT_LT(contrastRatio(blendColour(unfocused, dark, 0.05), dark), 3.0);
  EXPECT_GE(contrastRatio(focused, dark), 3.0);
  EXPECT_GE(contrastRatio(focused, unfocused), 1.4);
  EXPECT_LT(contrastRatio(blendColour(focused, unfocused, 0.05), unfocused), 1.4);
  EXPECT_GT(focused.Red(), unfocused.Red());
  // On a light list the inactive half-tone turns darker.
  const wxColour inactive = cursorRowFill(false, white, black);
  EXPECT_GE(contrastRatio(inactive, white), 3.0);
  // Half-way between grey 64 and white is 159, with a contrast of about 2.6 against white, so the
  // fill must go darker to reach 3.
  EXPECT_LT(inactive.Red(), blendColour(wxColour(64, 64, 64), white, 0.5).Red());
  // On mid grey with black text, lighter keeps the text readable where darker would not.
  const wxColour mid(128, 128, 128);
  // A fill dark enough for a ratio of 3 against grey 128 would leave black text at under 2, while
  // a lighter one can still reach 3, since white itself has about 3.9.
  const wxColour onMid = cursorRowFill(false, mid, black);
  EXPECT_GT(onMid.Red(), 128);
  EXPECT_GE(contrastRatio(onMid, mid), 3.0);
}

}  // namespace
}  // namespace tsl
