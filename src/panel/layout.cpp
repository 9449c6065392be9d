/*
 * Answers questions about layouts and slots from two constant tables, one row per layout and one
 * per slot. Lookups by number check the range first and return an empty value, zero or -1 when it
 * is outside; lookups by code or key scan the table. Focus movement uses only the slots' centres,
 * so it needs no knowledge of which layout it is working on. The returned views and spans point
 * into the tables and stay valid for the life of the program.
 */
#include "panel/layout.h"

#include <fmt/format.h>

#include <array>
#include <cmath>

namespace tsl {

namespace {

// The arrays have room for the largest layout, and count and splitCount say how much is used.
// Unused slots hold 0, which is also the top-left slot, so nothing may read past count.
struct LayoutRow {
  std::string_view code;
  std::string_view name;
  std::array<int, 4> slots;
  int count;
  std::array<SplitSpec, 3> splits;
  int splitCount;
};

constexpr SplitPane slotPane(int slot) { return SplitPane{false, slot}; }
constexpr SplitPane splitterPane(int index) { return SplitPane{true, index}; }

// Indexed by LayoutKind, so the rows must keep that enum's order. A splitterPane number is an
// index into the same row's splits. In 3LW, split 0 puts slot 4 on the left and split 1 on the
// right, and split 1 stacks slot 1 over slot 3.
constexpr std::array<LayoutRow, kLayoutCount> kLayouts{{
    {"2LR", "2 Panels: Left | Right", {4, 5, 0, 0}, 2, {{{true, slotPane(4), slotPane(5)}}}, 1},
    {"2TB", "2 Panels: Top / Bottom", {6, 7, 0, 0}, 2, {{{false, slotPane(6), slotPane(7)}}}, 1},
    {"3LW",
     "3 Panels: Left Wide",
     {4, 1, 3, 0},
     3,
     {{{true, slotPane(4), splitterPane(1)}, {false, slotPane(1), slotPane(3)}}},
     2},
    {"3RW",
     "3 Panels: Right Wide",
     {0, 5, 2, 0},
     3,
     {{{true, splitterPane(1), slotPane(5)}, {false, slotPane(0), slotPane(2)}}},
     2},
    {"3TW",
     "3 Panels: Top Wide",
     {6, 2, 3, 0},
     3,
     {{{false, slotPane(6), splitterPane(1)}, {true, slotPane(2), slotPane(3)}}},
     2},
    {"3BW",
     "3 Panels: Bottom Wide",
     {0, 1, 7, 0},
     3,
     {{{false, splitterPane(1), slotPane(7)}, {true, slotPane(0), slotPane(1)}}},
     2},
    {"4Q",
     "4 Panels: Quadrants",
     {0, 1, 2, 3},
     4,
     {{{false, splitterPane(1), splitterPane(2)},
       {true, slotPane(0), slotPane(1)},
       {true, slotPane(2), slotPane(3)}}},
     3},
}};

struct SlotRow {
  std::string_view name;
  std::string_view key;
  SlotCentre centre;
  int colour;
};

// Indexed by slot number, so the order must match the kSlot constants.
constexpr std::array<SlotRow, kSlotCount> kSlots{{
    {"top-left", "quad-tl", {0.5, 0.5}, 0},
    {"top-right", "quad-tr", {1.5, 0.5}, 1},
    {"bottom-left", "quad-bl", {0.5, 1.5}, 2},
    {"bottom-right", "quad-br", {1.5, 1.5}, 3},
    {"tall left", "tall-l", {0.5, 1.0}, 0},
    {"tall right", "tall-r", {1.5, 1.0}, 1},
    {"wide top", "wide-t", {1.0, 0.5}, 0},
    {"wide bottom", "wide-b", {1.0, 1.5}, 2},
}};

// The middle of the square is x = 1. The wide halves have their centre exactly there and belong to
// neither side.
int sideOf(double x) {
  if (x < 1) return -1;
  if (x > 1) return 1;
  return 0;
}

}  // namespace

bool isValidLayout(int kind) { return kind >= 0 && kind < kLayoutCount; }
bool isValidSlot(int slot) { return slot >= 0 && slot < kSlotCount; }

std::string_view layoutCode(int kind) {
  return isValidLayout(kind) ? kLayouts[kind].code : std::string_view();
}

int layoutForCode(std::string_view code) {
  for (int kind = 0; kind < kLayoutCount; ++kind) {
    if (kLayouts[kind].code == code) return kind;
  }
  return -1;
}

LayoutKind layoutFromCode(std::string_view code) {
  const int kind = layoutForCode(code);
  return static_cast<LayoutKind>(kind < 0 ? 0 : kind);
}

std::string_view layoutName(int kind) {
  return isValidLayout(kind) ? kLayouts[kind].name : std::string_view();
}

std::span<const int> layoutSlots(int kind) {
  if (!isValidLayout(kind)) return {};
  const LayoutRow& row = kLayouts[kind];
  return std::span<const int>(row.slots.data(), static_cast<std::size_t>(row.count));
}

int layoutPanelCount(int kind) { return isValidLayout(kind) ? kLayouts[kind].count : 0; }

bool layoutHasSlot(int kind, int slot) {
  for (int s : layoutSlots(kind)) {
    if (s == slot) return true;
  }
  return false;
}

std::string_view slotName(int slot) {
  return isValidSlot(slot) ? kSlots[slot].name : std::string_view();
}

std::string_view slotKey(int slot) {
  return isValidSlot(slot) ? kSlots[slot].key : std::string_view();
}

int slotForKey(std::string_view key) {
  for (int slot = 0; slot < kSlotCount; ++slot) {
    if (kSlots[slot].key == key) return slot;
  }
  return -1;
}

int slotColourIndex(int slot) { return isValidSlot(slot) ? kSlots[slot].colour : 0; }

SlotCentre slotCentre(int slot) { return isValidSlot(slot) ? kSlots[slot].centre : SlotCentre{}; }

// Example with 3LW, whose slots are {4, 1, 3}: from index 0, across-upper gives index 1 (y 0.5),
// across-lower gives index 2 (y 1.5), and along gives -1, as no other panel stands on the left.
// From index 1, along gives index 2.
int indexInDirection(std::span<const int> slots, int from, int direction) {
  const int count = static_cast<int>(slots.size());
  if (from < 0 || count < 2 || from >= count) return -1;
  const SlotCentre a = slotCentre(slots[from]);
  const int side = sideOf(a.x);

  if (direction == kDirectionAlong) {
    if (side == 0) return -1;
    int best = -1;
    double bestDistance = 0;
    for (int i = 0; i < count; ++i) {
      if (i == from) continue;
      const SlotCentre c = slotCentre(slots[i]);
      if (sideOf(c.x) != side) continue;
      const double distance = std::fabs(c.y - a.y);
      if (best < 0 || distance > bestDistance) {
        best = i;
        bestDistance = distance;
      }
    }
    // A panel on the same side but at the same height does not count as lying along it.
    return best >= 0 && bestDistance > 0.01 ? best : -1;
  }

  const bool upper = direction == kDirectionAcrossUpper;
  auto better = [upper](const SlotCentre& candidate, const SlotCentre& current) {
    if (upper) {
      return candidate.y < current.y || (candidate.y == current.y && candidate.x < current.x);
    }
    return candidate.y > current.y || (candidate.y == current.y && candidate.x > current.x);
  };
  auto choose = [&](bool oppositeOnly) {
    int best = -1;
    for (int i = 0; i < count; ++i) {
      if (i == from) continue;
      const SlotCentre c = slotCentre(slots[i]);
      if (oppositeOnly && sideOf(c.x) != -side) continue;
      if (best < 0 || better(c, slotCentre(slots[best]))) best = i;
    }
    return best;
  };
  // A wide half has no opposite side, so it considers every other panel. In 3TW, with slots {6, 2,
  // 3}, index 0 leads to two panels of equal y, and x settles it: across-upper gives index 1,
  // across-lower index 2.
  int best = side != 0 ? choose(true) : -1;
  if (best < 0) best = choose(false);
  return best;
}

std::span<const SplitSpec> layoutSplits(int kind) {
  if (!isValidLayout(kind)) return {};
  const LayoutRow& row = kLayouts[kind];
  return std::span<const SplitSpec>(row.splits.data(), static_cast<std::size_t>(row.splitCount));
}

// For slot 4 the list reads "2 Panels: Left | Right, 3 Panels: Left Wide", the two rows that
// contain it.
std::string busyLayoutRefusal(int slot) {
  std::string available;
  for (int kind = 0; kind < kLayoutCount; ++kind) {
    if (!layoutHasSlot(kind, slot)) continue;
    if (!available.empty()) available += ", ";
    available += layoutName(kind);
  }
  return fmt::format(
      "The {} panel is busy and this layout has no room for it.\n\nAvailable while it runs: {}.",
      slotName(slot), available);
}

}  // namespace tsl
