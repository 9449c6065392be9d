#include "ui/colours.h"

#include <gtest/gtest.h>

namespace tsl {
namespace {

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

}  // namespace
}  // namespace tsl
