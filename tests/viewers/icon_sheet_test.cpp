/*
 * Checks the icon directory's rules on hand-made entries, without a window or a file: how an
 * entry's labels are worded, how the sheet is ordered and which entry is chosen.
 */
#include "viewers/icon_sheet.h"

#include "viewers/image_facts.h"

#include <gtest/gtest.h>

namespace tsl {
namespace {

TEST(IconDirectoryTest, DetailNamesDepthPngAndHotspot) {
  using Entry = IconDirectory::Entry;
  struct Case {
    Entry entry;
    bool cursor;
    const char* detail;
  };
  // Each part appears only if it is known: a depth of 0 is left out, and the hotspot goes on a
  // line of its own when something precedes it. A hotspot of 0,0 is a real one; -1 means there is
  // none.
  const Case cases[] = {
      {{.bitsPerPixel = 32, .isPng = true}, false, "32-bit PNG"},
      {{.bitsPerPixel = 8}, false, "8-bit"},
      {{.bitsPerPixel = 0, .isPng = true}, false, "PNG"},
      {{.bitsPerPixel = 0}, false, ""},
      {{.bitsPerPixel = 32, .hotspotX = 5, .hotspotY = 7}, true, "32-bit\nhotspot 5,7"},
      {{.bitsPerPixel = 0, .hotspotX = 0, .hotspotY = 0}, true, "hotspot 0,0"},
      // An icon never shows a hotspot, and neither does a cursor entry without one.
      {{.bitsPerPixel = 4, .hotspotX = 5, .hotspotY = 7}, false, "4-bit"},
      {{.bitsPerPixel = 4, .hotspotX = -1}, true, "4-bit"},
  };
  for (const Case& c : cases) EXPECT_EQ(iconDetailText(c.entry, c.cursor), c.detail) << c.detail;
}

// The label says what the entry holds: a PNG's or bitmap's own header, whatever the directory's
// bytes claim (their 0 reads 256).
TEST(IconDirectoryTest, SizeIsTheImagesOwn) {
  using Entry = IconDirectory::Entry;
  // The directory says 256 but the image itself is 16 wide, and the image wins. Without a size of
  // its own, as in the second check, the directory's is used.
  const wxString held =
      iconSizeText({.width = 256, .height = 256, .imageWidth = 16, .imageHeight = 16});
  EXPECT_EQ(held, dimensionsText(16, 16));
  EXPECT_EQ(iconSizeText(Entry{.width = 32, .height = 32}), dimensionsText(32, 32));
}

TEST(IconDirectoryTest, OrdersByAreaThenDepthAndChoosesTheWidestWithMostColours) {
  using Entry = IconDirectory::Entry;
  const std::vector<Entry> entries = {{.width = 32, .height = 32, .bitsPerPixel = 32},
                                      {.width = 16, .height = 16, .bitsPerPixel = 32},
                                      {.width = 32, .height = 32, .bitsPerPixel = 8},
                                      {.width = 16, .height = 16, .bitsPerPixel = 32}};
  // The areas are 1024, 256, 1024 and 256. Entries 1 and 3 are alike and keep their file order; of
  // the two larger ones the 8-bit entry 2 comes before the 32-bit entry 0.
  EXPECT_EQ(iconSheetOrder(entries), (std::vector<std::size_t>{1, 3, 2, 0}));

  struct Case {
    std::vector<Entry> entries;
    std::size_t chosen;
  };
  // Width decides first: 48 wins over 32 whatever their colour counts. When width and colour count
  // are both equal, the later entry is chosen.
  const Case cases[] = {
      {{{.width = 32, .colourCount = 0},
        {.width = 16, .colourCount = 16},
        {.width = 48, .colourCount = 0}},
       2},
      {{{.width = 48, .colourCount = 16}, {.width = 32, .colourCount = 0}}, 0},
      {{{.width = 32, .colourCount = 0}, {.width = 32, .colourCount = 0}}, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(chooseIconEntry(c.entries), c.chosen);
}

}  // namespace
}  // namespace tsl
