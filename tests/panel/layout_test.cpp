/*
 * Checks the layout tables and the search for a neighbouring panel as plain data, without opening
 * a window. A layout code leads to a kind, and the kind to its list of slots and its splitters.
 * The direction search takes and returns positions in that slot list, not slot numbers, and -1
 * stands for no panel. The tests turn positions back into slot names so that expectations can be
 * read as places on the screen.
 */
#include "panel/layout.h"

#include <gtest/gtest.h>

#include <string>

namespace tsl {
namespace {

// The index is a position in the slot list, as indexInDirection returns it. A negative one becomes
// "none", so a missing neighbour can stand in the expected table like a name. Nothing checks the
// upper end.
std::string slotAt(std::span<const int> slots, int index) {
  return index < 0 ? "none" : std::string(slotName(slots[static_cast<std::size_t>(index)]));
}

// Every panel of every layout: which panel lies across (upper first), across (lower first) and
// along the same side.
TEST(LayoutDirections, EveryPanelOfEveryLayout) {
  struct Row {
    const char* layout;
    const char* from;
    const char* upper;
    const char* lower;
    const char* along;
  };
  // The two across columns differ only where two panels lie on the far side. In 3LW, tall left
  // faces top-right and bottom-right, while each of those faces only tall left. In 3TW, the bottom
  // panels are across from each other, and neither direction leads to the wide top.
  const Row rows[] = {
      {"2LR", "tall left", "tall right", "tall right", "none"},
      {"2LR", "tall right", "tall left", "tall left", "none"},
      {"2TB", "wide top", "wide bottom", "wide bottom", "none"},
      {"2TB", "wide bottom", "wide top", "wide top", "none"},
      {"3LW", "tall left", "top-right", "bottom-right", "none"},
      {"3LW", "top-right", "tall left", "tall left", "bottom-right"},
      {"3LW", "bottom-right", "tall left", "tall left", "top-right"},
      {"3RW", "top-left", "tall right", "tall right", "bottom-left"},
      {"3RW", "tall right", "top-left", "bottom-left", "none"},
      {"3RW", "bottom-left", "tall right", "tall right", "top-left"},
      {"3TW", "wide top", "bottom-left", "bottom-right", "none"},
      {"3TW", "bottom-left", "bottom-right", "bottom-right", "none"},
      {"3TW", "bottom-right", "bottom-left", "bottom-left", "none"},
      {"3BW", "top-left", "top-right", "top-right", "none"},
      {"3BW", "top-right", "top-left", "top-left", "none"},
      {"3BW", "wide bottom", "top-left", "top-right", "none"},
      {"4Q", "top-left", "top-right", "bottom-right", "bottom-left"},
      {"4Q", "top-right", "top-left", "bottom-left", "bottom-right"},
      {"4Q", "bottom-left", "top-right", "bottom-right", "top-left"},
      {"4Q", "bottom-right", "top-left", "bottom-left", "top-right"},
  };
  for (const Row& row : rows) {
    const int kind = layoutForCode(row.layout);
    ASSERT_GE(kind, 0) << row.layout;
    const std::span<const int> slots = layoutSlots(kind);
    int from = -1;
    for (std::size_t i = 0; i < slots.size(); ++i) {
      if (slotName(slots[i]) == row.from) from = static_cast<int>(i);
    }
    // Stops on a slot name the layout does not have. Otherwise -1 would go into the search and the
    // failure would look like a wrong neighbour.
    ASSERT_GE(from, 0) << row.layout << " " << row.from;
    SCOPED_TRACE(std::string(row.layout) + " from " + row.from);
    EXPECT_EQ(slotAt(slots, indexInDirection(slots, from, kDirectionAcrossUpper)), row.upper);
    EXPECT_EQ(slotAt(slots, indexInDirection(slots, from, kDirectionAcrossLower)), row.lower);
    EXPECT_EQ(slotAt(slots, indexInDirection(slots, from, kDirectionAlong)), row.along);
    // Any direction other than 0 and 2 behaves as 1.
    EXPECT_EQ(slotAt(slots, indexInDirection(slots, from, 7)), row.lower);
  }
}

TEST(LayoutDirections, NoPanelFromOutsideTheLayoutOrAlone) {
  // Four panels hold positions 0 to 3, so -1 and 4 are the nearest values outside.
  const std::span<const int> quad = layoutSlots(kLayoutFourQuadrants);
  EXPECT_EQ(indexInDirection(quad, -1, 0), -1);
  EXPECT_EQ(indexInDirection(quad, 4, 0), -1);
  const int single[] = {kSlotTallLeft};
  EXPECT_EQ(indexInDirection(single, 0, 0), -1);
}

TEST(LayoutTables, CodesNamesAndSlots) {
  // Indexed by kind, so the order here must match the numbering of the layout constants.
  const char* codes[] = {"2LR", "2TB", "3LW", "3RW", "3TW", "3BW", "4Q"};
  for (int kind = 0; kind < kLayoutCount; ++kind) {
    EXPECT_EQ(layoutCode(kind), codes[kind]);
    EXPECT_EQ(layoutForCode(codes[kind]), kind);
    // The two lookups agree on known codes and part on unknown ones, where the first gives -1 and
    // the second falls back to a layout.
    EXPECT_EQ(layoutFromCode(codes[kind]), kind);
    // A tree of n panels has n - 1 splitters, each nested one numbered after its holder.
    const auto splits = layoutSplits(kind);
    ASSERT_EQ(static_cast<int>(splits.size()), layoutPanelCount(kind) - 1);
    for (std::size_t i = 0; i < splits.size(); ++i) {
      for (const SplitPane& pane : {splits[i].first, splits[i].second}) {
        if (pane.splitter) {
          // The index of a nested pane is a position in the same split list. Since it must be
          // greater than its holder's, following nested panes cannot loop. In the quadrants,
          // splitter 0 holds 1 and 2, one for each row.
          EXPECT_GT(pane.index, static_cast<int>(i));
        }
      }
    }
  }
  EXPECT_EQ(layoutName(kLayoutTwoLeftRight), "2 Panels: Left | Right");
  EXPECT_EQ(layoutName(kLayoutThreeBottomWide), "3 Panels: Bottom Wide");
  EXPECT_EQ(layoutName(kLayoutFourQuadrants), "4 Panels: Quadrants");
  // The settings reader takes any unknown code, including another case, as the first layout.
  EXPECT_EQ(layoutForCode("4q"), -1);
  EXPECT_EQ(layoutFromCode("4q"), kLayoutTwoLeftRight);
  EXPECT_EQ(layoutFromCode(""), kLayoutTwoLeftRight);
  // Kinds run from 0 to 6. One past either end gives an empty result, not a read outside the
  // table.
  EXPECT_TRUE(layoutCode(7).empty());
  EXPECT_TRUE(layoutSlots(-1).empty());

  const char* keys[] = {"quad-tl", "quad-tr", "quad-bl", "quad-br",
                        "tall-l",  "tall-r",  "wide-t",  "wide-b"};
  for (int slot = 0; slot < kSlotCount; ++slot) EXPECT_EQ(slotForKey(keys[slot]), slot);
  // Keys match exactly: neither another case nor a trailing space is accepted.
  EXPECT_EQ(slotForKey("Quad-TL"), -1);
  EXPECT_EQ(slotForKey("quad-tl "), -1);

  // Eight slots share four colours. The quarters have one each, and a half takes that of the
  // quarter at its upper or left end: wide bottom, slot 7, has colour 2 like bottom-left.
  const int colours[] = {0, 1, 2, 3, 0, 1, 0, 2};
  for (int slot = 0; slot < kSlotCount; ++slot) EXPECT_EQ(slotColourIndex(slot), colours[slot]);
}

TEST(LayoutTables, BusyRefusalNamesTheSlotAndTheLayoutsThatKeepIt) {
  // The layouts offered are those whose slot list contains the busy slot, in order of kind. 3
  // Panels: Right Wide is absent here because its tall panel is on the right.
  EXPECT_EQ(busyLayoutRefusal(kSlotTallLeft),
            "The tall left panel is busy and this layout has no room for it.\n\n"
            "Available while it runs: 2 Panels: Left | Right, 3 Panels: Left Wide.");
  EXPECT_EQ(busyLayoutRefusal(kSlotTopLeft),
            "The top-left panel is busy and this layout has no room for it.\n\n"
            "Available while it runs: 3 Panels: Right Wide, 3 Panels: Bottom Wide, "
            "4 Panels: Quadrants.");
}

}  // namespace
}  // namespace tsl
