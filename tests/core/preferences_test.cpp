/*
 * Pins the default preferences, the limits on font sizes, the mapping between stored texts and
 * enum values, and the handling of the collapse list and panel colours. The preferences are
 * globals shared by the tests in one process. The test of defaults reads them as initialised, so
 * it needs them unchanged by whatever ran before it.
 */
#include "core/preferences.h"

#include <gtest/gtest.h>

#include <string>

namespace tsl {
namespace {

TEST(Preferences, StartWithTheirDefaults) {
  EXPECT_EQ(primaryFontSize, 11);
  // With individual sizes off, both sizes derive from the primary one: 11 - 2 = 9 for tabs and 11
  // - 1 = 10 for dialogs.
  EXPECT_EQ(tabFontSizeInForce(), 9);
  EXPECT_EQ(dialogFontSizeInForce(), 10);
  EXPECT_EQ(functionBarMode, FunctionBarMode::Classic);
  EXPECT_EQ(toolbarEdge, ToolbarEdge::Bottom);
  EXPECT_EQ(theme, Theme::Dark);
  EXPECT_TRUE(showsHumanSizes());
  EXPECT_FALSE(sizeGroupSeparator);
  EXPECT_FALSE(imageInfoPlaced());
  EXPECT_TRUE(terminalCommand.empty());
  EXPECT_EQ(autoCollapseDirs(), defaultAutoCollapseDirs());
  ASSERT_EQ(defaultAutoCollapseDirs().size(), 6u);
  EXPECT_EQ(defaultAutoCollapseDirs()[4], "/tmp");
}

TEST(Preferences, FontSizesClampAndFollowThePrimarySize) {
  struct Case {
    int primary;
    int tab;
    int dialog;
  };
  // The offset is applied before clamping to 6..32: 40 gives 38 and so 32 for tabs, whereas
  // clamping first would give 30. The last case is the smallest int, where a plain subtraction
  // would overflow; it is spelled as a difference because 2147483648 does not fit in an int.
  for (const Case& c :
       {Case{3, 6, 6}, Case{7, 6, 6}, Case{8, 6, 7}, Case{11, 9, 10}, Case{14, 12, 13},
        Case{32, 30, 31}, Case{40, 32, 32}, Case{-2147483647 - 1, 6, 6}}) {
    SCOPED_TRACE(c.primary);
    EXPECT_EQ(derivedTabFontSize(c.primary), c.tab);
    EXPECT_EQ(derivedDialogFontSize(c.primary), c.dialog);
  }
  EXPECT_EQ(clampFontSize(-1), 6);
  EXPECT_EQ(clampFontSize(40), 32);

  // Stored sizes survive while individual sizes are off, but do not apply.
  primaryFontSize = 14;
  tabFontSize = 20;
  // Out of range on purpose. The stored value is clamped when it is read, so 99 comes into force
  // as 32 once individual sizes are on.
  dialogFontSize = 99;
  EXPECT_EQ(tabFontSizeInForce(), 12);
  EXPECT_EQ(dialogFontSizeInForce(), 13);
  individualFontSizes = true;
  EXPECT_EQ(tabFontSizeInForce(), 20);
  EXPECT_EQ(dialogFontSizeInForce(), 32);
  individualFontSizes = false;
  primaryFontSize = kDefaultPrimaryFontSize;
}

TEST(Preferences, StoredTextsMapExactlyWithFallBacks) {
  EXPECT_EQ(functionBarModeFromText("off"), FunctionBarMode::Off);
  EXPECT_EQ(functionBarModeFromText("modern"), FunctionBarMode::Modern);
  // Matching is case-sensitive, so a capital letter is enough to make a text unknown and select
  // the fallback.
  EXPECT_EQ(functionBarModeFromText("Modern"), FunctionBarMode::Classic);
  EXPECT_EQ(sizeDisplayFromText("machine"), SizeDisplay::Machine);
  EXPECT_EQ(sizeDisplayFromText("Machine"), SizeDisplay::Human);
  EXPECT_EQ(toolbarEdgeFromText("top"), ToolbarEdge::Top);
  EXPECT_EQ(toolbarEdgeFromText(""), ToolbarEdge::Bottom);
  EXPECT_EQ(toolbarPlacementFromText("right"), ToolbarPlacement::Right);
  EXPECT_EQ(toolbarPlacementFromText("centre"), ToolbarPlacement::Left);
  EXPECT_EQ(iconSizeFromText("xlarge"), IconSize::XLarge);
  EXPECT_EQ(iconSizeFromText("huge"), IconSize::Normal);
  EXPECT_EQ(selectionModeFromText("classic"), SelectionMode::Classic);
  EXPECT_EQ(selectionModeFromText("system "), SelectionMode::System);
  EXPECT_EQ(sortModeFromText("unsorted"), SortMode::Unsorted);
  EXPECT_EQ(sortModeFromText("Insensitive"), SortMode::UpperFirst);
  EXPECT_EQ(themeFromText("light"), Theme::Light);
  EXPECT_EQ(themeFromText("dark"), Theme::Dark);
  // Unknown theme texts fall back to System, although the theme in force without any stored value
  // is Dark.
  for (const char* text : {"system", "Dark", ""}) EXPECT_EQ(themeFromText(text), Theme::System);

  // Every value written reads back as itself.
  for (int i = 0; i < 3; ++i) {
    // The loops build enum values from 0 upwards, grouped by how many values they test. A value
    // added to one of these enums is covered only if its loop bound grows too.
    EXPECT_EQ(functionBarModeFromText(preferenceText(FunctionBarMode(i))), FunctionBarMode(i));
    EXPECT_EQ(toolbarPlacementFromText(preferenceText(ToolbarPlacement(i))), ToolbarPlacement(i));
    EXPECT_EQ(themeFromText(preferenceText(Theme(i))), Theme(i));
  }
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(iconSizeFromText(preferenceText(IconSize(i))), IconSize(i));
    EXPECT_EQ(sortModeFromText(preferenceText(SortMode(i))), SortMode(i));
  }
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(sizeDisplayFromText(preferenceText(SizeDisplay(i))), SizeDisplay(i));
    EXPECT_EQ(toolbarEdgeFromText(preferenceText(ToolbarEdge(i))), ToolbarEdge(i));
    EXPECT_EQ(selectionModeFromText(preferenceText(SelectionMode(i))), SelectionMode(i));
  }
}

