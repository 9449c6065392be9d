#include "viewers/icon_sheet.h"

#include "support/temp_dir.h"
#include "viewers/icon_bytes.h"

#include <gtest/gtest.h>

namespace tsl {
namespace {

IconDirectory directoryOf(const std::string& bytes) {
  IconDirectory directory;
  EXPECT_TRUE(readIconDirectory(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(),
                                directory));
  return directory;
}

TEST(IconDirectoryTest, ReadsSizesDepthsAndHotspots) {
  const IconDirectory icon = directoryOf(test::iconFile(
      {{.width = 256, .height = 256, .png = true}, {.width = 16, .height = 16, .bits = 8}}));
  ASSERT_EQ(icon.entries.size(), 2u);
  EXPECT_FALSE(icon.cursor);
  // A stored 0 is 256; an 8-bit RGBA PNG counts its four channels.
  EXPECT_EQ(icon.entries[0].width, 256);
  EXPECT_EQ(icon.entries[0].height, 256);
  EXPECT_TRUE(icon.entries[0].png);
  EXPECT_EQ(icon.entries[0].bitDepth, 32);
  EXPECT_EQ(iconDetailText(icon.entries[0], false), "32-bit PNG");
  EXPECT_EQ(iconDetailText(icon.entries[1], false), "8-bit");
  EXPECT_EQ(icon.entries[1].hotspotX, -1);

  const IconDirectory cursor = directoryOf(
      test::iconFile({{.width = 32, .height = 32, .hotspotX = 5, .hotspotY = 7}}, true));
  EXPECT_TRUE(cursor.cursor);
  EXPECT_EQ(iconDetailText(cursor.entries[0], true), "32-bit\nhotspot 5,7");
}

TEST(IconDirectoryTest, RefusesWhatIsNoIconAndStopsAtTheEndOfTheBytes) {
  IconDirectory directory;
  const std::string notIcon = "\x89PNG\r\n\x1a\n0000000000";
  EXPECT_FALSE(readIconDirectory(reinterpret_cast<const std::uint8_t*>(notIcon.data()),
                                 notIcon.size(), directory));
  // A directory that claims more entries than the file holds keeps the ones that are there,
  // and an entry whose data lies past the end has no depth.
  std::string cut = test::iconFile({{.width = 16, .height = 16}, {.width = 32, .height = 32}});
  cut[4] = 9;
  cut.resize(6 + 16 * 2 + 10);
  ASSERT_TRUE(
      readIconDirectory(reinterpret_cast<const std::uint8_t*>(cut.data()), cut.size(), directory));
  ASSERT_EQ(directory.entries.size(), 2u);
  EXPECT_EQ(directory.entries[1].bitDepth, 0);
  EXPECT_EQ(iconDetailText(directory.entries[1], false), "");
}

TEST(IconDirectoryTest, OrdersByAreaThenDepthAndChoosesTheWidestWithMostColours) {
  using Entry = IconDirectory::Entry;
  const std::vector<Entry> entries = {{.width = 32, .height = 32, .bitDepth = 32},
                                      {.width = 16, .height = 16, .bitDepth = 32},
                                      {.width = 32, .height = 32, .bitDepth = 8},
                                      {.width = 16, .height = 16, .bitDepth = 32}};
  EXPECT_EQ(iconSheetOrder(entries), (std::vector<std::size_t>{1, 3, 2, 0}));

  struct Case {
    std::vector<Entry> entries;
    std::size_t chosen;
  };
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
