// The seven panel layouts and the eight slots they are made of. A slot is a fixed place in the
// panel area (a quarter, a tall half or a wide half); a layout is the set of slots it shows, in
// layout order. Everything here is plain data and arithmetic, so the window code that builds
// the splitters and the panel manager that moves the focus share one description.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace tsl {

enum LayoutKind : int {
  kLayoutTwoLeftRight = 0,     // "2LR"
  kLayoutTwoTopBottom = 1,     // "2TB"
  kLayoutThreeLeftWide = 2,    // "3LW"
  kLayoutThreeRightWide = 3,   // "3RW"
  kLayoutThreeTopWide = 4,     // "3TW"
  kLayoutThreeBottomWide = 5,  // "3BW"
  kLayoutFourQuadrants = 6,    // "4Q"
};

inline constexpr int kLayoutCount = 7;
inline constexpr int kSlotCount = 8;

// Slots: quarters 0..3 in reading order, tall halves 4 (left) and 5 (right), wide halves 6
// (top) and 7 (bottom).
inline constexpr int kSlotTopLeft = 0;
inline constexpr int kSlotTopRight = 1;
inline constexpr int kSlotBottomLeft = 2;
inline constexpr int kSlotBottomRight = 3;
inline constexpr int kSlotTallLeft = 4;
inline constexpr int kSlotTallRight = 5;
inline constexpr int kSlotWideTop = 6;
inline constexpr int kSlotWideBottom = 7;

// Directions between panels: across the split with the upper panel first, across with the
// lower first, and along the same side.
inline constexpr int kDirectionAcrossUpper = 0;
inline constexpr int kDirectionAcrossLower = 1;
inline constexpr int kDirectionAlong = 2;

bool isValidLayout(int kind);
bool isValidSlot(int slot);

// The layout's code in the settings file ("2LR" … "4Q"); empty for a value outside 0..6.
std::string_view layoutCode(int kind);
// The layout whose code this is, or -1; codes compare exactly.
int layoutForCode(std::string_view code);
// What the settings reader makes of a stored code: any unknown code is the first layout.
LayoutKind layoutFromCode(std::string_view code);
// The name shown in menus and messages, e.g. "2 Panels: Left | Right"; empty when invalid.
std::string_view layoutName(int kind);
// The layout's slots in layout order; empty when invalid.
std::span<const int> layoutSlots(int kind);
int layoutPanelCount(int kind);
bool layoutHasSlot(int kind, int slot);

// "top-left" … "wide bottom"; empty when invalid.
std::string_view slotName(int slot);
// The slot's key in the settings file ("quad-tl" … "wide-b"); empty when invalid.
std::string_view slotKey(int slot);
// The slot a settings key names, or -1; keys compare exactly.
int slotForKey(std::string_view key);
// Which entry of the panel colour list colours the slot's panel (before taking the list's
// length into account). A half takes the colour of the quarter at its upper-left end, so a
// panel keeps its colour when a layout splits or merges the place it stands in.
int slotColourIndex(int slot);

// The slot's centre on a square of side 2: x from 0 (left) to 2, y from 0 (top) to 2.
struct SlotCentre {
  double x = 0;
  double y = 0;
};
SlotCentre slotCentre(int slot);

// The layout index of the panel that lies in direction from the panel at layout index from,
// given the layout's slots in layout order; -1 when there is none. Any direction other than 0
// and 2 behaves as 1.
int indexInDirection(std::span<const int> slots, int from, int direction);

// One pane of a splitter: either a slot's window or a nested splitter (by creation number).
struct SplitPane {
  bool splitter = false;
  int index = 0;
};
// One splitter of a layout's tree. vertical: a left | right split; otherwise top / bottom.
struct SplitSpec {
  bool vertical = false;
  SplitPane first;
  SplitPane second;
};
// The layout's splitters in creation order; the first is the root and every nested splitter
// comes after the one that holds it.
std::span<const SplitSpec> layoutSplits(int kind);

// The refusal shown when a layout change would hide the busy panel of this slot: it names the
// slot and every layout that keeps it.
std::string busyLayoutRefusal(int slot);

}  // namespace tsl