TEST(Preferences, AutoCollapseListCountsReplacements) {
  // Compared with a starting value because the counter runs for the whole process and other code
  // may already have raised it.
  const int before = autoCollapseDirsChanges();
  setAutoCollapseDirs({".git", ".npm"});
  EXPECT_EQ(autoCollapseDirsChanges(), before + 1);
  EXPECT_EQ(autoCollapseDirs().size(), 2u);
  setAutoCollapseDirs(defaultAutoCollapseDirs());
  // Putting the default list back counts as a replacement like any other.
  EXPECT_EQ(autoCollapseDirsChanges(), before + 2);
  EXPECT_EQ(autoCollapseDirs(), defaultAutoCollapseDirs());
}

TEST(Preferences, PanelColoursStayFourAndAreWrittenAsText) {
  const char* expected[] = {"#1E5A8A", "#2E7D32", "#9A6400", "#6A1B9A"};
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(panelColourText(panelColours()[i]), expected[i]);
  // Each channel is written as two upper-case hex digits, so 255, 0, 0 reads back as #FF0000.
  setPanelColour(0, Rgb{255, 0, 0});
  setPanelColour(4, Rgb{0, 255, 0});  // ignored: the list never grows
  EXPECT_EQ(panelColourText(panelColours()[0]), "#FF0000");
  // Neither the change to slot 0 nor the ignored index 4 may spill into a neighbouring slot.
  EXPECT_EQ(panelColours()[1], defaultPanelColours()[1]);
  resetPanelColours();
  EXPECT_EQ(panelColours(), defaultPanelColours());
}

}  // namespace
}  // namespace tsl
