/*
 * Checks the arithmetic of the usage picture on plain numbers, without opening a window. Measures
 * (side, gap and line width) give the size of the picture and its seven squares; a slot number and
 * a square's corner then give the area to fill and the dividers to draw. The last two tests go the
 * other way, from a point to a layout and from a layout to its tip. Each expectation depends only
 * on the arguments passed.
 */
#include "filters/layout_usage_geometry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tsl {
namespace {

// An odd side makes every half truncate, where an off-by-one in the edges would show.
const UsageMeasures kUsageOdd{23, 12, 1};
const UsageMeasures kUsageDouble{44, 24, 2};

TEST(LayoutUsageGeometryTest, PictureHoldsSevenSquaresWithRoomForTheLinesAboveAndBelow) {
  // For the odd measures this is 233 by 25: seven sides of 23 and six gaps of 12, with one line of
  // height above and below.
  EXPECT_EQ(usagePictureSize(kUsageOdd), (UsageRect{0, 0, 7 * 23 + 6 * 12, 23 + 2}));
  EXPECT_EQ(usagePictureSize(kUsageDouble), (UsageRect{0, 0, 7 * 44 + 6 * 24, 44 + 4}));

  EXPECT_EQ(usageSquare(kUsageOdd, 0), (UsageRect{0, 1, 23, 23}));
  EXPECT_EQ(usageSquare(kUsageOdd, 6), (UsageRect{6 * 35, 1, 23, 23}));
  EXPECT_EQ(usageSquare(kUsageDouble, 3), (UsageRect{3 * 68, 2, 44, 44}));
  // Positions outside 0 to 6 give an all-zero rectangle.
  EXPECT_EQ(usageSquare(kUsageOdd, -1), UsageRect{});
  EXPECT_EQ(usageSquare(kUsageOdd, 7), UsageRect{});
}

TEST(LayoutUsageGeometryTest, SlotRectanglesTruncateEachEdge) {
  struct Case {
    int slot;
    int cell;
    UsageRect expected;
  };
  // Half of 23 truncates to 11, so slot 1 starts at 111 and ends before 122, one pixel short of
  // the square's edge at 123, while slots of full width or height reach it.
  const Case cases[] = {
      {0, 23, {100, 10, 11, 11}},
      {1, 23, {111, 10, 11, 11}},
      {2, 23, {100, 21, 11, 11}},
      {3, 23, {111, 21, 11, 11}},
      {4, 23, {100, 10, 11, 23}},
      {5, 23, {111, 10, 11, 23}},
      {6, 23, {100, 10, 23, 11}},
      {7, 23, {100, 21, 23, 11}},
      {3, 44, {122, 32, 22, 22}},
      {7, 44, {100, 32, 44, 22}},
      {8, 23, {}},
      {-1, 23, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(usageSlotRect(c.slot, 100, 10, c.cell), c.expected)
        << "slot " << c.slot << " cell " << c.cell;
  }
}

TEST(LayoutUsageGeometryTest, DividersLieOnTheMiddleLinesAlongEachSlotsInnerSides) {
  struct Case {
    // A reference is enough, since both measures are constants that outlive the table.
    const UsageMeasures& measures;
    int slot;
    std::vector<UsageRect> expected;
  };
  // Side 23: the middle is 11. Side 44 with 2-pixel lines: centred on 22, so from 21.
  const Case cases[] = {
      {kUsageOdd, 0, {}},
      {kUsageOdd, 4, {}},
      {kUsageOdd, 6, {}},
      {kUsageOdd, 1, {{111, 10, 1, 11}}},
      {kUsageOdd, 2, {{100, 21, 11, 1}}},
      {kUsageOdd, 3, {{111, 21, 1, 12}, {111, 21, 12, 1}}},
      {kUsageOdd, 5, {{111, 10, 1, 23}}},
      {kUsageOdd, 7, {{100, 21, 23, 1}}},
      {kUsageDouble, 3, {{121, 32, 2, 22}, {122, 31, 22, 2}}},
      {kUsageDouble, 5, {{121, 10, 2, 44}}},
      {kUsageOdd, 9, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(usageSlotDividers(c.measures, c.slot, 100, 10), c.expected)
        << "slot " << c.slot << " cell " << c.measures.cell;
  }
}

TEST(LayoutUsageGeometryTest, PointsFindTheirSquareAndGapsNone) {
  struct Case {
    int x;
    int y;
    int expected;
  };
  // Squares include their first pixel but not their end: x 0 to 22 is square 0, 23 to 34 the gap,
  // and 35 starts square 1. Rows 0 and 24 are the line bands and belong to no square.
  const Case cases[] = {
      {0, 1, 0},   {22, 23, 0},  {23, 5, -1},  {34, 5, -1},   {35, 5, 1},   {5, 0, -1},
      {5, 24, -1}, {210, 12, 6}, {232, 23, 6}, {233, 12, -1}, {-1, 12, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(usageLayoutAt(kUsageOdd, c.x, c.y), c.expected) << c.x << "," << c.y;
  }
}

TEST(LayoutUsageGeometryTest, TipNamesTheTabsOfTheLayoutsSlotsInOrder) {
  std::vector<std::vector<std::string>> usage(8);
  usage[0] = {"Docs", "Photos"};
  usage[1] = {"Music"};
  usage[7] = {"Logs"};
  // Layout 6 joins slots 0 to 3 and layout 5 slots 0, 1 and 7, so Logs appears only in the second.
  EXPECT_EQ(usageTipText(6, usage), "Docs, Photos, Music");
  EXPECT_EQ(usageTipText(5, usage), "Docs, Photos, Music, Logs");
  EXPECT_EQ(usageTipText(1, usage), "Logs");
  EXPECT_EQ(usageTipText(0, usage), "Not used in this layout");
  EXPECT_EQ(usageTipText(0, {}), "Not used in this layout");

  // A short list counts the missing slots as empty; an unnamed tab still takes its place.
  EXPECT_EQ(usageTipText(6, {{}, {"", "B"}}), ", B");
}

}  // namespace
}  // namespace tsl
