/*
 * Checks the small helpers that word and shorten picture facts and fit sizes into a box.
 */
#include "viewers/image_facts.h"

#include "viewers/image_view.h"

#include <gtest/gtest.h>

#include <string>

namespace tsl {
namespace {

TEST(ImageFactsTest, PixelSizesAndLongValues) {
  EXPECT_EQ(dimensionsText(1920, 1080), wxString::FromUTF8("1920\u00d71080"));

  const wxString sixty(60, 'a');
  EXPECT_EQ(shortenText(sixty), sixty);
  // Sixty characters are kept and the ellipsis comes on top, making 61.
  EXPECT_EQ(shortenText(sixty + "b"), sixty + wxString::FromUTF8("\u2026"));
}

TEST(ImageFactsTest, ShrinkingToABoxNeverEnlarges) {
  struct Case {
    wxSize image, box, expected;
  };
  // 2000 by 1000 shrinks by 400 / 2000 to 400 by 200. An empty picture or box returns the size
  // unchanged.
  const Case cases[] = {
      {{2000, 1000}, {400, 400}, {400, 200}},
      {{100, 50}, {400, 400}, {100, 50}},
      {{1000, 1}, {10, 10}, {10, 1}},
      {{5000, 2}, {10, 10}, {10, 1}},  // a side never drops to 0
      {{0, 10}, {10, 10}, {0, 10}},
      {{100, 100}, {0, 10}, {100, 100}},
  };
  for (const Case& c : cases) EXPECT_EQ(shrinkToFit(c.image, c.box), c.expected);
}

}  // namespace
}  // namespace tsl
